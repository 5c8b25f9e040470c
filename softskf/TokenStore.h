#pragma once
// Tokens on disk. Each token is a folder named after the token under <base>/tokens (plugged)
// or <base>/unplugged (taken out); <base> is the folder named by SOFTSKF_DIR, else
// <profile root>/softskf. A folder holds token.json, replaced atomically (write, then
// rename), and a lock file through which several processes take turns.
#include <string>
#include <vector>

#include "softskf/SkfTypes.h"
#include "softskf/TokenModel.h"

namespace softskf {

std::string storeBase();
std::string pluggedDir();
std::string unpluggedDir();

// Token names become folder names: letters, digits, '-', '_', '.', ' ' only, no leading dot.
bool validTokenName(const std::string& name);

// Names of the plugged (present) or unplugged tokens, sorted.
std::vector<std::string> listTokens(bool plugged);
bool tokenPlugged(const std::string& name);

// Creates a new plugged token folder holding `record`. SAR_FILE_ALREADY_EXIST when a token
// of that name exists (plugged or not).
ULONG createToken(const std::string& name, const TokenRecord& record);
// Moves a token between the plugged and unplugged folders.
ULONG setPlugged(const std::string& name, bool plugged);
// Removes a token (plugged or not) with everything in it.
ULONG deleteToken(const std::string& name);

// One locked read (shared lock) or read-modify-write (exclusive lock) of a plugged token.
// status() is SAR_DEVICE_REMOVED when the token is not plugged.
class TokenTxn {
 public:
  TokenTxn(const std::string& name, bool exclusive);
  ~TokenTxn();
  TokenTxn(const TokenTxn&) = delete;
  TokenTxn& operator=(const TokenTxn&) = delete;

  ULONG status() const { return status_; }
  TokenRecord& record() { return record_; }
  // Writes the record back (exclusive transactions only).
  ULONG save();

 private:
  std::string dir_;
  int lockFd_ = -1;
  bool exclusive_;
  ULONG status_ = SAR_OK;
  TokenRecord record_;
};

}  // namespace softskf
