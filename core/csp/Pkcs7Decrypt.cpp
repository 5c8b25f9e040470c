/*
 * Decrypts an enveloped PKCS#7 message. The recipient infos are scanned for one matching a
 * candidate certificate. That candidate's provider key decrypts the recipient's encrypted content
 * key, and the content key, with the message's IV and symmetric algorithm, decrypts the content
 * into plain.
 */
#include "core/csp/Pkcs7Decrypt.h"

#include "core/csp/CSPPrivateKey.h"
#include "core/gateway/ResultCodes.h"
#include "core/pki/SymmUtil.h"
#include "core/services/HandlerSteps.h"

namespace sigvale {

uint32_t decryptPkcs7(const Pkcs7& p7, const std::vector<CertAndKeyInfo>& candidates, BinData& plain) {
  const int n = p7.getNumOfRecipInfo();
  if (n < 1) return rc::kDecP7NoRecipient;
  RecipInfo recip;
  const CertAndKeyInfo* match = nullptr;
  // Recipients are tried in message order, and for each one the candidates in list order; the
  // first matching pair wins, and recip keeps that recipient's info for the key step.
  for (int i = 0; i < n && match == nullptr; ++i) {
    const uint32_t code = p7.getRecipInfo(i, recip);
    if (code != rc::kOk) return code;
    for (const CertAndKeyInfo& c : candidates) {
      if (recip.isMatch(c.cert)) {
        match = &c;
        break;
      }
    }
  }
  if (match == nullptr) return rc::kDecP7NoRecipient;
  if (!match->hasKey) return rc::kDecP7NoKeyLocation;

  CSPPrivateKey key;
  uint32_t code = logStep("priKey open", key.open(match->priKeyInfo));
  BinData encKey;
  if (code == rc::kOk) code = recip.getEncKey(encKey);
  if (code != rc::kOk) return code;
  BinData cek;
  // Any provider decryption error is reported as kDecP7KeyDecryptFailed instead of its own code.
  if (logStep("decrypt key", key.decrypt(encKey, cek)) != rc::kOk) return rc::kDecP7KeyDecryptFailed;

  EncContent content;
  BinData data;
  BinData iv;
  code = p7.getEncContent(content);
  if (code == rc::kOk) code = content.getEncData(data);
  if (code == rc::kOk) {
    code = content.getIV(iv);
    // A message without an IV gets a zero IV as long as the content key, for example 16 zero bytes
    // for a 16-byte key.
    if (code == rc::kEncContentNoIv) {
      iv.resize(cek.len());
      iv.zero();
      code = rc::kOk;
    }
  }
  const uint32_t symmAlg = content.getSymmAlg();
  if (code == rc::kOk && SymmUtil::decrypt(cek, iv, data, plain, symmAlg) != rc::kOk) {
    code = rc::kDecP7ContentDecryptFailed;
  }
  // Every path after the content key was decrypted reaches this wipe.
  cek.zero();
  return code;
}

}  // namespace sigvale
