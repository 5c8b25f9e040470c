#pragma once
// Administration of the platform stand-ins, as certutil and reg serve on the platform.
#include <string>
#include <vector>

namespace sigvale::cli {

int runStore(const std::vector<std::string>& args);
int runProvider(const std::vector<std::string>& args);
int runContainer(const std::vector<std::string>& args);
int runReg(const std::vector<std::string>& args);
void printAdminUsage();

struct AdminArgs;
// The registered type of a provider (or --type), ERROR_SUCCESS or the provider lookup's code.
uint32_t providerType(const std::string& name, const AdminArgs& a, uint32_t& type);

}  // namespace sigvale::cli
