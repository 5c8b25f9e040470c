#pragma once
#include <string>
#include <vector>

namespace sigvale::cli {

// `sigvale call ROUTE [JSON] [--utf16] [--lib PATH]`; returns the process exit code.
int runCall(const std::vector<std::string>& args);
void printCallUsage();

}  // namespace sigvale::cli
