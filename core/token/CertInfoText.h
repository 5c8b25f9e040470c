#pragma once
// One piece of a certificate as the text "/dirirude/getcertinfo" answers, chosen by its type
// number (version, serial, names, validity, key, extensions). Unknown types and information the
// certificate does not carry give the empty text.
#include <cstdint>
#include <string>

#include "core/pki/Cert.h"

namespace sigvale {

std::u16string certInfoText(const Cert& cert, uint32_t type);

}  // namespace sigvale
