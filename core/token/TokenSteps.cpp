/*
 * Implements the steps the token routes share: binding the token provider by name, listing
 * certificates on every device and picking one by its serial text, opening and PIN-unlocking that
 * certificate's private key, and the SM3-with-Z digest and detached-hash check used for files.
 * lookupTokenCert runs first: the TokenCert it fills carries the device name that unlockTokenKey
 * tries before searching. Failures come back as codes, and answers are written only through
 * writeRet.
 */
#include "core/token/TokenSteps.h"

#include <algorithm>

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Base64.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/SM2PublicKey.h"
#include "sm/Sm3.h"
#include "core/services/HandlerSteps.h"
#include "core/skf/CoreSkfHelper.h"
#include "core/skf/SkfHdlSteps.h"

namespace sigvale {

namespace {
// Largest read of a file digest step.
constexpr uint32_t kDigestChunk = 0xA00000;
}  // namespace

uint32_t tokenProv(SkfProv*& prov) { return skfProvByName(kTokenProviderName, prov); }

std::optional<size_t> findTokenCert(const std::vector<CertAndKeyInfo>& records, const std::u16string& certid,
                                    bool signCert) {
  std::optional<size_t> sign;
  // The loop stops at the first match, so if two signature records share a serial, the earlier one
  // in the listing wins.
  for (size_t i = 0; i < records.size() && !sign; ++i) {
    std::u16string sn;
    if (records[i].priKeyInfo.isSignKey && records[i].cert.getSN(sn) == rc::kOk && sn == certid) sign = i;
  }
  // An unknown serial, or a request for the signature certificate itself, returns here without the
  // partner search.
  if (!sign || signCert) return sign;
  // The partner is looked for by container name only: on any device, key or not.
  const std::u16string& container = records[*sign].priKeyInfo.containerName;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i].priKeyInfo.isSignKey && records[i].priKeyInfo.containerName == container) return i;
  }
  return std::nullopt;
}

uint32_t lookupTokenCert(const std::u16string& certid, bool signCert, SkfProv*& prov, TokenCert& found) {
  logField("certid", certid);
  if (logStep("token provider", tokenProv(prov)) != rc::kOk) return kTokenFail;
  // The listing of every device (as listCert gives it), each record with its device's name.
  std::vector<CertAndKeyInfo> records;
  std::vector<std::u16string> devNames;
  std::vector<std::u16string> devices;
  // An empty device list gives no records, so the lookup ends below as a "find sign cert" or "find
  // enc cert" failure with kTokenFail.
  prov->listDev(devices);  // a failure counts as no device
  for (const std::u16string& name : devices) {
    if (logStep("list token certs", listDevCerts(*prov, name, records)) != rc::kOk) return kTokenFail;
    // devNames stays parallel to records: resize names only the entries this device added, so
    // device A adding two records and B one gives {A, A, B}.
    devNames.resize(records.size(), name);
  }
  log().info("token certs : {}", records.size());
  const std::optional<size_t> at = findTokenCert(records, certid, signCert);
  if (!at) return logStep(signCert ? "find sign cert" : "find enc cert", kTokenFail);
  // The record is moved out because records is discarded on return.
  found.record = std::move(records[*at]);
  found.devName = devNames[*at];
  return rc::kOk;
}

uint32_t unlockTokenKey(const SkfProv& prov, const TokenCert& found, SkfKeyHandles& handles, PriKeyInfo& location,
                        std::u16string* pin) {
  // The listing already names the slot; the devices are searched only when it does not hold the key.
  location = found.record.priKeyInfo;
  // Short-circuit order matters: the listed slot is opened only when the record has a key, and it
  // is kept only if it opens and really holds this certificate's key.
  const bool listedSlot = found.record.hasKey && openSkfPriKey(prov, found.devName, location, handles) == rc::kOk &&
                          slotHoldsKeyOf(handles.container, location.isSignKey, found.cert());
  if (!listedSlot) {
    // Handles left half-open by the failed try are closed before the search reopens them.
    handles.close();
    std::u16string devName;
    if (uint32_t rv = logStep("find key of cert", findPriKeyInfoAndDevNameByCert(found.cert(), prov, devName, location)))
      return rv;
    if (uint32_t rv = logStep("open skf key", openSkfPriKey(prov, devName, location, handles))) return rv;
  }
  uint32_t retry = 0;
  std::u16string accepted;
  // The caller supplies no PIN text; accepted receives whichever PIN the token took.
  const uint32_t rv = logStep("verify user pin", verifyUserPIN(handles.dev, handles.app, u"", u"", retry, accepted));
  if (rv == rc::kOk && pin) pin->swap(accepted);
  // accepted is wiped in every case; after a swap it holds the caller's previous pin contents,
  // which are wiped too.
  std::fill(accepted.begin(), accepted.end(), u'\0');
  return rv;
}

BinData decodeB64Field(const std::u16string& text) {
  BinData out;
  // A partial decode is discarded, so callers see either the full data or empty data, never a
  // prefix.
  if (!b64DecodeU16(text, out)) out.clear();
  return out;
}

uint32_t writeRet(JsonWriter& writer, uint32_t code) {
  writeUint(writer, u"ret", code);
  // The code goes only into the answer; the handler itself always reports 0.
  return rc::kOk;
}

uint32_t digestWithZ(IDataReader* reader, const IPublicKey& key, BinData& out) {
  const auto* sm2 = dynamic_cast<const SM2PublicKey*>(&key);
  BinData z;
  // Z must be exactly one SM3 digest (32 bytes) long; a key that is not SM2 also yields
  // kDigestNoZ.
  if (!sm2 || sm2->getDefaultZ(z) != rc::kOk || z.len() != sm::kSm3DigestLen) return rc::kDigestNoZ;
  if (!reader) return rc::kDigestNoReader;
  sm::Sm3 sm3;
  sm3.update(z.buf(), z.len());
  BinData chunk;
  for (;;) {
    bool eof = false;
    if (uint32_t rv = reader->isEof(eof)) return rv;
    if (eof) break;
    uint32_t got = 0;
    if (uint32_t rv = reader->read(kDigestChunk, chunk, got)) return rv;
    // Without this check, a reader that never reports end of file yet returns zero bytes would
    // loop forever.
    if (got == 0) break;  // a reader that gives nothing more is at its end
    sm3.update(chunk.buf(), got);
  }
  if (!out.resize(sm::kSm3DigestLen)) return rc::kGenericFailure;
  sm3.final(out.buf());
  return rc::kOk;
}

uint32_t verifyDetachedHash(const Pkcs7& message, const BinData& digest, const Cert& cert) {
  // Only the first signer info is checked; a message without any signer fails with kTokenFail.
  if (message.getNumOfSignerInfo() <= 0) return kTokenFail;
  SignerInfo signer;
  if (uint32_t rv = message.getSignerInfo(0, signer)) return rv;
  const ASN1_OCTET_STRING* encrypted = signer.get()->enc_digest;
  if (!encrypted || ASN1_STRING_length(encrypted) <= 0) return rc::kSignerInfoEmpty;
  const BinData signature(ASN1_STRING_get0_data(encrypted), static_cast<uint32_t>(ASN1_STRING_length(encrypted)));
  std::unique_ptr<IPublicKey> key = cert.getPublicKey();
  if (!key) return kTokenFail;
  // Every verification failure, whatever its code, collapses to kTokenFail.
  return key->verifyHash(digest, signature) == rc::kOk ? rc::kOk : kTokenFail;
}

}  // namespace sigvale
