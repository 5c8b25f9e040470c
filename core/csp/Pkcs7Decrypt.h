#pragma once
// Opening an enveloped message with the provider key of the first recipient found among the
// certificates of a store.
#include <cstdint>
#include <vector>

#include "core/gateway/BinData.h"
#include "core/pki/CertAndKeyInfo.h"
#include "core/pki/Pkcs7.h"

namespace sigvale {

uint32_t decryptPkcs7(const Pkcs7& p7, const std::vector<CertAndKeyInfo>& candidates, BinData& plain);

}  // namespace sigvale
