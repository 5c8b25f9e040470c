/*
 * Handles "/Dec/dec". doInitReq reads seven fields in a fixed order. doGetResp parses the input
 * with parseIn, then either tries each listed store in turn to open a PKCS#7 envelope, or decrypts
 * a raw ciphertext with the key of the first listed certificate. The plaintext goes to
 * deliverResult. Every failure is written into the answer as retCode and retMsg, so doGetResp
 * returns true.
 */
#include "legacy/handlers/DecHdl.h"

#include "legacy/handlers/PayloadBytes.h"
#include "legacy/handlers/PayloadResult.h"
#include "legacy/pki/EnvelopedData.h"
#include "legacy/pki/Sm2Forms.h"
#include "legacy/store/RecordKey.h"
#include "legacy/store/StoreAccess.h"
#include "legacy/util/AnswerWriter.h"
#include "legacy/util/DataCarrier.h"
#include "legacy/util/RequestFields.h"

namespace sigvale::legacy {

namespace {

constexpr char16_t kErr[] = u"error in dec";

// The keys of one store's certificates that match a recipient, in store order.
KeyFinder storeKeyFinder(const std::u16string& storeName) {
  // storeName is captured by value because the finder outlives this call. Each search relists the
  // store and tries, in store order, every certificate whose serial hex and issuer match. It stops
  // at the first key that visit accepts, and returns without a visit if none opens.
  return [storeName](const DistinguishedName& issuer, const std::string& serialHex, const KeyVisitor& visit) {
    std::vector<StoreCertInfo> records;
    listStoreCerts(storeName, records);
    for (const StoreCertInfo& record : records) {
      if (record.cert.getSN() != serialHex || !record.cert.getIssuer().equals(issuer)) continue;
      CSPPrivateKey key;
      if (openRecordKey(record, key) && visit(key)) return;
    }
  };
}

// The first store whose keys open the message wins. An empty store list fails.
bool openEnvelope(const std::vector<std::u16string>& stores, const Bytes& message, Bytes& plain) {
  for (const std::u16string& store : stores) {
    if (openEnvelopedData(message, storeKeyFinder(store), plain)) return true;
  }
  return false;
}

// A public-key ciphertext (RSA big-endian, or the DER SM2Cipher) with the key of the named certificate.
bool decryptPlain(const std::vector<std::u16string>& stores, const std::vector<std::u16string>& ids,
                  const Bytes& cipher, Bytes& plain) {
  StoreCertInfo record;
  CSPPrivateKey key;
  // Only the first id in ids is used; an empty list fails.
  if (ids.empty() || !findCertById(stores, ids.front(), record) || !openRecordKey(record, key)) return false;
  Bytes providerForm;
  const auto pub = record.cert.getPublicKey();
  if (pub && pub->getAlg() == code::kSm2) {
    if (!sm2CipherToCsp(cipher, providerForm)) return false;
  } else {
    // RSA ciphertext is reversed from big-endian into the provider's little-endian order.
    providerForm.assign(cipher.rbegin(), cipher.rend());
  }
  return key.decrypt(providerForm, plain);
}

}  // namespace

bool decHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readStrList("certStore", certStore_) && f.readStrList("certIDArr", certIDArr_) &&
         f.readBool("bIsP7", bIsP7_) && f.readUint("inType", inType_) && f.readStr("inParam", inParam_) &&
         f.readUint("outType", outType_) && f.readStr("outParam", outParam_);
}

bool decHdl::doGetResp(std::string& answerUtf8) {
  AnswerWriter w;
  answerUtf8.clear();
  BinData input;
  Bytes plain;
  // A nonzero parseIn code becomes the retCode. Envelope failures report 0xFF000003 and
  // plain-ciphertext failures 0xFF000004.
  if (const uint32_t in = parseIn(inType_, inParam_, input); in != 0) {
    writeRetErr(w, in, u"error in dec / parse in");
  } else if (bIsP7_ && !openEnvelope(certStore_, toBytes(input), plain)) {
    writeRetErr(w, 0xFF000003, kErr);
  } else if (!bIsP7_ && !decryptPlain(certStore_, certIDArr_, toBytes(input), plain)) {
    writeRetErr(w, 0xFF000004, kErr);
  } else {
    deliverResult(w, outType_, outParam_, plain, u"error in dec / parse out", ResultMember::ForTextOnly);
  }
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
