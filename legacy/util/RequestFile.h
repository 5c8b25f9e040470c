#pragma once
// The one place where the legacy server opens a file a request names (data and output files
// of the handlers). A policy on which files requests may reach plugs in here.
#include <cstdio>
#include <string>

#include "platform/file/File.h"

namespace sigvale::legacy {

enum class RequestFileMode { ReadBinary, WriteBinary };

// The file at the UTF-16 path, used as given; null with errno set when it cannot be opened.
platform::FilePtr openRequestFile(const std::u16string& path, RequestFileMode mode);

}  // namespace sigvale::legacy
