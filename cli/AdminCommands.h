#pragma once
// Administration of the platform stand-ins, as certutil and reg serve on the platform.
#include <string>
#include <vector>

namespace sigvale::cli {

int runStore(const std::vector<std::string>& args);
int runProvider(const std::vector<std::string>& args);
int runContainer(const std::vector<std::string>& args);
int runReg(const std::vector<std::string>& args);
int runOrigins(const std::vector<std::string>& args);
void printAdminUsage();

}  // namespace sigvale::cli
