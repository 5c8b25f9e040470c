/*
 * Signs a payload with the key of a stored certificate. doInitReq reads every field, all required
 * and in order. doGetResp walks a fixed chain: certificate lookup, key opening, payload reading
 * and signing, and the first failure's code becomes an error answer. Only the first entry of
 * certIDArr is used. makeSignature picks the signing form, and a made signature goes out through
 * deliverResult.
 */
#include "legacy/handlers/SignHdl.h"

#include <algorithm>

#include "legacy/handlers/PayloadBytes.h"
#include "legacy/handlers/PayloadResult.h"
#include "legacy/pki/SignedData.h"
#include "legacy/store/RecordKey.h"
#include "legacy/store/StoreAccess.h"
#include "legacy/util/AnswerWriter.h"
#include "legacy/util/DataCarrier.h"
#include "legacy/util/RequestFields.h"

namespace sigvale::legacy {

namespace {

constexpr char16_t kErr[] = u"error in sign";

// The answer's code for the signing step, 0 when the signature is made.
uint32_t makeSignature(CSPPrivateKey& key, const Cert& cert, const Bytes& input, uint32_t hash, bool signHash,
                       bool signP7, const SignOptions& options, Bytes& signature) {
  // bSignHash wins over bSignP7: with both set, the input is treated as a ready digest; 0xFF000003
  // marks a key-side signing failure.
  if (signHash) return key.signHash(input, signature) ? 0 : 0xFF000003;
  if (signP7) {
    // The message is built and encoded in one step, so an encoding failure answers as a build failure.
    return buildSignedData(input, cert, &key, hash, options, signature) ? 0 : 0xFF000004;
  }
  // Plain signature: the key hashes the input with the digest chosen by hash, and an unsupported
  // code fails here as 0xFF000003.
  if (!key.sign(input, hash, signature)) return 0xFF000003;
  // RSA signatures in big-endian form for the SHA codes; other codes keep the provider's order.
  if (hash == code::kSha1 || hash == code::kSha256) std::reverse(signature.begin(), signature.end());
  return 0;
}

}  // namespace

bool signHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readStrList("certStore", certStore_) && f.readStrList("certIDArr", certIDArr_) &&
         f.readUint("hash", hash_) && f.readBool("bSignHash", bSignHash_) && f.readBool("bSignP7", bSignP7_) &&
         f.readBool("bAttr", bAttr_) && f.readBool("bIncCtx", bIncCtx_) && f.readBool("bIncCert", bIncCert_) &&
         f.readUint("inType", inType_) && f.readStr("inParam", inParam_) && f.readUint("outType", outType_) &&
         f.readStr("outParam", outParam_);
}

bool signHdl::doGetResp(std::string& answerUtf8) {
  AnswerWriter w;
  answerUtf8.clear();
  StoreCertInfo record;
  CSPPrivateKey key;
  BinData input;
  Bytes signature;
  // Codes run 0xFF000001 for a missing or unknown certificate and 0xFF000002 for a key that will
  // not open, then parseIn's own code and makeSignature's.
  if (certIDArr_.empty() || !findCertById(certStore_, certIDArr_.front(), record)) {
    writeRetErr(w, 0xFF000001, kErr);
  } else if (!openRecordKey(record, key)) {
    writeRetErr(w, 0xFF000002, kErr);
  } else if (const uint32_t in = parseIn(inType_, inParam_, input); in != 0) {
    writeRetErr(w, in, u"error in sign / parse in");
  } else if (const uint32_t s = makeSignature(key, record.cert, toBytes(input), hash_, bSignHash_, bSignP7_,
                                              SignOptions{bIncCtx_, bAttr_, bIncCert_}, signature);
             s != 0) {
    writeRetErr(w, s, kErr);
  } else {
    deliverResult(w, outType_, outParam_, signature, u"error in sign / parse out", ResultMember::Always);
  }
  answerUtf8 = w.finish();
  // Always true: every failure is reported inside the answer.
  return true;
}

}  // namespace sigvale::legacy
