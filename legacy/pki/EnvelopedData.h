#pragma once
// PKCS#7 (RFC 2315) enveloped messages as the legacy server makes and opens them: one recipient,
// a random session key for a cipher of the legacy table, the key encrypted to the recipient's RSA
// (PKCS#1 v1.5, big-endian) or SM2 (DER SM2Cipher) key. Opening runs the private key in a
// provider, after converting the encrypted key to the provider's form.
#include <functional>
#include <string>

#include "legacy/pki/Cert.h"
#include "legacy/pki/PrivateKey.h"

namespace sigvale::legacy {

// Recipient with the session key encrypted to recipient's key; symmCode 65 to 70.
bool buildEnvelopedData(const Bytes& data, const Cert& recipient, uint32_t symmCode, Bytes& out);

// Called with each private key that may open the message; returns true to stop the search.
using KeyVisitor = std::function<bool(IPrivateKey& key)>;
// Given a recipient's issuer and serial number (as Cert::getSN renders it), hands the visitor the
// opened keys of the matching certificates one after another, until the visitor returns true.
using KeyFinder =
    std::function<void(const DistinguishedName& issuer, const std::string& serialHex, const KeyVisitor& visit)>;

// Tries every recipient in order with every key the finder answers; the first key that yields
// the session key and deciphers the content wins.
bool openEnvelopedData(const Bytes& der, const KeyFinder& findKeys, Bytes& plain);

}  // namespace sigvale::legacy
