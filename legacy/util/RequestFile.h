#pragma once
// The one place where the legacy server opens a file a request names (data and output files
// of the handlers), through the policy on which files requests may reach.
#include <cstdio>
#include <string>

#include "platform/file/File.h"

namespace sigvale::legacy {

enum class RequestFileMode { ReadBinary, WriteBinary };

// The file at the UTF-16 path, as the process's file-access policy allows it (an object server
// restricts it, see platform/file/FileAccessPolicy.h); null with errno set when it cannot be
// opened (ENOENT: missing, EACCES: refused).
platform::FilePtr openRequestFile(const std::u16string& path, RequestFileMode mode);

}  // namespace sigvale::legacy
