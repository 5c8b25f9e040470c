#pragma once
// Files opened by UTF-16 path (the _wfopen stand-in) and small file-system queries.
#include <cstdio>
#include <memory>
#include <string>

namespace sigvale::platform {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// fopen with a UTF-16 path; null on failure (errno set).
std::FILE* openFile(const std::u16string& path, const char* mode);
bool fileExists(const std::u16string& path);
// Whole file as bytes; false when it cannot be opened or read.
bool readFileText(const std::u16string& path, std::string& out);
// Creates the folder (and its parents) when missing.
bool ensureDirectory(const std::u16string& path);
// UTF-8 form of a path, as the C library wants it.
std::string nativePath(const std::u16string& path);

}  // namespace sigvale::platform
