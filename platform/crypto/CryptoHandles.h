#pragma once
// Internal: the objects behind HCRYPTPROV, HCRYPTKEY and HCRYPTHASH, and the two-call output
// helper every size-queried call uses.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/crypto/Csp.h"
#include "platform/crypto/HashState.h"
#include "platform/win/HandleTable.h"

namespace sigvale::platform {

struct ProvObj {
  std::unique_ptr<ICspSession> session;
  std::mutex mu;  // one call at a time per context
  std::vector<std::u16string> enumNames;  // PP_ENUMCONTAINERS walk
  size_t enumPos = 0;
};

struct KeyObj {
  std::shared_ptr<ProvObj> prov;
  std::shared_ptr<ICspKey> asym;  // a key pair, or
  std::vector<uint8_t> sym;       // a session key (SIMPLEBLOB import)
  ALG_ID symAlg = 0;
  ~KeyObj();
};

struct HashObj {
  std::shared_ptr<ProvObj> prov;
  std::unique_ptr<HashState> state;
  std::vector<uint8_t> pendingSig;  // signature made by the size query, handed out by the next call
  DWORD pendingSpec = 0;
};

HandleTable<ProvObj>& provTable();
HandleTable<KeyObj>& keyTable();
HandleTable<HashObj>& hashTable();

inline BOOL failWith(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Two-call output: with pb null only *pcb is set; a short buffer gives ERROR_MORE_DATA.
BOOL copyOut(const std::vector<uint8_t>& data, BYTE* pb, DWORD* pcb);

}  // namespace sigvale::platform
