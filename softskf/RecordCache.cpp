/*
 * Caches, per path, the last decoded TokenRecord together with the file's identity and an open
 * descriptor, all under one mutex. loadTokenRecord takes the identity by fstat on a fresh
 * descriptor. On a match it copies the cached record; otherwise it reads and decodes through that
 * same descriptor. rememberTokenRecord installs a record that was just written.
 */
#include "softskf/RecordCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "softskf/TokenCodec.h"

namespace softskf {
namespace {

// Enough for the tokens one process works with; beyond it an arbitrary entry makes room.
constexpr size_t kMaxEntries = 16;

struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  off_t size = 0;

  static FileIdentity of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_mtim, st.st_size}; }
  bool operator==(const FileIdentity& o) const {
    return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           size == o.size;
  }
};

struct Entry {
  int fd = -1;  // keeps the inode from being reused while the entry exists
  FileIdentity id;
  TokenRecord record;
};

std::mutex gMutex;
std::map<std::string, Entry> gEntries;

// Callers hold gMutex. Closing the descriptor lets the inode be reused, so the entry must go with
// it.
void dropLocked(std::map<std::string, Entry>::iterator it) {
  ::close(it->second.fd);
  gEntries.erase(it);
}

// Takes ownership of `fd`.
void storeLocked(const std::string& path, int fd, const FileIdentity& id, const TokenRecord& record) {
  auto it = gEntries.find(path);
  if (it != gEntries.end()) {
    dropLocked(it);
  } else if (gEntries.size() >= kMaxEntries) {
    // begin() is the lexically smallest path. The existing-path case is checked first, so
    // replacing an entry never evicts another one.
    dropLocked(gEntries.begin());
  }
  gEntries.emplace(path, Entry{fd, id, record});
}

bool readFd(int fd, std::string& out) {
  out.clear();
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes means end of file and success; a read error other than EINTR gives false.
    if (n <= 0) return n == 0;
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

ULONG loadTokenRecord(const std::string& path, TokenRecord& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) return SAR_READFILEERR;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return SAR_READFILEERR;
  }
  const FileIdentity id = FileIdentity::of(st);
  std::lock_guard<std::mutex> lock(gMutex);
  const auto it = gEntries.find(path);
  // A hit closes the new descriptor and returns a copy, while the cached descriptor still pins the
  // inode.
  if (it != gEntries.end() && it->second.id == id) {
    ::close(fd);
    out = it->second.record;
    return SAR_OK;
  }
  std::string text;
  if (!readFd(fd, text)) {
    ::close(fd);
    return SAR_READFILEERR;
  }
  if (!decodeToken(text, out)) {
    ::close(fd);
    // A file that no longer decodes also drops its stale entry.
    if (it != gEntries.end()) dropLocked(it);
    return SAR_FILEERR;
  }
  storeLocked(path, fd, id, out);
  return SAR_OK;
}

void rememberTokenRecord(const std::string& path, const TokenRecord& record) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) return;
  std::lock_guard<std::mutex> lock(gMutex);
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    const auto it = gEntries.find(path);
    if (it != gEntries.end()) dropLocked(it);
    return;
  }
  storeLocked(path, fd, FileIdentity::of(st), record);
}

}  // namespace softskf
