/*
 * Finds and prepares the per-user profile folder, and reads and writes files under it. The root
 * comes from environment variables in a fixed order. Folders are created one path component at a
 * time with mode 0700. Files are written through a temporary file and a rename.
 */
#include "platform/profile/Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace sigvale::platform {

namespace {

std::string rootPathFromEnvironment() {
  if (const char* home = std::getenv("SIGVALE_HOME"); home != nullptr && *home != '\0') return home;
  // XDG_DATA_HOME is used only when it is absolute; a relative value is ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    return std::string(xdg) + "/sigvale";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::string(home) + "/.local/share/sigvale";
  }
  // Empty when no variable names a root; every caller treats that as failure.
  return {};
}

bool writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      // A write interrupted by a signal is retried, and a partial write continues from where it
      // stopped.
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

bool makePrivateDirs(const std::string& path) {
  if (path.empty()) return false;
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Starting the search at pos + 1 skips a leading slash, so "/a/b" yields "/a" and then "/a/b".
    // The last pass, with npos, yields the whole path.
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    // Existing folders are accepted as they are: EEXIST is not an error and their mode is left
    // unchanged. New folders still have 0700 narrowed by the umask.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  // The final check is needed because EEXIST is also reported when a file of that name stands in
  // the way.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string profileRootPath() { return rootPathFromEnvironment(); }

std::string profileRoot() {
  std::string root = rootPathFromEnvironment();
  if (root.empty() || !makePrivateDirs(root)) return {};
  // A root made by other means (an older release, mkdir -p) is tightened to the user alone.
  struct stat st {};
  // Only a root owned by this user that grants group or other bits is tightened, e.g. 0755 to
  // 0700; the chmod result is ignored.
  if (::stat(root.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
    ::chmod(root.c_str(), st.st_mode & 0700);
  }
  return root;
}

std::string profilePath(const std::string& relative) {
  const std::string root = profileRoot();
  if (root.empty()) return {};
  std::string full = root + "/" + relative;
  // rfind always finds at least the slash just added, so only the folders above the file are
  // created; "a/b" makes <root>/a.
  const auto slash = full.rfind('/');
  if (!makePrivateDirs(full.substr(0, slash))) return {};
  return full;
}

bool writePrivateFile(const std::string& path, const std::string& bytes) {
  std::string tmpl = path + ".tmpXXXXXX";
  // mkstemp replaces the XXXXXX in tmpl in place, which is why tmpl is used later for the rename
  // and the unlink.
  const int fd = ::mkstemp(tmpl.data());  // mkstemp creates 0600
  if (fd < 0) return false;
  // fsync runs before the rename, so the new content is on disk before the name points to it.
  bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  // close runs even after a failed write, so the descriptor is never leaked; a failed close also
  // fails the call.
  ok = (::close(fd) == 0) && ok;
  // The temporary file is in the same folder as `path`, so the rename replaces the file in one
  // step.
  if (ok && ::rename(tmpl.c_str(), path.c_str()) == 0) return true;
  ::unlink(tmpl.c_str());
  return false;
}

bool readWholeFile(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[8192];
  for (;;) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    // A read of 0 means end of file and success. A read error returns false, and `out` keeps what
    // was read before it.
    if (r <= 0) {
      ::close(fd);
      return r == 0;
    }
    out.append(buf, static_cast<size_t>(r));
  }
}

}  // namespace sigvale::platform
