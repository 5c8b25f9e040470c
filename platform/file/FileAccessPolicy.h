#pragma once
// Which files a request may name. A program that serves other processes (an object server)
// lets requests reach only regular files inside the folders the user listed, or files the user
// picked in a dialog of that object, and never anything inside the profile root; a program the
// user runs directly (the command-line host) keeps full access.
//
//   FileAccessPolicy policy = FileAccessPolicy::forThisProcess();
//   FileOpen f = policy.open(path, FileUse::Read);  // verdict Refused: answer "cannot open"
//
// The allowed folders are the multi-string "AllowedFolders" of Software\Sigvale\FileAccess
// (HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE add up; default: none).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/file/File.h"

namespace sigvale::platform {

enum class FileUse { Read, Write };

// What a check found. Missing is told only for a path the policy would allow.
enum class FileVerdict { Allowed, Missing, Refused };

struct FileOpen {
  FileVerdict verdict = FileVerdict::Refused;
  FilePtr file;  // open when verdict is Allowed and opening worked
};

class FileAccessPolicy {
 public:
  static FileAccessPolicy unrestricted();
  // `allowedFolders` and `profileRoot` are resolved once here; folders that do not exist drop out.
  static FileAccessPolicy restricted(const std::vector<std::string>& allowedFolders, const std::string& profileRoot);
  // Restricted with the folders of the setting in an object server's process, unrestricted elsewhere.
  static FileAccessPolicy forThisProcess();

  bool isRestricted() const { return restricted_; }

  // A file the user chose in an open or save dialog of the object that holds this policy:
  // allowed for its later calls even outside the listed folders.
  void allowPicked(const std::string& path);

  // Resolves `path` (absolute, UTF-8) to the real path that may be opened for `use`: no symbolic
  // link or ".." may lead out of an allowed folder; an existing file must be a regular file and
  // not a kernel file (/proc, /sys); a file to write may be new if its folder is allowed.
  FileVerdict check(const std::string& path, FileUse use, std::string& resolved) const;

  // check(), then opens the resolved path without following a link and without blocking, and
  // makes sure again that what was opened is a regular file ("rb" for Read, "wb" for Write).
  FileOpen open(const std::u16string& path, FileUse use) const;

 private:
  bool insideAllowed(const std::string& real) const;
  bool picked(const std::string& real) const;

  bool restricted_ = false;
  std::vector<std::string> folders_;
  std::vector<std::string> picks_;
  std::string profileRoot_;
};

// Marks this process (and what it starts) as an object server, before any library is loaded:
// the core library then restricts the files its requests name.
void markObjectServerProcess();
bool isObjectServerProcess();

// The folders of the setting, as written there.
std::vector<std::string> allowedFileFolders();

}  // namespace sigvale::platform
