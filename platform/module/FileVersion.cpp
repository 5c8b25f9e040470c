/*
 * Reads a four-part file version straight from the bytes of an executable. A PE image is walked
 * through its resource tree to VS_FIXEDFILEINFO, and an ELF image through its note sections. The
 * parsers call Bytes::has before reading, so a field that points past the image makes that step
 * return nullopt. readFileVersion maps a regular file read-only and hands the bytes to
 * fileVersionOfImage, which tries PE first and then ELF.
 */
#include "platform/module/FileVersion.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text/Utf.h"

namespace sigvale::platform {
namespace {

// Files larger than this are not read for a version (executables and drivers are far smaller).
constexpr off_t kMaxImageBytes = off_t{1} << 30;

// Little-endian reads that fail instead of running past the image.
class Bytes {
 public:
  explicit Bytes(std::string_view image) : image_(image) {}
  // The check is written as a subtraction, not offset + length, so that a huge offset or length
  // cannot wrap around and pass.
  bool has(uint64_t offset, uint64_t length) const {
    return offset <= image_.size() && length <= image_.size() - offset;
  }
  // Bytes are read low first, so 0x4D 0x5A gives 0x5A4D. There is no bounds check here; callers
  // check has() first.
  uint16_t u16(uint64_t at) const { return static_cast<uint16_t>(byte(at) | byte(at + 1) << 8); }
  uint32_t u32(uint64_t at) const { return u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16; }
  uint64_t u64(uint64_t at) const { return u32(at) | static_cast<uint64_t>(u32(at + 4)) << 32; }
  std::string_view view(uint64_t at, uint64_t length) const { return image_.substr(at, length); }

