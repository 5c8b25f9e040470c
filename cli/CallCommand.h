#pragma once
#include <string>
#include <vector>

namespace sigvale::cli {

// `sigvale call ROUTE [JSON] [--utf16] [--lib PATH]`; returns the process exit code.
int runCall(std::vector<std::string> args);
void printCallUsage();
// `sigvale routes [--lib PATH] [--json]`: the routes the library answers, with their fields.
int runRoutes(std::vector<std::string> args);
void printRoutesUsage();

}  // namespace sigvale::cli
