#include "platform/file/FileAccessPolicy.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/profile/Profile.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"

namespace sigvale::platform {

namespace {

constexpr char kServerMarker[] = "SIGVALE_OBJECT_SERVER";
constexpr char16_t kSettingsKey[] = u"Software\\Sigvale\\FileAccess";

std::optional<std::string> realPath(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return std::nullopt;
  return std::string(buf);
}

// An absolute path with its folder resolved to the real one and its last name kept as given, so
// that a link in the last place is seen, never followed.
struct ResolvedPath {
  std::string folder;
  std::string real;
};

std::optional<ResolvedPath> resolveFolder(const std::string& path) {
  const auto slash = path.rfind('/');
  auto folder = realPath(slash == 0 ? "/" : path.substr(0, slash));
  if (!folder) return std::nullopt;
  std::string real = (*folder == "/" ? "" : *folder) + path.substr(slash);
  return ResolvedPath{std::move(*folder), std::move(real)};
}

bool isInside(const std::string& real, const std::string& folder) {
  if (folder.empty()) return false;
  if (folder == "/") return real.size() > 1 && real[0] == '/';
  return real.size() > folder.size() && real.compare(0, folder.size(), folder) == 0 && real[folder.size()] == '/';
}

// Files the kernel makes up: regular to stat, but neither data nor safe to hand out.
bool onKernelFileSystem(const std::string& real) {
  struct statfs fs{};
  if (::statfs(real.c_str(), &fs) != 0) return true;
  return fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC;
}

// Opens a path already resolved to its real form without following any link on the way, so that
// a folder swapped for a link after the check leads nowhere. Kernels without openat2 get open().
int openWithoutLinks(const std::string& real, int flags) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags);
  how.mode = (flags & O_CREAT) != 0 ? 0666 : 0;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, real.c_str(), &how, sizeof(how));
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  return ::open(real.c_str(), flags, 0666);
}

}  // namespace

FileAccessPolicy FileAccessPolicy::unrestricted() { return FileAccessPolicy(); }

FileAccessPolicy FileAccessPolicy::restricted(const std::vector<std::string>& allowedFolders,
                                              const std::string& profileRoot) {
  FileAccessPolicy p;
  p.restricted_ = true;
  for (const auto& f : allowedFolders) {
    if (f.empty() || f[0] != '/') continue;
    if (auto real = realPath(f)) p.folders_.push_back(*real);
  }
  // Without a resolvable profile root the policy still refuses the root as written.
  p.profileRoot_ = realPath(profileRoot).value_or(profileRoot);
  return p;
}

FileAccessPolicy FileAccessPolicy::forThisProcess() {
  if (!isObjectServerProcess()) return unrestricted();
  return restricted(allowedFileFolders(), profileRootPath());
}

void FileAccessPolicy::allowPicked(const std::string& path) {
  if (!restricted_ || path.empty() || path[0] != '/') return;
  if (auto at = resolveFolder(path)) picks_.push_back(std::move(at->real));
}

bool FileAccessPolicy::insideAllowed(const std::string& real) const {
  for (const auto& f : folders_) {
    if (isInside(real, f)) return true;
  }
  return false;
}

bool FileAccessPolicy::picked(const std::string& real) const {
  for (const auto& p : picks_) {
    if (p == real) return true;
  }
  return false;
}

FileVerdict FileAccessPolicy::check(const std::string& path, FileUse use, std::string& resolved) const {
  resolved.clear();
  if (!restricted_) {
    resolved = path;
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 || use == FileUse::Write ? FileVerdict::Allowed : FileVerdict::Missing;
  }
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return FileVerdict::Refused;

  // A link in the last place is refused below, never followed.
  const std::string name = path.substr(path.rfind('/') + 1);
  if (name.empty() || name == "." || name == "..") return FileVerdict::Refused;
  const auto at = resolveFolder(path);
  if (!at) return FileVerdict::Refused;
  const std::string& real = at->real;

  if (real == profileRoot_ || isInside(real, profileRoot_)) return FileVerdict::Refused;
  if (!insideAllowed(real) && !picked(real)) return FileVerdict::Refused;
  if (onKernelFileSystem(at->folder)) return FileVerdict::Refused;

  struct stat st{};
  if (::lstat(real.c_str(), &st) != 0) {
    if (use == FileUse::Read) return FileVerdict::Missing;
  } else if (!S_ISREG(st.st_mode)) {
    return FileVerdict::Refused;  // links, devices, FIFOs, sockets, folders
  }
  resolved = real;
  return FileVerdict::Allowed;
}

FileOpen FileAccessPolicy::open(const std::u16string& path, FileUse use) const {
  FileOpen out;
  const char* mode = use == FileUse::Read ? "rb" : "wb";
  if (!restricted_) {
    out.verdict = use == FileUse::Read && !fileExists(path) ? FileVerdict::Missing : FileVerdict::Allowed;
    if (out.verdict == FileVerdict::Allowed) out.file.reset(openFile(path, mode));
    return out;
  }
  std::string native, real;
  if (!text::utf16ToUtf8(path, native)) return out;
  out.verdict = check(native, use, real);
  if (out.verdict != FileVerdict::Allowed) return out;

  int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  flags |= use == FileUse::Read ? O_RDONLY : O_WRONLY | O_CREAT;
  const int fd = openWithoutLinks(real, flags);
  struct stat st{};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    out.verdict = FileVerdict::Refused;
    return out;
  }
  // Truncated only now that it is known to be a regular file.
  if ((use == FileUse::Write && ::ftruncate(fd, 0) != 0) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return out;
  }
  out.file.reset(::fdopen(fd, mode));
  if (!out.file) ::close(fd);
  return out;
}

void markObjectServerProcess() { ::setenv(kServerMarker, "1", 1); }

bool isObjectServerProcess() {
  const char* v = std::getenv(kServerMarker);
  return v != nullptr && *v != '\0';
}

std::vector<std::string> allowedFileFolders() {
  std::vector<std::string> folders;
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    RegKey k;
    if (k.open(root, kSettingsKey) != static_cast<LSTATUS>(ERROR_SUCCESS)) continue;
    std::vector<std::u16string> values;
    if (k.getMultiString(u"AllowedFolders", values) != static_cast<LSTATUS>(ERROR_SUCCESS)) continue;
    for (const auto& v : values) folders.push_back(text::toU8(v));
  }
  return folders;
}

}  // namespace sigvale::platform
