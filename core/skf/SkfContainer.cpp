/*
 * Wraps one container handle of a vendor SKF library. Each operation checks the handle through
 * callable first, hands the library a local copy of its input and clears its output, so a failure
 * leaves the output empty. Variable-length results go through skfTwoCall with a lambda that
 * forwards the buffer and length. Fixed-size results are received into zeroed structs and copied
 * out only on success.
 */
#include "core/skf/SkfContainer.h"

#include <cstring>
#include <vector>

#include "core/skf/SkfNames.h"

namespace sigvale {

namespace {

// SKF_PrvKeyDecrypt's key selector: the container's exchange (encryption) pair.
constexpr ULONG kDecryptKeySpec = 1;

}  // namespace

uint32_t SkfContainer::attach(const SkfProv* prov, HCONTAINER handle) {
  // A second attach is refused so an open handle is never overwritten; detach only forgets the
  // handle.
  if (isOpen()) return rc::kSkfHandleAlreadyHeld;
  prov_ = prov;
  handle_ = handle;
  return rc::kOk;
}

uint32_t SkfContainer::detach() {
  if (!isOpen()) return rc::kSkfNotOpen;
  handle_ = nullptr;
  return rc::kOk;
}

uint32_t SkfContainer::keyType() const {
  if (!isOpen()) return 0;
  ULONG type = 0;
  // The call's return code is ignored; type stays 0 when the library does not set it.
  prov_->call<skffn::GetContainerType>(SkfFn::GetContainerType, handle_, &type);
  return type;
}

uint32_t SkfContainer::exportPublicKey(bool signSlot, BinData& blob) const {
  blob.clear();
  if (uint32_t rv = callable()) return rv;
  return skfTwoCall(
      [&](BYTE* buf, ULONG* len) {
        return prov_->call<skffn::ExportPublicKey>(SkfFn::ExportPublicKey, handle_, BOOL{signSlot}, buf, len);
      },
      blob);
}

uint32_t SkfContainer::exportCert(bool signSlot, BinData& der) const {
  der.clear();
  if (uint32_t rv = callable()) return rv;
  return skfTwoCall(
      [&](BYTE* buf, ULONG* len) {
        return prov_->call<skffn::ExportCertificate>(SkfFn::ExportCertificate, handle_, BOOL{signSlot}, buf, len);
      },
      der);
}

uint32_t SkfContainer::importCert(bool signSlot, const BinData& der) const {
  if (uint32_t rv = callable()) return rv;
  // The library gets a pointer into this copy, never into der's storage.
  std::vector<BYTE> copy(der.buf(), der.buf() + der.len());
  return prov_->call<skffn::ImportCertificate>(SkfFn::ImportCertificate, handle_, BOOL{signSlot}, copy.data(),
                                                ULONG(copy.size()));
}

uint32_t SkfContainer::genSm2KeyPair(BinData& blob) const {
  blob.clear();
  if (uint32_t rv = callable()) return rv;
  ECCPUBLICKEYBLOB pub;
  std::memset(&pub, 0, sizeof pub);
  const uint32_t rv = prov_->call<skffn::GenECCKeyPair>(SkfFn::GenECCKeyPair, handle_, softskf::SGD_SM2_1, &pub);
  if (rv == rc::kOk) blob.assign(&pub, sizeof pub);
  return rv;
}

uint32_t SkfContainer::genRsaKeyPair(uint32_t bits, BinData& blob) const {
  blob.clear();
  // The size is checked before the handle: 1024 through 2048 pass, and 3072 fails with
  // kSkfRsaKeySizeRefused even on a closed container.
  if (bits < 1024 || bits > 2048) return rc::kSkfRsaKeySizeRefused;
  if (uint32_t rv = callable()) return rv;
  RSAPUBLICKEYBLOB pub;
  std::memset(&pub, 0, sizeof pub);
  const uint32_t rv = prov_->call<skffn::GenRSAKeyPair>(SkfFn::GenRSAKeyPair, handle_, ULONG{bits}, &pub);
  if (rv == rc::kOk) blob.assign(&pub, sizeof pub);
  return rv;
}

uint32_t SkfContainer::importSm2KeyPair(const BinData& envelopedBlob) const {
  if (uint32_t rv = callable()) return rv;
  // A blob shorter than the struct is refused before the library reads the whole struct through
  // the pointer.
  if (envelopedBlob.len() < sizeof(ENVELOPEDKEYBLOB)) return rc::kSkfBlobSize;
  std::vector<BYTE> copy(envelopedBlob.buf(), envelopedBlob.buf() + envelopedBlob.len());
  return prov_->call<skffn::ImportECCKeyPair>(SkfFn::ImportECCKeyPair, handle_,
                                               reinterpret_cast<ENVELOPEDKEYBLOB*>(copy.data()));
}

uint32_t SkfContainer::sm2Sign(const BinData& digest, BinData& signatureBlob) const {
  signatureBlob.clear();
  if (uint32_t rv = callable()) return rv;
  std::vector<BYTE> in(digest.buf(), digest.buf() + digest.len());
  ECCSIGNATUREBLOB sig;
  std::memset(&sig, 0, sizeof sig);
  const uint32_t rv =
      prov_->call<skffn::ECCSignData>(SkfFn::ECCSignData, handle_, in.data(), ULONG(in.size()), &sig);
  if (rv == rc::kOk) signatureBlob.assign(&sig, sizeof sig);
  return rv;
}

uint32_t SkfContainer::rsaSign(const BinData& data, BinData& signature) const {
  signature.clear();
  if (uint32_t rv = callable()) return rv;
  std::vector<BYTE> in(data.buf(), data.buf() + data.len());
  return skfTwoCall(
      [&](BYTE* buf, ULONG* len) {
        return prov_->call<skffn::RSASignData>(SkfFn::RSASignData, handle_, in.data(), ULONG(in.size()), buf, len);
      },
      signature);
}

uint32_t SkfContainer::prvKeyDecrypt(const BinData& cipherBlob, BinData& plain) const {
  plain.clear();
  if (uint32_t rv = callable()) return rv;
  if (cipherBlob.len() < softskf::kEccCipherBlobHeader) return rc::kSkfBlobSize;
  std::vector<BYTE> blob(cipherBlob.buf(), cipherBlob.buf() + cipherBlob.len());
  // The output buffer is as large as the cipher blob, and outLen is capped at that size before
  // copying, so a larger reported length cannot read past it.
  std::vector<BYTE> out(blob.size(), 0);
  ULONG outLen = ULONG(out.size());
  const uint32_t rv = prov_->call<skffn::PrvKeyDecrypt>(SkfFn::PrvKeyDecrypt, handle_, kDecryptKeySpec,
                                                         reinterpret_cast<ECCCIPHERBLOB*>(blob.data()), out.data(),
                                                         &outLen);
  if (rv == rc::kOk) plain.assign(out.data(), std::min<ULONG>(outLen, ULONG(out.size())));
  // The local plaintext is wiped whether or not decryption succeeded.
  std::memset(out.data(), 0, out.size());
  return rv;
}

}  // namespace sigvale
