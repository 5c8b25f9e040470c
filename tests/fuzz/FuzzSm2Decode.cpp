// Feeds arbitrary bytes to the SM2 ciphertext and signature decoders, to the key loader and to
// verification and decryption; what decodes must re-encode to something that decodes the same.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/pki/SM2PublicKey.h"
#include "core/pki/Sm2Convert.h"
#include "sm/Sm2.h"

namespace {

const sigvale::sm::Sm2PriKey& fixedKey() {
  static sigvale::sm::Sm2PriKey k = [] {
    sigvale::sm::Sm2PriKey key;
    uint8_t d[32] = {};
    d[31] = 7;
    if (!key.load(d)) std::abort();
    return key;
  }();
  return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using sigvale::BinData;
  const BinData in(data, uint32_t(size));

  BinData raw, again, back;
  if (sigvale::sm2CipherDerToRaw(in, raw)) {
    if (raw.len() < 96 || !sigvale::sm2CipherRawToDer(raw, again) || !sigvale::sm2CipherDerToRaw(again, back) ||
        !back.equals(raw))
      std::abort();
    std::vector<uint8_t> plain;
    (void)fixedKey().decrypt(raw.buf(), raw.len(), plain);
  }
  if (sigvale::sm2SigDerToRaw(in, raw)) {
    if (raw.len() != 64 || !sigvale::sm2SigRawToDer(raw, again) || !sigvale::sm2SigDerToRaw(again, back) ||
        !back.equals(raw))
      std::abort();
  }

  sigvale::SM2PublicKey key;
  if (key.init(in) == 0) {
    BinData enc;
    if (key.getEncode(enc) != 0 || enc.len() != 65) std::abort();
  }
  static sigvale::SM2PublicKey* const fixed = [] {
    auto* k = new sigvale::SM2PublicKey;  // lives for the whole run
    uint8_t point[65] = {0x04};
    std::copy(fixedKey().pub().xy(), fixedKey().pub().xy() + 64, point + 1);
    if (k->init(BinData(point, sizeof point)) != 0) std::abort();
    return k;
  }();
  (void)fixed->verify(in, 0x22, in);
  return 0;
}
