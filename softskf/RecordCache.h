#pragma once
// The last record decoded from each token file in this process. Every SKF call opens its token
// anew; decoding the file each time is most of what a cheap call costs. A cached record is used
// only while the file is the very one it came from: same device and inode, modification time
// (to the nanosecond) and size. Token files are replaced whole (write aside, then rename), and
// the cache keeps the file it read open, so that inode cannot be handed to a newer file.
// Callers hold the token's lock, so the file cannot be replaced while they look.
#include <string>

#include "softskf/SkfTypes.h"
#include "softskf/TokenModel.h"

namespace softskf {

// Reads `path` into `out`, from the cache when the file is unchanged. SAR_OK, SAR_READFILEERR
// (not readable) or SAR_FILEERR (not a token record).
ULONG loadTokenRecord(const std::string& path, TokenRecord& out);

// Records that `path` now holds `record` (just written under an exclusive lock).
void rememberTokenRecord(const std::string& path, const TokenRecord& record);

}  // namespace softskf
