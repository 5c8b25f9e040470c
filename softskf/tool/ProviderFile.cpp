/*
 * Rewrites a key=value provider list, keeping the lines it does not manage and renumbering the
 * entries it does. The old file is read line by line: blank, comment and non-key lines and unknown
 * keys are kept as they are, while num, PROVNAME.i and PROVPATH.i go into maps. The new entry
 * replaces a same-named one among the first num entries or is appended. The output is written to a
 * temp file and renamed over the original.
 */
#include "softskf/tool/ProviderFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace softskf::tool {
namespace {

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  // Strips spaces, tabs and carriage returns, so CRLF files parse like LF ones; an all-blank line
  // gives an empty string.
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Index of a PROVNAME.i / PROVPATH.i key, -1 for other keys.
int indexOf(const std::string& key, const std::string& prefix) {
  // rfind at position 0 only tests the prefix. At most four digits are taken, so PROVNAME.12 gives
  // 12, while PROVNAME.12345 or PROVNAME.x give -1 and never reach stoi.
  if (key.rfind(prefix, 0) != 0) return -1;
  std::string digits = key.substr(prefix.size());
  if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(digits);
}

}  // namespace

bool registerInProviderFile(const std::string& file, const std::string& name, const std::string& libraryPath,
                            std::string& error) {
  // A line break in either value would start a new line in the file and add keys of its own.
  if (name.find_first_of("\r\n") != std::string::npos || libraryPath.find_first_of("\r\n") != std::string::npos) {
    error = "names and paths are single lines";
    return false;
  }
  std::vector<std::string> kept;  // comments and keys this tool does not manage
  std::map<int, std::string> names, paths;
  int count = 0;
  // A missing file reads as empty, giving a file that holds just the new entry at index 0.
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::string t = trim(line);
    size_t eq = t.find('=');
    if (t.empty() || t[0] == '#' || eq == std::string::npos) {
      kept.push_back(line);
      continue;
    }
    std::string key = trim(t.substr(0, eq)), value = trim(t.substr(eq + 1));
    int i;
    if (key == "num") {
      // atoi turns text that is not a number into 0.
      count = std::atoi(value.c_str());
    } else if ((i = indexOf(key, "PROVNAME.")) >= 0) {
      names[i] = value;
    } else if ((i = indexOf(key, "PROVPATH.")) >= 0) {
      paths[i] = value;
    } else {
      kept.push_back(line);
    }
  }
  // A count outside 0..1000 is treated as 0, so none of the old entries are written back.
  if (count < 0 || count > 1000) count = 0;
  int slot = -1;
  for (int i = 0; i < count; ++i)
    if (names[i] == name) slot = i;
  if (slot < 0) slot = count++;
  names[slot] = name;
  paths[slot] = libraryPath;

  std::ostringstream out;
  for (const auto& l : kept) out << l << "\n";
  out << "num=" << count << "\n";
  for (int i = 0; i < count; ++i) out << "PROVNAME." << i << "=" << names[i] << "\nPROVPATH." << i << "=" << paths[i] << "\n";

  // The temp file sits beside the target so that the rename stays on one filesystem.
  std::string tmp = file + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream f(tmp, std::ios::trunc);
    f << out.str();
    f.flush();
    // Flushing first makes a failed write show up in the stream state before the check.
    if (!f) {
      error = "cannot write " + tmp;
      ::unlink(tmp.c_str());
      return false;
    }
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    error = "cannot replace " + file;
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace softskf::tool
