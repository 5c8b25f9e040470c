#pragma once
// Installing a certificate that belongs to a key in a provider container.
#include <string>

#include "legacy/store/StoreAccess.h"

namespace sigvale::legacy {

// Adds cert to the store linked to key (replacing an existing copy), writes it into the key's
// container, and looks the installed copy up for the answer. False when it could not be stored.
bool installWithKey(const std::u16string& storeName, const Cert& cert, const KeyPlace& key, StoreCertInfo& out);

}  // namespace sigvale::legacy
