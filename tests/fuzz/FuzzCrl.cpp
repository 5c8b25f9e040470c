// Feeds arbitrary bytes to the CRL parser, its getters, its signature check and the "crlInfo"
// writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/gateway/SmOids.h"
#include "core/pki/Crl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sigvale;
  static const bool oids = (addSmOids(), true);
  (void)oids;
  Crl crl;
  if (crl.init(BinData(data, static_cast<uint32_t>(size))) != 0) return 0;
  JsonBuffer buf;
  JsonWriter w(buf);
  writeCrlInfo(w, crl, true, true);
  std::vector<RevokedEntry> revoked;
  if (crl.getRevokedList(revoked) != 0) std::abort();
  for (const RevokedEntry& e : revoked) {
    if (e.serialNumber.empty()) std::abort();
  }
  // A certificate inside the bytes, if any, as the issuer; an empty one otherwise.
  Cert issuer;
  issuer.init(data, size);
  crl.verifyBy(issuer);
  return 0;
}
