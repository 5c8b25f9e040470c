#pragma once
// The profile root: the one folder under which this layer keeps all of its state (registry hives,
// sealed keys, the master key). SIGVALE_HOME, else $XDG_DATA_HOME/sigvale, else
// ~/.local/share/sigvale. Folders are made 0700 and files 0600.
#include <string>

namespace sigvale::platform {

// The root path from the environment (UTF-8), not touched on disk; empty when none can be named.
std::string profileRootPath();

// The root path (UTF-8), created when missing. Empty when it cannot be created.
std::string profileRoot();

// A path below the root ("a/b" joined with "/"), with the folders above it created 0700.
// Empty when the root or a folder cannot be created.
std::string profilePath(const std::string& relative);

// mkdir -p with mode 0700 for every folder created.
bool makePrivateDirs(const std::string& path);

// Replaces `path` with `bytes` through a 0600 temporary file, fsync and rename, so a reader sees
// the old or the new content, never a part.
bool writePrivateFile(const std::string& path, const std::string& bytes);
bool readWholeFile(const std::string& path, std::string& out);

}  // namespace sigvale::platform
