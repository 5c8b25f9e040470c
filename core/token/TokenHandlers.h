#pragma once
// The sixteen handlers of the token edition. Every answer ends with "ret" (0 on success) and
// writes its numbers unsigned; see TokenSteps.h for what they share.
#include "core/gateway/IHandler.h"
#include "core/token/TokenRequests.h"

namespace sigvale {

// ---- login and device information (TokenLoginHdls.cpp) ---------------------------------------

// "/dirirude/login": verifies "pwd" on the first token and keeps it in the PIN cache.
class LoginHdl final : public IHandler {
 public:
  ~LoginHdl() override;

 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  std::u16string pwd_;
};

// "/dirirude/getUserList": "name||serial" of every signature certificate, joined by "&&&".
class GetUserListHdl final : public NoFieldHdl {
 protected:
  uint32_t doGetResp(JsonWriter& writer) override;
};

// "/dirirude/getdevinfo": the serial numbers of the present tokens.
class GetDevInfoHdl final : public NoFieldHdl {
 protected:
  uint32_t doGetResp(JsonWriter& writer) override;
};

// "/dirirude/getdriverinfo": the file version of the token driver program.
class GetDriverInfoHdl final : public NoFieldHdl {
 protected:
  uint32_t doGetResp(JsonWriter& writer) override;
};

// ---- signing and verification (TokenSignHdls.cpp) -------------------------------------------

// "/dirirude/signdata": detached SM2 PKCS#7 signature of Base64 data.
class SigndataHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override { return req_.read(doc); }
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  CertidPlainRequest req_;
};

// "/dirirude/signfile": the same over a file, signed as its SM3-with-Z digest.
class SignfileHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override { return req_.read(doc); }
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  CertidPlainRequest req_;
};

// "/dirirude/verifysign": checks a detached signature over Base64 data.
class VerifysignHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override { return req_.read(doc, true); }
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  CertidPlainRequest req_;
};

// "/dirirude/verifyfilesign": checks a signfile signature over a file.
class VerifyfilesignHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override { return req_.read(doc, true); }
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  CertidPlainRequest req_;
};

// ---- encryption (TokenCipherHdls.cpp) --------------------------------------------------------

// "/dirirude/encrypt": SM2 encryption to the token's encryption certificate.
class EncryptHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override { return req_.read(doc); }
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  CertidPlainRequest req_;
};

// "/dirirude/decrypt": SM2 decryption with the token's encryption key through its CryptoAPI
// provider.
class DecryptHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  std::u16string certid_, encdata_;
};

// ---- certificates (TokenCertHdls.cpp) --------------------------------------------------------

// "/dirirude/exportSignCert" and "/dirirude/exportEncCert".
class ExportSignCertHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override { return req_.read(doc); }
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  CertidRequest req_;
};

class ExportEncCertHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override { return req_.read(doc); }
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  CertidRequest req_;
};

// "/dirirude/getcertinfo": one piece of the signature certificate as text (CertInfoText.h).
class GetCertInfoHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  CertidRequest req_;
  uint32_t type_ = 0;
};

// ---- utilities (TokenUtilHdls.cpp) -----------------------------------------------------------

// "/dirirude/random": "bytelen" random bytes in Base64.
class RandomHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override;
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  uint32_t byteLen_ = 0;
};

// "/dirirude/encryptFile" and "/dirirude/decryptFile": the file cipher, its code in "result".
class EncryptFileHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override { return req_.read(doc); }
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  FileCipherRequest req_;
};

class DecryptFileHdl final : public IHandler {
 protected:
  uint32_t doInitReq(const JsonDoc& doc) override { return req_.read(doc); }
  uint32_t doGetResp(JsonWriter& writer) override;

 private:
  FileCipherRequest req_;
};

}  // namespace sigvale
