#pragma once
// A fresh profile root (SIGVALE_HOME) and scratch folder for one test, removed afterwards.
#include <string>

namespace sigvale::test {

class TempProfile {
 public:
  TempProfile();
  ~TempProfile();
  TempProfile(const TempProfile&) = delete;
  TempProfile& operator=(const TempProfile&) = delete;

  const std::string& root() const { return root_; }
  // A path below the scratch folder (not created).
  std::string path(const std::string& name) const { return root_ + "/" + name; }

 private:
  std::string root_;
  std::string previousHome_;
  bool hadHome_ = false;
};

// Writes bytes to a file, replacing it.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

}  // namespace sigvale::test
