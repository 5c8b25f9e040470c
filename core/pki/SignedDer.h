#pragma once
// The signed part of an X.509 structure (certificate, CRL), byte for byte as it was received, so a
// signature is checked over exactly the bytes its signer hashed.
#include "core/gateway/BinData.h"

namespace sigvale {

// The first element inside the outer SEQUENCE of der (TBSCertificate, TBSCertList); false when der
// is not a SEQUENCE holding one.
bool tbsPartOf(const BinData& der, BinData& out);

}  // namespace sigvale