 private:
  uint32_t byte(uint64_t at) const { return static_cast<unsigned char>(image_[at]); }
  std::string_view image_;
};

// The high half comes first in each word: high 0x00010002 and low 0x00030004 give 1.2.3.4.
FileVersion fromWords(uint32_t high, uint32_t low) {
  return FileVersion{static_cast<uint16_t>(high >> 16), static_cast<uint16_t>(high),
                     static_cast<uint16_t>(low >> 16), static_cast<uint16_t>(low)};
}

// --- PE: resource directory → RT_VERSION → VS_VERSIONINFO → VS_FIXEDFILEINFO -------------------

constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

struct PeSections {
  const Bytes& bytes;
  uint64_t table;
  uint16_t count;
  // File offset of a relative virtual address, or nullopt when no section holds it.
  std::optional<uint64_t> offsetOf(uint32_t rva) const {
    for (uint16_t i = 0; i < count; ++i) {
      // Each section header is 40 bytes. A section covers the larger of its virtual and raw sizes.
      // For VA 0x3000 and raw pointer 0x1400, RVA 0x3010 maps to file offset 0x1410. The result
      // can still lie past the file, so callers check it again.
      const uint64_t s = table + 40ull * i;
      if (!bytes.has(s, 40)) return std::nullopt;
      const uint32_t virtualSize = bytes.u32(s + 8), virtualAddress = bytes.u32(s + 12);
      const uint32_t rawSize = bytes.u32(s + 16), rawPointer = bytes.u32(s + 20);
      const uint32_t span = virtualSize > rawSize ? virtualSize : rawSize;
      if (rva >= virtualAddress && rva - virtualAddress < span) {
        return static_cast<uint64_t>(rawPointer) + (rva - virtualAddress);
      }
    }
    return std::nullopt;
  }
};

// Entry of a resource directory at `dir` (offset in the file): the one with `id`, or the first when
// `id` is empty. Returns the entry's raw OffsetToData field.
std::optional<uint32_t> resourceEntry(const Bytes& b, uint64_t dir, std::optional<uint32_t> id) {
  if (!b.has(dir, 16)) return std::nullopt;
  // The count is named entries plus ID entries, each 8 bytes after the 16-byte header. A name with
  // the high bit set is a string, so it never matches an ID.
  const uint32_t count = static_cast<uint32_t>(b.u16(dir + 12)) + b.u16(dir + 14);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t e = dir + 16 + 8ull * i;
    if (!b.has(e, 8)) return std::nullopt;
    const uint32_t name = b.u32(e);
    if (!id || (!(name & 0x80000000u) && name == *id)) return b.u32(e + 4);
  }
  return std::nullopt;
}

std::optional<FileVersion> peVersion(const Bytes& b) {
  if (!b.has(0, 64) || b.u16(0) != 0x5A4D) return std::nullopt;  // "MZ"
  const uint64_t pe = b.u32(60);
  if (!b.has(pe, 24) || b.u32(pe) != 0x00004550) return std::nullopt;  // "PE\0\0"
  const uint16_t sectionCount = b.u16(pe + 6), optionalSize = b.u16(pe + 20);
  const uint64_t opt = pe + 24;
  if (!b.has(opt, optionalSize) || optionalSize < 2) return std::nullopt;
  const uint16_t magic = b.u16(opt);
  // Data directories begin at offset 112 in PE32+ (magic 0x20b) and at 96 in PE32 (0x10b). Any
  // other magic gives 0 and is refused. The +24 check makes directories 0 to 2 fit inside the
  // optional header.
  const uint64_t dirs = magic == 0x20b ? opt + 112 : magic == 0x10b ? opt + 96 : 0;
  if (dirs == 0 || dirs + 24 > opt + optionalSize) return std::nullopt;
  // Each directory entry is 8 bytes, so the resource directory (index 2) is at +16.
  const uint32_t resourceRva = b.u32(dirs + 16);  // data directory 2
  if (resourceRva == 0) return std::nullopt;

  // The section table directly follows the optional header.
  const PeSections sections{b, opt + optionalSize, sectionCount};
  const auto root = sections.offsetOf(resourceRva);
  if (!root) return std::nullopt;
  // Three levels: type, name, language; the first two point at subdirectories.
  std::optional<uint32_t> entry = resourceEntry(b, *root, kRtVersion);
  for (int level = 0; level < 2; ++level) {
    // Offsets inside the tree are relative to the resource root. A set high bit marks a
    // subdirectory, and the first name and language entries are taken.
    if (!entry || !(*entry & 0x80000000u)) return std::nullopt;
    entry = resourceEntry(b, *root + (*entry & 0x7FFFFFFFu), std::nullopt);
  }
  // The last entry must be a leaf pointing at a data entry. The data entry's first field is an
  // RVA, so it goes through the sections again.
  if (!entry || (*entry & 0x80000000u)) return std::nullopt;
  const uint64_t dataEntry = *root + *entry;
  if (!b.has(dataEntry, 16)) return std::nullopt;
  const auto data = sections.offsetOf(b.u32(dataEntry));
  const uint32_t size = b.u32(dataEntry + 4);
  if (!data || !b.has(*data, size)) return std::nullopt;

  // VS_VERSIONINFO: wLength, wValueLength, wType, L"VS_VERSION_INFO\0", padding to 32 bits, then
  // the VS_FIXEDFILEINFO value.
  const std::u16string key = u"VS_VERSION_INFO";
  const uint64_t keyAt = *data + 6;
  // The header is 6 bytes and the key with its terminator is 32, so at least 38 bytes are needed.
  if (size < 6 + 2 * (key.size() + 1)) return std::nullopt;
  for (size_t i = 0; i <= key.size(); ++i) {
    const char16_t expected = i < key.size() ? key[i] : 0;
    if (b.u16(keyAt + 2 * i) != expected) return std::nullopt;
  }
  // Rounds up to 4 bytes from the start of the resource: the key ends at +38, so the value starts
  // at +40.
  const uint64_t value = (keyAt + 2 * (key.size() + 1) - *data + 3) / 4 * 4 + *data;
  // wValueLength must cover the 52-byte VS_FIXEDFILEINFO, and the structure must end inside the
  // resource.
  if (b.u16(*data + 2) < 52 || value + 52 > *data + size) return std::nullopt;
  if (b.u32(value) != kFixedFileInfoSignature) return std::nullopt;
  // Offset 0 holds the signature and 4 the structure version, so the version words are at 8 and
  // 12.
  return fromWords(b.u32(value + 8), b.u32(value + 12));  // dwFileVersionMS, dwFileVersionLS
}

// --- ELF: our version note, found through the section headers ------------------------------------

std::optional<FileVersion> noteVersion(const Bytes& b, uint64_t at, uint64_t size) {
  uint64_t p = at;
  const uint64_t end = at + size;
  // Each record has a 12-byte header (name size, descriptor size, type), then the name and
  // descriptor, each padded to 4. For the name "Sigvale" (8 with terminator) and an 8-byte
  // descriptor, the next record is at p + 28. A record that overruns the section stops the walk.
  while (p + 12 <= end) {
    const uint32_t nameSize = b.u32(p), descSize = b.u32(p + 4), type = b.u32(p + 8);
    const uint64_t name = p + 12, desc = name + (nameSize + 3ull) / 4 * 4;
    const uint64_t next = desc + (descSize + 3ull) / 4 * 4;
    if (next > end) return std::nullopt;
    if (type == kVersionNoteType && descSize == 8 && nameSize == kVersionNoteName.size() + 1 &&
        b.view(name, kVersionNoteName.size()) == kVersionNoteName) {
      return FileVersion{b.u16(desc), b.u16(desc + 2), b.u16(desc + 4), b.u16(desc + 6)};
    }
    p = next;
  }
  return std::nullopt;
}

std::optional<FileVersion> elfVersion(const Bytes& b) {
  if (!b.has(0, 64) || b.view(0, 4) != std::string_view("\x7f" "ELF", 4)) return std::nullopt;
  // EI_CLASS 2 means 64-bit; any other value is read as 32-bit.
  const bool is64 = b.view(4, 1)[0] == 2;
  if (b.view(5, 1)[0] != 1) return std::nullopt;  // little-endian only
  // e_shoff, e_shentsize and e_shnum sit at different offsets in 32-bit and 64-bit headers.
  const uint64_t shoff = is64 ? b.u64(40) : b.u32(32);
  const uint16_t entSize = b.u16(is64 ? 58 : 46), count = b.u16(is64 ? 60 : 48);
  constexpr uint32_t kShtNote = 7;
  for (uint16_t i = 0; i < count; ++i) {
    const uint64_t sh = shoff + static_cast<uint64_t>(entSize) * i;
    if (!b.has(sh, is64 ? 64 : 40)) return std::nullopt;
    // sh_type is at +4 and 7 is SHT_NOTE. A note section that does not fit in the image is
    // skipped, not fatal.
    if (b.u32(sh + 4) != kShtNote) continue;
    const uint64_t offset = is64 ? b.u64(sh + 24) : b.u32(sh + 16);
    const uint64_t size = is64 ? b.u64(sh + 32) : b.u32(sh + 20);
    if (!b.has(offset, size)) continue;
    if (auto v = noteVersion(b, offset, size)) return v;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FileVersion> fileVersionOfImage(std::string_view image) {
  const Bytes bytes(image);
  if (auto v = peVersion(bytes)) return v;
  return elfVersion(bytes);
}

std::optional<FileVersion> readFileVersion(const std::string& utf8Path) {
  // Regular files only: a device or FIFO named here must not block or feed the reader.
  const int fd = open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // A zero size is refused because mmap cannot map zero bytes.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > kMaxImageBytes) {
    close(fd);
    return std::nullopt;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // The mapping stays valid after close. It is unmapped only after parsing, because the view
  // points into it.
  close(fd);
  if (map == MAP_FAILED) return std::nullopt;
  auto version = fileVersionOfImage(std::string_view(static_cast<const char*>(map), size));
  munmap(map, size);
  return version;
}

std::u16string formatFileVersion(const FileVersion& v) {
  return text::toU16(std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build) +
                     "." + std::to_string(v.revision));
}

}  // namespace sigvale::platform
