/*
 * Adapts the sm library's SM2 signature and ciphertext converters, which fill a std::vector, to
 * BinData. Each public function goes through convert, which runs the converter into a temporary
 * vector and copies the vector into the output buffer only on success.
 */
#include "core/pki/Sm2Convert.h"

#include <vector>

#include "sm/Sm2Der.h"

namespace sigvale {
namespace {

using Converter = bool (*)(const uint8_t*, size_t, std::vector<uint8_t>&);

bool convert(Converter f, const BinData& in, BinData& out) {
  std::vector<uint8_t> v;
  // When the converter fails, out is left as the caller passed it.
  if (!f(in.buf(), in.len(), v)) return false;
  return out.assign(v.data(), uint32_t(v.size()));
}

}  // namespace

bool sm2SigRawToDer(const BinData& raw, BinData& der) { return convert(sm::sm2SigRawToDer, raw, der); }
bool sm2SigDerToRaw(const BinData& der, BinData& raw) { return convert(sm::sm2SigDerToRaw, der, raw); }
bool sm2CipherRawToDer(const BinData& raw, BinData& der) {
  return convert(sm::sm2CipherRawToDer, raw, der);
}
bool sm2CipherDerToRaw(const BinData& der, BinData& raw) {
  return convert(sm::sm2CipherDerToRaw, der, raw);
}

}  // namespace sigvale
