/*
 * Turns UTF-16 paths into UTF-8 for the C library, and builds opening, existence checks,
 * whole-file reading and folder creation on that conversion.
 */
#include "platform/file/File.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/text/Utf.h"

namespace sigvale::platform {

std::string nativePath(const std::u16string& path) { return text::toU8(path); }

std::FILE* openFile(const std::u16string& path, const char* mode) {
  std::string native;
  // A path that does not convert fails the way fopen does: null, with errno set to EINVAL.
  if (!text::utf16ToUtf8(path, native)) {
    errno = EINVAL;
    return nullptr;
  }
  return std::fopen(native.c_str(), mode);
}

bool fileExists(const std::u16string& path) {
  struct stat st{};
  return ::stat(nativePath(path).c_str(), &st) == 0;
}

bool readFileText(const std::u16string& path, std::string& out) {
  FilePtr f(openFile(path, "rb"));
  if (!f) return false;
  out.clear();
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) out.append(chunk, n);
  // fread returns 0 both at end of file and on error, so ferror tells the two apart.
  return std::ferror(f.get()) == 0;
}

bool ensureDirectory(const std::u16string& path) {
  std::error_code ec;
  std::filesystem::create_directories(nativePath(path), ec);
  // Errors from create_directories are ignored, and the result only asks whether a folder now
  // stands there, so an existing folder counts as success.
  return std::filesystem::is_directory(nativePath(path), ec);
}

}  // namespace sigvale::platform
