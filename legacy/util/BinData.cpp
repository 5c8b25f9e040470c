/*
 * Owns bytes in a vector; resize turns allocation failures into false.
 */
#include "legacy/util/BinData.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace sigvale::legacy {

void BinData::assign(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  // A null pointer copies nothing, whatever n is.
  bytes_.assign(p, p + (p == nullptr ? 0 : n));
}

bool BinData::resize(size_t n) {
  try {
    // vector::resize leaves the buffer unchanged when it throws, so false means nothing changed.
    bytes_.resize(n);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

void BinData::zero() { std::fill(bytes_.begin(), bytes_.end(), uint8_t{0}); }

void BinData::reverse() { std::reverse(bytes_.begin(), bytes_.end()); }

}  // namespace sigvale::legacy
