/*
 * Keeps each token as a folder holding token.json and a lock file, and creates, moves, lists and
 * deletes those folders. Paths come from environment variables through storeBase, and each
 * function taking a token name checks it with validTokenName before joining it into a path. Every
 * record write goes through writeRecordAtomically: a uniquely named temp file is written, synced
 * and renamed over token.json, then the folder is synced. TokenTxn opens the lock file, holds a
 * shared or exclusive flock for its whole life and loads the record on construction; save() writes
 * it back while the lock is still held.
 */
#include "softskf/TokenStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <random>

#include "softskf/RecordCache.h"
#include "softskf/TokenCodec.h"

namespace softskf {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTokenFile = "token.json";
constexpr const char* kLockFile = ".lock";

// An unset variable and an empty one both give an empty string, so callers test a single case.
std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}

// mkdir -p where every folder made here is private (0700), the profile root included.
bool makeDirs(const std::string& path) {
  // Stops at each '/' and at the full length; starting at 1 skips the root of an absolute path.
  // For "/a/b" it makes "/a" and then "/a/b". EEXIST is accepted, so parents that already exist
  // pass and keep their own modes.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool isDir(const std::string& path) {
  struct stat st {};
  // stat follows symlinks, so a link to a folder counts as a folder.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // write may accept fewer bytes than asked; the loop resumes at the new offset, and EINTR
    // retries without advancing.
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Replaces dir/token.json: a crash leaves either the old or the new file, never a torn one.
ULONG writeRecordAtomically(const std::string& dir, const TokenRecord& record) {
  std::random_device rd;
  // The pid plus a random number keeps concurrent writers from choosing the same name, and O_EXCL
  // below makes any collision fail instead of sharing a file.
  std::string tmp = dir + "/." + kTokenFile + "." + std::to_string(::getpid()) + "." + std::to_string(rd());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return SAR_WRITEFILEERR;
  // fsync before the rename so the new contents are on disk before the name points at them.
  bool ok = writeAll(fd, encodeToken(record)) && ::fsync(fd) == 0;
  // close runs even after a failed write, and a close error also counts as failure.
  ok = (::close(fd) == 0) && ok;
  // rename replaces token.json in one step; on any failure the temp file is removed and the old
  // record stays.
  if (!ok || ::rename(tmp.c_str(), (dir + "/" + kTokenFile).c_str()) != 0) {
    ::unlink(tmp.c_str());
    return SAR_WRITEFILEERR;
  }
  // Syncing the folder makes the rename itself durable; a failure here is ignored because the new
  // file is already in place.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return SAR_OK;
}

}  // namespace

// SOFTSKF_DIR is used as is; otherwise a profile root is taken from the next variable, then
// XDG_DATA_HOME, then HOME, and "/softskf" is appended to it.
std::string storeBase() {
  std::string dir = envOr("SOFTSKF_DIR");
  if (!dir.empty()) return dir;
  std::string root = envOr("SIGVALE_HOME");
  if (root.empty()) {
    std::string xdg = envOr("XDG_DATA_HOME");
    root = !xdg.empty() ? xdg + "/sigvale" : envOr("HOME") + "/.local/share/sigvale";
  }
  return root + "/softskf";
}

std::string pluggedDir() { return storeBase() + "/tokens"; }
std::string unpluggedDir() { return storeBase() + "/unplugged"; }

bool validTokenName(const std::string& name) {
  // Names are capped at 64 characters, and refusing a leading dot rules out "." and "..". With '/'
  // disallowed, a name is always a single path component.
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ' ';
  });
}

std::vector<std::string> listTokens(bool plugged) {
  std::vector<std::string> names;
  std::string base = plugged ? pluggedDir() : unpluggedDir();
  DIR* d = ::opendir(base.c_str());
  if (!d) return names;
  // readdir also yields "." and "..", which validTokenName drops, and plain files are skipped by
  // the isDir check.
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (validTokenName(n) && isDir(base + "/" + n)) names.push_back(n);
  }
  ::closedir(d);
  // Sorted because readdir returns entries in no set order.
  std::sort(names.begin(), names.end());
  return names;
}

bool tokenPlugged(const std::string& name) {
  return validTokenName(name) && isDir(pluggedDir() + "/" + name);
}

