/*
 * Gets a key pair by mode, builds a PKCS#10 request for the subject and records where the key
 * lives. It answers the request's subject and its DER in Base64. Every step after takeKey runs
 * only while rc is still 0, so the answer carries the code of the first step that failed.
 */
#include "legacy/handlers/GenCsrHdl.h"

#include "legacy/enrol/CsrRequest.h"
#include "legacy/pki/CertInfoWriter.h"
#include "legacy/store/KeyPairRecord.h"
#include "legacy/util/AnswerWriter.h"
#include "legacy/util/Base64.h"
#include "legacy/util/RequestFields.h"

namespace sigvale::legacy {

namespace {

constexpr char16_t kMsg[] = u"error in genCSR";

// The request's key pair; 0 or the failure code.
uint32_t takeKey(uint32_t mode, CSPPrivateKey& key, const std::u16string& provName, uint32_t provType,
                 std::u16string& container, uint32_t keySpec, uint32_t keyAlg, uint32_t flags) {
  // "opation" reaches genKeyPair as its flags; any mode other than 1 or 2 answers 0xFF000001.
  if (mode == 1) return genKeyPair(provName, provType, keySpec, keyAlg, flags, key, container) ? 0 : 0xFF000003;
  if (mode == 2) return key.open(provName, provType, container, keySpec) ? 0 : 0xFF000004;
  return 0xFF000001;
}

}  // namespace

bool genCSRHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readUint("mode", mode_) && f.readStr("subject", subject_) &&
         f.readStr("provName", provName_) && f.readUint("provType", provType_) &&
         f.readStr("containerName", containerName_) && f.readUint("keySpec", keySpec_) &&
         f.readUint("keyAlg", keyAlg_) && f.readUint("hashAlg", hashAlg_) && f.readUint("opation", opation_);
}

bool genCSRHdl::doGetResp(std::string& answerUtf8) {
  AnswerWriter w;
  CSPPrivateKey key;
  // A copy, passed by reference through takeKey, so the key record uses whatever container name
  // takeKey leaves in it while containerName_ keeps the requested one.
  std::u16string container = containerName_;
  uint32_t rc = takeKey(mode_, key, provName_, provType_, container, keySpec_, keyAlg_, opation_);
  ReqPtr req;
  std::unique_ptr<IPublicKey> pub;
  if (rc == 0 && !(req = buildCsr(key, subject_))) rc = 0xFF000007;
  if (rc == 0 && !(pub = key.getPublicKey())) rc = 0xFF000005;
  // The record is written before the request is encoded, so a later encoding or Base64 failure
  // leaves the record in place.
  if (rc == 0 && !writeKeyRecord(*pub, KeyPlace{provName_, provType_, container, keySpec_})) rc = 0xFF000006;
  unsigned char* der = nullptr;
  const int len = rc == 0 ? i2d_X509_REQ(req.get(), &der) : 0;
  if (rc == 0 && len <= 0) rc = 0xFF000008;
  std::string b64;
  if (rc == 0 && !b64Encode(der, static_cast<size_t>(len), b64)) rc = 0xFF000009;
  // Runs on every path: der is still null when encoding was skipped, and OPENSSL_free accepts
  // null.
  OPENSSL_free(der);
  if (rc != 0) {
    writeRetErr(w, rc, kMsg);
  } else {
    writeRetOk(w);
    w.key(u"csrInfo").startObject();
    w.key(u"subject");
    writeDn(w, DistinguishedName(X509_REQ_get_subject_name(req.get())));
    w.Key("b64");
    w.String(b64.data(), b64.size());
    w.endObject();
  }
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
