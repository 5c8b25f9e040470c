/*
 * Gives each test a unique folder under the system temp directory and points SIGVALE_HOME at it
 * for the object's lifetime. The destructor deletes the folder and restores the previous value, or
 * unsets the variable if there was none. writeFile and readFile move whole files as raw bytes.
 */
#include "tests/support/TempProfile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sigvale::test {

TempProfile::TempProfile() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "sigvale-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place and creates the folder.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
  if (const char* home = std::getenv("SIGVALE_HOME")) {
    hadHome_ = true;
    previousHome_ = home;
  }
  setenv("SIGVALE_HOME", root_.c_str(), 1);
}

TempProfile::~TempProfile() {
  std::error_code ec;
  // Errors are collected in ec rather than thrown, so the destructor does not throw.
  std::filesystem::remove_all(root_, ec);
  if (hadHome_) {
    setenv("SIGVALE_HOME", previousHome_.c_str(), 1);
  } else {
    unsetenv("SIGVALE_HOME");
  }
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  // A missing file gives an empty string rather than an error.
  s << f.rdbuf();
  return s.str();
}

}  // namespace sigvale::test
