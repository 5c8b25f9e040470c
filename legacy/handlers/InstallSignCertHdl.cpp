/*
 * Decodes the PKCS#7 DER and walks its certificates. One whose public key has a key-pair record is
 * installed in certStoreName_, linked to that key. Any other goes to Root or Ca, keeping a copy
 * already there. The answer describes the last certificate installed with a key, or carries
 * kNoUserCert when none was.
 */
#include "legacy/handlers/InstallSignCertHdl.h"

#include <openssl/pkcs7.h>

#include "legacy/enrol/CertInstall.h"
#include "legacy/pki/CertInfoWriter.h"
#include "legacy/store/KeyPairRecord.h"
#include "legacy/util/AnswerWriter.h"
#include "legacy/util/RequestFields.h"

namespace sigvale::legacy {

namespace {

// Stays the outcome when no certificate had a key-pair record or every linked install was refused.
constexpr uint32_t kNoUserCert = 0xFFFFFFFF;

struct Pkcs7Free {
  void operator()(PKCS7* p) const { PKCS7_free(p); }
};

// Self-signed authority certificates are trust anchors ("Root"); the others are intermediate
// authorities ("Ca").
const char16_t* authorityStore(const Cert& cert) {
  return cert.getSubject().equals(cert.getIssuer()) ? u"Root" : u"Ca";
}

// Re-encodes to DER for Cert; a null certificate or failed encoding gives an empty Cert.
Cert certOf(X509* x) {
  Cert c;
  unsigned char* der = nullptr;
  const int len = x != nullptr ? i2d_X509(x, &der) : 0;
  if (len > 0) c.init(Bytes(der, der + len));
  OPENSSL_free(der);
  return c;
}

}  // namespace

bool installSignCertHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readStr("certStoreName", certStoreName_) &&
         f.readStr("caCertStoreName", caCertStoreName_) && f.readB64("b64SignCertP7", signCertP7_);
}

bool installSignCertHdl::doGetResp(std::string& answerUtf8) {
  AnswerWriter w;
  // A copy, since d2i_PKCS7 advances the pointer it is given.
  const unsigned char* p = signCertP7_.data();
  std::unique_ptr<PKCS7, Pkcs7Free> p7(d2i_PKCS7(nullptr, &p, static_cast<long>(signCertP7_.size())));
  const bool signedData = p7 && PKCS7_type_is_signed(p7.get()) && p7->d.sign != nullptr;
  STACK_OF(X509)* certs = signedData ? p7->d.sign->cert : nullptr;
  uint32_t outcome = kNoUserCert;
  StoreCertInfo record;
  if (!p7) {
    outcome = 0xFF000001;
  } else if (signedData && certs == nullptr) {
    outcome = 0xFF000002;
  } else if (certs == nullptr || sk_X509_num(certs) == 0) {
    outcome = 0xFF000003;
  } else {
    for (int i = 0; i < sk_X509_num(certs); ++i) {
      const Cert cert = certOf(sk_X509_value(certs, i));
      if (cert.empty()) {
        // Stops the walk and replaces any earlier success code; certificates already installed
        // stay installed.
        outcome = 0xFF000004;
        break;
      }
      const std::unique_ptr<IPublicKey> pub = cert.getPublicKey();
      KeyPlace key;
      if (pub && getKeyRecord(*pub, key)) {
        // A store that refuses the certificate leaves the outcome as it was.
        if (installWithKey(certStoreName_, cert, key, record)) outcome = 0;
      } else {
        addCertKeepExisting(authorityStore(cert), cert);
      }
    }
  }
  if (outcome == 0) {
    writeRetOk(w);
    w.key(u"certInfo");
    writeCertInfo(w, record, true);
  } else {
    writeRetErr(w, outcome, u"error in install sign cert");
  }
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
