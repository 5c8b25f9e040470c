#pragma once
// A file's fixed version (GetFileVersionInfo / VS_FIXEDFILEINFO stand-in), read from the file itself:
// the version resource of a PE file, or the version note our build puts into each of our ELF files.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sigvale::platform {

struct FileVersion {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t build = 0;
  uint16_t revision = 0;
  bool operator==(const FileVersion& o) const {
    return major == o.major && minor == o.minor && build == o.build && revision == o.revision;
  }
};

// Name and type of the ELF note that carries our version: descriptor of four little-endian 16-bit
// words, major first.
inline constexpr std::string_view kVersionNoteName = "Sigvale";
inline constexpr uint32_t kVersionNoteType = 0x5356;

// nullopt when the file is missing, unreadable, or carries no version.
std::optional<FileVersion> readFileVersion(const std::string& utf8Path);

// Version read from the bytes of a file already in memory.
std::optional<FileVersion> fileVersionOfImage(std::string_view image);

// "major.minor.build.revision".
std::u16string formatFileVersion(const FileVersion& version);

}  // namespace sigvale::platform
