/*
 * Keeps a per-object list of distinct, non-empty paths, plus a thread-local pointer to the list of
 * the call now running. Each scope sets that pointer and restores the previous one on exit, so
 * scopes nest.
 */
#include "legacy/util/PickedFiles.h"

#include <algorithm>

namespace sigvale::legacy {

namespace {
thread_local PickedFiles* tCurrent = nullptr;
}  // namespace

void PickedFiles::add(const std::u16string& path) {
  if (!path.empty() && !contains(path)) paths_.push_back(path);
}

bool PickedFiles::contains(const std::u16string& path) const {
  return std::find(paths_.begin(), paths_.end(), path) != paths_.end();
}

PickedFiles* currentPickedFiles() { return tCurrent; }

PickedFilesScope::PickedFilesScope(PickedFiles& files) : previous_(tCurrent) { tCurrent = &files; }

PickedFilesScope::~PickedFilesScope() { tCurrent = previous_; }

}  // namespace sigvale::legacy
