#pragma once
// Files the user picked in a file dialog during an object's calls. The object keeps them for
// its lifetime, so that a policy on request-named files (openRequestFile) can allow what the
// user chose for that object's later calls.
#include <string>
#include <vector>

namespace sigvale::legacy {

class PickedFiles final {
 public:
  void add(const std::u16string& path);
  bool contains(const std::u16string& path) const;
  const std::vector<std::u16string>& paths() const { return paths_; }

 private:
  std::vector<std::u16string> paths_;
};

// The record of the object whose call runs on this thread; null outside an object's call (for
// example when handleReq is driven directly).
PickedFiles* currentPickedFiles();

// Makes `files` the current record for the lifetime of the scope (one object call).
class PickedFilesScope final {
 public:
  explicit PickedFilesScope(PickedFiles& files);
  ~PickedFilesScope();
  PickedFilesScope(const PickedFilesScope&) = delete;
  PickedFilesScope& operator=(const PickedFilesScope&) = delete;

 private:
  PickedFiles* previous_;
};

}  // namespace sigvale::legacy