ULONG createToken(const std::string& name, const TokenRecord& record) {
  if (!validTokenName(name)) return SAR_NAMELENERR;
  // Both parents are made so that later renames between them always have a target folder.
  if (!makeDirs(pluggedDir()) || !makeDirs(unpluggedDir())) return SAR_WRITEFILEERR;
  // An unplugged token of the same name blocks creation, so plugging it back in later cannot
  // collide.
  if (isDir(unpluggedDir() + "/" + name)) return SAR_FILE_ALREADY_EXIST;
  // Build the folder aside and move it in whole, so no reader sees a half-made token.
  std::string staging = storeBase() + "/.new-" + name + "." + std::to_string(::getpid());
  // A leftover staging folder with the same name and pid makes this fail.
  if (::mkdir(staging.c_str(), 0700) != 0) return SAR_WRITEFILEERR;
  // The lock file must exist before the folder becomes visible, because TokenTxn opens it without
  // O_CREAT and treats its absence as a removed token.
  int lfd = ::open((staging + "/" + kLockFile).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (lfd >= 0) ::close(lfd);
  ULONG rv = lfd >= 0 ? writeRecordAtomically(staging, record) : SAR_WRITEFILEERR;
  if (rv == SAR_OK) {
    std::string target = pluggedDir() + "/" + name;
    // mkdir-then-rename-over is not atomic; renameat2 would be, a plain check suffices here
    // because the name is also guarded by the unplugged check above.
    if (isDir(target)) {
      rv = SAR_FILE_ALREADY_EXIST;
    } else if (::rename(staging.c_str(), target.c_str()) != 0) {
      rv = SAR_WRITEFILEERR;
    }
  }
  // On any failure, including a name already taken, the staging folder is removed along with what
  // was written to it; errors from the removal are ignored.
  if (rv != SAR_OK) {
    std::error_code ec;
    fs::remove_all(staging, ec);
  }
  return rv;
}

ULONG setPlugged(const std::string& name, bool plugged) {
  if (!validTokenName(name)) return SAR_NAMELENERR;
  if (!makeDirs(pluggedDir()) || !makeDirs(unpluggedDir())) return SAR_WRITEFILEERR;
  std::string from = (plugged ? unpluggedDir() : pluggedDir()) + "/" + name;
  std::string to = (plugged ? pluggedDir() : unpluggedDir()) + "/" + name;
  // A token that is already in the wanted place returns SAR_OK, so a repeated call does not fail.
  if (isDir(to)) return SAR_OK;
  if (!isDir(from)) return SAR_FILE_NOT_EXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? SAR_OK : SAR_WRITEFILEERR;
}

ULONG deleteToken(const std::string& name) {
  if (!validTokenName(name)) return SAR_NAMELENERR;
  bool found = false;
  // Both places are tried: a token present in both is removed from both, and a removal error
  // returns at once.
  for (const std::string& base : {pluggedDir(), unpluggedDir()}) {
    std::string dir = base + "/" + name;
    if (!isDir(dir)) continue;
    found = true;
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (ec) return SAR_WRITEFILEERR;
  }
  return found ? SAR_OK : SAR_FILE_NOT_EXIST;
}

// An invalid name is reported as SAR_DEVICE_REMOVED, the same as a token that is not plugged.
TokenTxn::TokenTxn(const std::string& name, bool exclusive) : exclusive_(exclusive) {
  if (!validTokenName(name)) {
    status_ = SAR_DEVICE_REMOVED;
    return;
  }
  dir_ = pluggedDir() + "/" + name;
  // Only the plugged folder is looked in, and without O_CREAT, so an unplugged or unknown token
  // fails here.
  lockFd_ = ::open((dir_ + "/" + kLockFile).c_str(), O_RDWR | O_CLOEXEC);
  if (lockFd_ < 0) {
    status_ = SAR_DEVICE_REMOVED;
    return;
  }
  // Blocks until the lock is granted; EINTR retries, and any other error ends with SAR_FILEERR.
  while (::flock(lockFd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) {
      status_ = SAR_FILEERR;
      return;
    }
  }
  // The record is loaded only once the lock is held, so a reader never sees a save that is halfway
  // through.
  status_ = loadTokenRecord(dir_ + "/" + kTokenFile, record_);
  // Unplugged between opening the lock and reading.
  if (status_ == SAR_READFILEERR && !isDir(dir_)) status_ = SAR_DEVICE_REMOVED;
}

TokenTxn::~TokenTxn() {
  if (lockFd_ >= 0) ::close(lockFd_);  // also drops the lock
}

ULONG TokenTxn::save() {
  // A transaction whose load failed cannot save and returns that same status.
  if (status_ != SAR_OK) return status_;
  // A shared transaction may run beside other readers, so writing from one is refused.
  if (!exclusive_) return SAR_FAIL;
  // Checked so that a token unplugged while the lock was held reports SAR_DEVICE_REMOVED instead
  // of a write error.
  if (!isDir(dir_)) return SAR_DEVICE_REMOVED;
  const ULONG rv = writeRecordAtomically(dir_, record_);
  // Only a successful write is handed to rememberTokenRecord, under the same path that was given
  // to loadTokenRecord.
  if (rv == SAR_OK) rememberTokenRecord(dir_ + "/" + kTokenFile, record_);
  return rv;
}

}  // namespace softskf
