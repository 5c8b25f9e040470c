/*
 * Decrypts a PKCS#7 enveloped message with a key held on an SKF token. For each named provider it
 * lists the devices, and for each recipient info it searches each device for the first certificate
 * that recipient designates. For the first recipient whose key opens, the user PIN is verified,
 * the encrypted symmetric key is decrypted on the token and the content is decrypted with
 * SymmUtil. That result is final.
 */
#include "core/skf/SkfDecPkcs7Hdl.h"

#include "core/gateway/DataConvention.h"
#include "core/gateway/Log.h"
#include "core/gateway/RequestReaders.h"
#include "core/pki/Pkcs7.h"
#include "core/pki/SymmUtil.h"
#include "core/services/HandlerSteps.h"
#include "core/skf/SkfHdlSteps.h"

namespace sigvale {

namespace {

// Opens the key of the first certificate on the device that the recipient info designates;
// kSkfDecP7NoMatchingCert when there is none.
uint32_t findAndOpenPriKey(const SkfProv& prov, const std::u16string& devName, const RecipInfo& recip,
                           SkfKeyHandles& handles) {
  std::vector<CertAndKeyInfo> records;
  if (uint32_t rv = listDevCerts(prov, devName, records)) return rv;
  for (const CertAndKeyInfo& r : records) {
    if (recip.isMatch(r.cert)) return openSkfPriKey(prov, devName, r.priKeyInfo, handles);
  }
  return rc::kSkfDecP7NoMatchingCert;
}

uint32_t doDecryptPkcs7(IPrivateKey& key, const RecipInfo& recip, const Pkcs7& message, BinData& content) {
  BinData encKey;
  if (uint32_t rv = recip.getEncKey(encKey)) return rv;
  BinData symmKey;
  if (key.decrypt(encKey, symmKey) != rc::kOk) return rc::kDecP7KeyDecryptFailed;
  EncContent enc;
  if (uint32_t rv = message.getEncContent(enc)) return rv;
  BinData data;
  if (uint32_t rv = enc.getEncData(data)) return rv;
  BinData iv;
  const uint32_t ivRv = enc.getIV(iv);
  // A message without an IV is decrypted with a zero IV as long as the symmetric key: a 16-byte
  // key gives 16 zero bytes.
  if (ivRv == rc::kEncContentNoIv) {
    iv.resize(symmKey.len());
    iv.zero();
  } else if (ivRv != rc::kOk) {
    return ivRv;
  }
  const uint32_t rv = SymmUtil::decrypt(symmKey, iv, data, content, enc.getSymmAlg());
  // The recovered symmetric key is zeroed once the content is decrypted, whether or not that
  // worked.
  symmKey.zero();
  return rv == rc::kOk ? rc::kOk : rc::kDecP7ContentDecryptFailed;
}

uint32_t decryptPkcs7(const SkfProv& prov, const std::vector<std::u16string>& devices, const Pkcs7& message,
                      BinData& content) {
  const int count = message.getNumOfRecipInfo();
  if (count < 1) return rc::kDecP7NoRecipient;
  for (int i = 0; i < count; ++i) {
    SkfKeyHandles handles;
    RecipInfo recip;
    if (uint32_t rv = message.getRecipInfo(i, recip)) return rv;
    bool opened = false;
    for (const std::u16string& dev : devices) {
      const uint32_t rv = findAndOpenPriKey(prov, dev, recip, handles);
      // A device without a matching certificate is passed over; any other failure, such as a
      // listing error, ends the whole decryption.
      if (rv == rc::kSkfDecP7NoMatchingCert) continue;
      if (rv != rc::kOk) return rv;
      opened = true;
      break;
    }
    // A recipient no device matches is skipped; once a key opens, that recipient's outcome is
    // returned and later recipients are not tried.
    if (!opened) continue;
    if (uint32_t rv = verifyPinOf(handles)) return rv;
    const uint32_t rv = logStep("decrypt pkcs7", doDecryptPkcs7(handles.key, recip, message, content));
    handles.close();
    return rv;
  }
  return rc::kDecP7NoRecipient;
}

}  // namespace

uint32_t SkfDecPkcs7Hdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc)
      .strList(u"certStoreNames", certStoreNames_)
      .uint(u"inType", inType_)
      .str(u"inParam", inParam_)
      .uint(u"outType", outType_)
      .str(u"outParam", outParam_)
      .result();
}

uint32_t SkfDecPkcs7Hdl::doGetResp(JsonWriter& writer) {
  BinData input;
  // Input, parse and provider lookup failures answer at once; only a decryption failure moves on
  // to the next store name.
  if (uint32_t rv = logStep("get Input Data", getInputData(inType_, inParam_, input))) return finishAnswer(writer, rv);
  Pkcs7 message;
  if (uint32_t rv = logStep("pkcs7 init", message.init(input))) return finishAnswer(writer, rv);
  for (const std::u16string& name : certStoreNames_) {
    logField("certStoreName", name);
    SkfProv* prov = nullptr;
    if (uint32_t rv = skfProvByName(name, prov)) return finishAnswer(writer, rv);
    std::vector<std::u16string> devices;
    prov->listDev(devices);  // a failure leaves no device to try
    BinData content;
    if (logStep("decrypt over devices", decryptPkcs7(*prov, devices, message, content)) == rc::kOk)
      return finishAnswer(writer, writeOutput(writer, outType_, outParam_, content));
  }
  // Reached when the list is empty or no store's devices could decrypt.
  return finishAnswer(writer, rc::kGenericFailure);
}

}  // namespace sigvale
