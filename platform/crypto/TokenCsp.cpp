// The token CSP engine: a provider whose registration names an SKF library ("SKFImage Path")
// keeps its containers on the tokens that library reaches. Contexts map to an SKF container
// found by name on the present devices; signatures and decryptions run inside the token,
// public-key work runs on the software engines. The PIN given with PP_*_PIN / KP_*_PIN is
// verified by the token itself.
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>

#include "sm/Sm2.h"
#include "sm/Sm4.h"
#include "platform/crypto/Blobs.h"
#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/Csp.h"
#include "platform/crypto/SkfLibrary.h"
#include "platform/crypto/SoftKeys.h"
#include "platform/text/Utf.h"

namespace sigvale::platform {
namespace {

// Smart-card and provider result codes used below, defined here by their values.
constexpr DWORD SCARD_E_NO_SMARTCARD = 0x8010000C;
constexpr DWORD SCARD_W_REMOVED_CARD = 0x80100069;
constexpr DWORD SCARD_W_CHV_BLOCKED = 0x8010006C;
constexpr DWORD NTE_NOT_SUPPORTED = 0x80090029;

// The CryptoAPI last-error value for an SKF result.
DWORD fromSkf(ULONG rv) {
  // Several SKF PIN errors collapse onto SCARD_W_WRONG_CHV. Any result not listed here becomes
  // NTE_FAIL, so callers only ever see the CryptoAPI codes named in this switch.
  switch (rv) {
    case softskf::SAR_OK: return ERROR_SUCCESS;
    case softskf::SAR_PIN_INCORRECT:
    case softskf::SAR_PIN_INVALID:
    case softskf::SAR_PIN_LEN_RANGE: return SCARD_W_WRONG_CHV;
    case softskf::SAR_PIN_LOCKED: return SCARD_W_CHV_BLOCKED;
    case softskf::SAR_USER_NOT_LOGGED_IN: return SCARD_W_CARD_NOT_AUTHENTICATED;
    case softskf::SAR_DEVICE_REMOVED: return SCARD_W_REMOVED_CARD;
    case softskf::SAR_KEYNOTFOUNTERR: return NTE_NO_KEY;
    case softskf::SAR_CERTNOTFOUNTERR: return NTE_NOT_FOUND;
    case softskf::SAR_HASHNOTEQUALERR:
    case softskf::SAR_INDATAERR: return NTE_BAD_DATA;
    case softskf::SAR_INDATALENERR: return NTE_BAD_LEN;
    case softskf::SAR_NOTSUPPORTYETERR: return NTE_NOT_SUPPORTED;
    default: return NTE_FAIL;
  }
}

// These are the algorithms genKey accepts. AT_SIGNATURE itself counts, which leaves the choice
// between RSA and SM2 to the container's type.
bool isSignatureAlg(ALG_ID alg) {
  return alg == AT_SIGNATURE || alg == CALG_RSA_SIGN || alg == CALG_SM2_SIGN || alg == CALG_SM2_OTHER1;
}

// One context: the library, and the device, application and container it stands on.
struct TokenState {
  ProviderInfo provider;
  // The library whose functions opened every handle below and must be used to release them.
  std::shared_ptr<const SkfLibrary> lib;
  std::string container;  // UTF-8; empty for a verify-only context
  bool exists = false;    // false while a new container waits for its first key
  DEVHANDLE dev = nullptr;
  HAPPLICATION app = nullptr;
  HCONTAINER con = nullptr;

  // This runs when the last session or key holding the shared state goes away, so the handles
  // outlive every TokenKey made from them.
  ~TokenState() {
    if (dev) lib->DisConnectDev(dev);  // releases the application and container as well
  }

  // Names of the present devices, which is what the first argument 1 to EnumDev asks for.
  std::vector<std::string> devices() const {
    std::vector<std::string> names;
    skfNames([&](char* b, ULONG* n) { return lib->EnumDev(1, b, n); }, names);
    return names;
  }

  // Connects and opens the named application, keeping both handles on success. On failure the
  // device is disconnected again and dev is reset to null, so the destructor does not touch it.
  bool connectApp(const std::string& device, const std::string& appName) {
    if (lib->ConnectDev(const_cast<char*>(device.c_str()), &dev)) return false;
    if (lib->OpenApplication(dev, const_cast<char*>(appName.c_str()), &app) == 0) return true;
    lib->DisConnectDev(dev);
    dev = nullptr;
    return false;
  }

  // Attaches to the first application holding the container, or (not found, or no name) to
  // the first application of the first present device.
  DWORD attach() {
    // Example: with two devices and the container in the second device's only application, the
    // first device is connected, searched and disconnected, and the second stays connected with
    // its application open and exists set.
    const std::vector<std::string> devs = devices();
    if (devs.empty()) return SCARD_E_NO_SMARTCARD;
    std::string firstDev, firstApp;
    for (const auto& d : devs) {
      DEVHANDLE h = nullptr;
      if (lib->ConnectDev(const_cast<char*>(d.c_str()), &h)) continue;
      std::vector<std::string> apps;
      skfNames([&](char* b, ULONG* n) { return lib->EnumApplication(h, b, n); }, apps);
      for (const auto& a : apps) {
        // The first application seen anywhere is remembered as the fallback for a container that
        // is not found or not named.
        if (firstDev.empty()) firstDev = d, firstApp = a;
        // With no name there is nothing to search, so the first application is recorded and this
        // device's loop ends.
        if (container.empty()) break;
        HAPPLICATION ha = nullptr;
        // An application that will not open is skipped. Applications opened here are released only
        // when their device is disconnected.
        if (lib->OpenApplication(h, const_cast<char*>(a.c_str()), &ha)) continue;
        std::vector<std::string> cs;
        skfNames([&](char* b, ULONG* n) { return lib->EnumContainer(ha, b, n); }, cs);
        if (std::find(cs.begin(), cs.end(), container) != cs.end()) {
          // The loop's handle h is kept open as the context's device instead of being
          // disconnected.
          dev = h;
          app = ha;
          exists = true;
          return ERROR_SUCCESS;
        }
      }
      lib->DisConnectDev(h);
      // Without a name, only the first device that has an application matters.
      if (container.empty() && !firstDev.empty()) break;
    }
    // The fallback reconnects, since every searched device was disconnected. exists stays false,
    // so a named container that was not found is treated as not yet created.
    if (firstDev.empty() || !connectApp(firstDev, firstApp)) return SCARD_E_NO_SMARTCARD;
    return ERROR_SUCCESS;
  }

  // Opens the container once and caches con. A container that attach did not find is created here
  // instead, after which exists is true. Every call that uses con must run this first.
  DWORD openContainer() {
    if (con) return ERROR_SUCCESS;
    // A verify-only context has no container to open.
    if (container.empty()) return NTE_BAD_KEYSET;
    char* name = const_cast<char*>(container.c_str());
    ULONG rv = exists ? lib->OpenContainer(app, name, &con) : lib->CreateContainer(app, name, &con);
    if (rv == softskf::SAR_OK) exists = true;
    return fromSkf(rv);
  }

  // The slot's public key as a software-engine key; NTE_NO_KEY when the slot is empty.
  DWORD publicKey(DWORD spec, std::unique_ptr<AsymKey>& out, ALG_ID& alg) {
    std::vector<uint8_t> blob;
    if (skfBytes([&](BYTE* b, ULONG* n) { return lib->ExportPublicKey(con, spec == AT_SIGNATURE, b, n); }, blob))
      return NTE_NO_KEY;
    // The exported blob's size tells the key kind: an ECC public-key blob means SM2, an RSA one
    // means RSA, and any other size is refused.
    if (blob.size() == sizeof(ECCPUBLICKEYBLOB)) {
      alg = spec == AT_SIGNATURE ? CALG_SM2_SIGN : CALG_SM2_KEYX;
      uint8_t xy[64];
      // Skips the 4-byte BitLen and the 32 leading bytes of each 64-byte coordinate field, so X
      // starts at 4 + 32 = 36 and Y at 4 + 64 + 32 = 100.
      std::memcpy(xy, blob.data() + 36, 32);
      std::memcpy(xy + 32, blob.data() + 100, 32);
      return keyFromBlob(EngineKind::Sm2, sm2PublicBlob(alg, xy), out);
    }
    if (blob.size() != sizeof(RSAPUBLICKEYBLOB)) return NTE_BAD_KEY;
    alg = spec == AT_SIGNATURE ? CALG_RSA_SIGN : CALG_RSA_KEYX;
    RSAPUBLICKEYBLOB b;
    std::memcpy(&b, blob.data(), sizeof b);
    // Only whole-byte lengths from 8 to 2048 bits pass. The modulus is right-aligned in its field,
    // so a 1024-bit key is read from the field's last 128 bytes.
    if (b.BitLen == 0 || b.BitLen > 2048 || b.BitLen % 8) return NTE_BAD_KEY;
    RsaPtr rsa(RSA_new());
    BIGNUM* n = BN_bin2bn(b.Modulus + sizeof b.Modulus - b.BitLen / 8, static_cast<int>(b.BitLen / 8), nullptr);
    // The exponent field is read whole; its leading zero bytes do not change the number.
    BIGNUM* e = BN_bin2bn(b.PublicExponent, sizeof b.PublicExponent, nullptr);
    // RSA_set0_key takes ownership of n and e only on success, so both are freed here on any
    // failure.
    if (!rsa || !n || !e || RSA_set0_key(rsa.get(), n, e, nullptr) != 1) {
      BN_free(n);
      BN_free(e);
      return NTE_BAD_KEY;
    }
    // The public key goes through a platform public-key blob, the same path importKey uses for
    // imported keys.
    return keyFromBlob(EngineKind::Rsa, rsaPublicBlob(alg, rsa.get()), out);
  }
};

// A key pair that lives in a token container. Private operations go through the SKF library on the
// shared container handle; verification, encryption and export use pub_, the software copy of the
// token's public key.
class TokenKey final : public ICspKey {
 public:
  TokenKey(std::shared_ptr<TokenState> state, std::unique_ptr<AsymKey> pub, DWORD spec)
      : state_(std::move(state)), pub_(std::move(pub)), spec_(spec) {}

  ALG_ID algId() const override { return pub_->algId(); }
  DWORD bits() const override { return pub_->bits(); }
  DWORD keySpec() const override { return spec_; }

  // Tokens sign with the signature pair only.
  DWORD signHash(ALG_ID hashAlg, const std::vector<uint8_t>& digest, std::vector<uint8_t>& sig) override {
    if (spec_ != AT_SIGNATURE) return NTE_BAD_KEY;
    const SkfLibrary& lib = *state_->lib;
    if (isSm2Alg(algId())) {
      // SM2 signs a 32-byte digest directly, and any other size is refused before the token is
      // called.
      if (digest.size() != 32) return NTE_BAD_HASH;
      ECCSIGNATUREBLOB blob{};
      if (ULONG rv = lib.ECCSignData(state_->con, const_cast<BYTE*>(digest.data()), 32, &blob)) return fromSkf(rv);
      // r and s are right-aligned in 64-byte fields, and their low 32 bytes make up the 64-byte r
      // || s.
      sig.assign(blob.r + 32, blob.r + 64);
      sig.insert(sig.end(), blob.s + 32, blob.s + 64);
      return ERROR_SUCCESS;
    }
    // For RSA the token receives the DigestInfo prefix followed by the digest. An unknown hash
    // algorithm, or a digest whose size differs from hashLength, gives NTE_BAD_ALGID.
    std::vector<uint8_t> info = digestInfoPrefix(hashAlg);
    if (info.empty() || digest.size() != hashLength(hashAlg)) return NTE_BAD_ALGID;
    info.insert(info.end(), digest.begin(), digest.end());
    ULONG rv = skfBytes(
        [&](BYTE* b, ULONG* n) { return lib.RSASignData(state_->con, info.data(), static_cast<ULONG>(info.size()), b, n); },
        sig);
    if (rv) return fromSkf(rv);
    std::reverse(sig.begin(), sig.end());  // the platform's byte order
    return ERROR_SUCCESS;
  }

  DWORD verifyHash(ALG_ID hashAlg, const std::vector<uint8_t>& digest, const std::vector<uint8_t>& sig) override {
    return pub_->verifyHash(hashAlg, digest, sig);
  }

  DWORD decrypt(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) override {
    const SkfLibrary& lib = *state_->lib;
    // out starts at the input's size as the buffer bound. The token writes the real length to
    // outLen, and the vector is cut to that length afterwards.
    out.assign(in.size(), 0);
    ULONG outLen = static_cast<ULONG>(out.size());
    ULONG rv;
    if (isSm2Alg(algId())) {
      // X || Y || C3 || C2 into the cipher blob, values right-aligned in their 64-byte fields.
      if (in.size() <= 96) return NTE_BAD_DATA;
      // The fixed part is filled in a whole structure: the cipher bytes run past its end.
      ECCCIPHERBLOB head{};
      std::memcpy(head.XCoordinate + 32, in.data(), 32);
      std::memcpy(head.YCoordinate + 32, in.data() + 32, 32);
      std::memcpy(head.HASH, in.data() + 64, 32);
      head.CipherLen = static_cast<ULONG>(in.size() - 96);
      // The blob is the fixed header followed by exactly CipherLen bytes of C2.
      std::vector<uint8_t> blob(softskf::kEccCipherBlobHeader + in.size() - 96, 0);
      std::memcpy(blob.data(), &head, softskf::kEccCipherBlobHeader);
      std::memcpy(blob.data() + softskf::kEccCipherBlobHeader, in.data() + 96, in.size() - 96);
      auto* c = reinterpret_cast<ECCCIPHERBLOB*>(blob.data());
      // The slot is passed as its SKF key-spec value, matching this key's own spec.
      ULONG which = spec_ == AT_SIGNATURE ? softskf::kKeySpecSignature : softskf::kKeySpecExchange;
      rv = lib.PrvKeyDecrypt(state_->con, which, c, out.data(), &outLen);
    } else {
      // RSADecrypt may be absent from the loaded library; without it, RSA decryption reports
      // NTE_NOT_SUPPORTED.
      if (!lib.RSADecrypt) return NTE_NOT_SUPPORTED;
      // The platform's ciphertext is little-endian, so the token receives it reversed into
      // big-endian.
      std::vector<uint8_t> be(in.rbegin(), in.rend());
      rv = lib.RSADecrypt(state_->con, be.data(), static_cast<ULONG>(be.size()), out.data(), &outLen);
    }
    if (rv) {
      // On failure out is emptied, so no partial plaintext is returned.
      out.clear();
      return fromSkf(rv);
    }
    out.resize(outLen);
    return ERROR_SUCCESS;
  }

  DWORD encrypt(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) override { return pub_->encrypt(in, out); }
  DWORD exportPublic(std::vector<uint8_t>& blob) override {
    blob = pub_->publicBlob();
    return ERROR_SUCCESS;
  }
  DWORD exportPrivate(std::vector<uint8_t>&) override { return NTE_BAD_KEY_STATE; }  // token keys stay inside

  DWORD setCertificate(const std::vector<uint8_t>& der) override {
    if (der.empty()) return NTE_BAD_DATA;
    // The certificate goes into the slot of this key; the flag is true for the signature pair.
    return fromSkf(state_->lib->ImportCertificate(state_->con, spec_ == AT_SIGNATURE, const_cast<BYTE*>(der.data()),
                                                  static_cast<ULONG>(der.size())));
  }
  DWORD getCertificate(std::vector<uint8_t>& der) override {
    ULONG rv = skfBytes(
        [&](BYTE* b, ULONG* n) { return state_->lib->ExportCertificate(state_->con, spec_ == AT_SIGNATURE, b, n); }, der);
    // Any export failure, not only a missing certificate, reads as NTE_NOT_FOUND.
    return rv ? NTE_NOT_FOUND : ERROR_SUCCESS;
  }

 private:
  // Shared with the session, this keeps the library and the container handle open while the key is
  // in use.
  std::shared_ptr<TokenState> state_;
  std::unique_ptr<AsymKey> pub_;
  DWORD spec_;
};

// A public key imported into a context: kept nowhere, used on the software engines.
class LooseKey final : public ICspKey {
 public:
  explicit LooseKey(std::unique_ptr<AsymKey> key) : key_(std::move(key)) {}
  ALG_ID algId() const override { return key_->algId(); }
  DWORD bits() const override { return key_->bits(); }
  // The key is bound to no slot, so its spec is 0; signing, decryption and certificates are
  // refused.
  DWORD keySpec() const override { return 0; }
  DWORD signHash(ALG_ID, const std::vector<uint8_t>&, std::vector<uint8_t>&) override { return NTE_BAD_KEY; }
  DWORD verifyHash(ALG_ID h, const std::vector<uint8_t>& d, const std::vector<uint8_t>& s) override {
    return key_->verifyHash(h, d, s);
  }
  DWORD decrypt(const std::vector<uint8_t>&, std::vector<uint8_t>&) override { return NTE_BAD_KEY; }
  DWORD encrypt(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) override { return key_->encrypt(in, out); }
  DWORD exportPublic(std::vector<uint8_t>& blob) override {
    blob = key_->publicBlob();
    return ERROR_SUCCESS;
  }
  DWORD exportPrivate(std::vector<uint8_t>&) override { return NTE_BAD_KEY_STATE; }
  DWORD setCertificate(const std::vector<uint8_t>&) override { return NTE_BAD_KEY; }
  DWORD getCertificate(std::vector<uint8_t>&) override { return NTE_NOT_FOUND; }

 private:
  std::unique_ptr<AsymKey> key_;
};

// An SM2 private key enters a token only enveloped: SM4-ECB under a fresh key, that key
// SM2-encrypted to the container's signature key.
DWORD envelopeSm2(const uint8_t xy[64], const uint8_t d[32], const uint8_t signXY[64], std::vector<uint8_t>& out) {
  namespace sm = sigvale::sm;
  uint8_t symm[16];
  // A fresh 16-byte SM4 key. It is wiped after the wrap attempt, whether or not the wrap
  // succeeded.
  if (RAND_bytes(symm, sizeof symm) != 1) return NTE_FAIL;
  sm::Sm4Key schedule;
  sm::sm4SetEncryptKey(schedule, symm);
  uint8_t encrypted[32];
  // The 32-byte private scalar is two SM4 blocks, hence the count of 2.
  sm::sm4Ecb(schedule, d, encrypted, 2);
  // The key schedule is derived from symm, so it is zeroed as soon as encryption is done.
  std::memset(&schedule, 0, sizeof schedule);
  sm::Sm2PubKey signKey;
  std::vector<uint8_t> wrapped;
  // The wrapped key must be 96 + 16 bytes. The copies below read it as X || Y || C3 followed by a
  // 16-byte C2.
  bool ok = signKey.load(signXY) && signKey.encrypt(symm, sizeof symm, wrapped) && wrapped.size() == 96 + 16;
  OPENSSL_cleanse(symm, sizeof symm);
  if (!ok) return NTE_FAIL;
  // The buffer is the header plus 16 more bytes, because the wrapped key's Cipher bytes run past
  // the fixed structure.
  out.assign(softskf::kEnvelopedKeyBlobHeader + 16, 0);
  auto* e = reinterpret_cast<ENVELOPEDKEYBLOB*>(out.data());
  e->Version = 1;
  e->ulSymmAlgID = softskf::SGD_SMS4_ECB;
  e->ulBits = 256;
  // Each value fills the low 32 bytes of its 64-byte field, as in decrypt.
  std::memcpy(e->cbEncryptedPriKey + 32, encrypted, 32);
  e->PubKey.BitLen = 256;
  std::memcpy(e->PubKey.XCoordinate + 32, xy, 32);
  std::memcpy(e->PubKey.YCoordinate + 32, xy + 32, 32);
  std::memcpy(e->ECCCipherBlob.XCoordinate + 32, wrapped.data(), 32);
  std::memcpy(e->ECCCipherBlob.YCoordinate + 32, wrapped.data() + 32, 32);
  std::memcpy(e->ECCCipherBlob.HASH, wrapped.data() + 64, 32);
  e->ECCCipherBlob.CipherLen = 16;
  std::memcpy(e->ECCCipherBlob.Cipher, wrapped.data() + 96, 16);
  return ERROR_SUCCESS;
}

class TokenSession final : public ICspSession {
 public:
  explicit TokenSession(std::shared_ptr<TokenState> state) : state_(std::move(state)) {}

  const ProviderInfo& provider() const override { return state_->provider; }
  std::u16string container() const override { return text::toU16(state_->container); }

  DWORD getUserKey(DWORD keySpec, std::shared_ptr<ICspKey>& out) override {
    if (keySpec != AT_SIGNATURE && keySpec != AT_KEYEXCHANGE) return NTE_BAD_KEY;
    // A new container has no key yet, and a verify-only context has no container, so both report
    // NTE_NO_KEY without touching the token.
    if (state_->container.empty() || !state_->exists) return NTE_NO_KEY;
    if (DWORD r = state_->openContainer()) return r;
    // The key object is built from the slot's exported public key, so an empty slot gives
    // NTE_NO_KEY.
    return wrap(keySpec, out);
  }

  DWORD genKey(ALG_ID alg, DWORD flags, std::shared_ptr<ICspKey>& out) override {
    if (state_->container.empty()) return NTE_PERM;  // no key lives outside a token container
    if (!isSignatureAlg(alg)) return NTE_BAD_ALGID;   // exchange pairs enter tokens enveloped
    if (DWORD r = state_->openContainer()) return r;
    const SkfLibrary& lib = *state_->lib;
    ULONG type = 0;
    // If this query fails, type stays 0 and AT_SIGNATURE takes the SM2 branch.
    lib.GetContainerType(state_->con, &type);
    bool rsa = alg == CALG_RSA_SIGN || (alg == AT_SIGNATURE && type == softskf::kContainerRsa);
    ULONG rv;
    if (rsa) {
      // The key size comes from the upper 16 bits of flags: 0x04000000 asks for 1024 bits, and no
      // size gives 2048.
      DWORD bits = flags >> 16 ? flags >> 16 : 2048;
      RSAPUBLICKEYBLOB blob{};
      // The returned public blob is discarded; wrap exports the new key from the container again.
      rv = lib.GenRSAKeyPair(state_->con, bits, &blob);
    } else {
      ECCPUBLICKEYBLOB blob{};
      rv = lib.GenECCKeyPair(state_->con, softskf::SGD_SM2_1, &blob);
    }
    if (rv) return fromSkf(rv);
    return wrap(AT_SIGNATURE, out);
  }

  DWORD importKey(const std::vector<uint8_t>& blob, DWORD, std::shared_ptr<ICspKey>& out) override {
    uint8_t type = 0;
    uint32_t alg = 0;
    if (!readBlobHeader(blob.data(), blob.size(), type, alg)) return NTE_BAD_DATA;
    // Any algorithm that is not SM2 is treated as RSA, and keyFromBlob then rejects blobs of the
    // wrong kind.
    EngineKind engine = isSm2Alg(alg) ? EngineKind::Sm2 : EngineKind::Rsa;
    if (type == PUBLICKEYBLOB) {
      std::unique_ptr<AsymKey> key;
      if (DWORD r = keyFromBlob(engine, blob, key)) return r;
      out = std::make_shared<LooseKey>(std::move(key));
      return ERROR_SUCCESS;
    }
    // An SM2 exchange pair for the container's signature key.
    if (type != PRIVATEKEYBLOB || engine != EngineKind::Sm2 || blob.size() != kSm2PrivateBlobLen) return NTE_BAD_TYPE;
    if (state_->container.empty() || !state_->exists) return NTE_NO_KEY;
    if (DWORD r = state_->openContainer()) return r;
    std::unique_ptr<AsymKey> signPub;
    ALG_ID signAlg = 0;
    // The envelope is addressed to the container's signature key, so an empty or RSA signature
    // slot ends the import.
    if (DWORD r = state_->publicKey(AT_SIGNATURE, signPub, signAlg)) return r;
    if (!isSm2Alg(signAlg)) return NTE_BAD_KEY;
    std::vector<uint8_t> signBlob = signPub->publicBlob();
    std::vector<uint8_t> envelope;
    // The private blob's X || Y and d are read at the kSm2Priv offsets. The signature key's X || Y
    // is taken from byte 16 of its public blob.
    DWORD r = envelopeSm2(blob.data() + kSm2PrivX, blob.data() + kSm2PrivD, signBlob.data() + 16, envelope);
    if (r) return r;
    if (ULONG rv = state_->lib->ImportECCKeyPair(state_->con, reinterpret_cast<ENVELOPEDKEYBLOB*>(envelope.data())))
      return fromSkf(rv);
    // The imported pair lands in the exchange slot and is read back the same way as a generated
    // key.
    return wrap(AT_KEYEXCHANGE, out);
  }

  DWORD verifyPin(const std::string& pin) override {
    ULONG retry = 0;
    // The retry count the token returns is dropped. A wrong PIN reads as SCARD_W_WRONG_CHV and a
    // locked one as SCARD_W_CHV_BLOCKED.
    return fromSkf(state_->lib->VerifyPIN(state_->app, softskf::USER_TYPE, const_cast<char*>(pin.c_str()), &retry));
  }

  // Lists every container of the attached application, not only the one this context names.
  DWORD containerNames(std::vector<std::u16string>& out) override {
    out.clear();
    std::vector<std::string> names;
    if (ULONG rv = skfNames([&](char* b, ULONG* n) { return state_->lib->EnumContainer(state_->app, b, n); }, names))
      return fromSkf(rv);
    for (const auto& n : names) out.push_back(text::toU16(n));
    return ERROR_SUCCESS;
  }

 private:
  // Every ICspKey this session hands out is made here, so each one shares state_ and carries a
  // software key built from the token's export.
  DWORD wrap(DWORD spec, std::shared_ptr<ICspKey>& out) {
    std::unique_ptr<AsymKey> pub;
    ALG_ID alg = 0;
    if (DWORD r = state_->publicKey(spec, pub, alg)) return r;
    out = std::make_shared<TokenKey>(state_, std::move(pub), spec);
    return ERROR_SUCCESS;
  }

  std::shared_ptr<TokenState> state_;
};

}  // namespace

// Worked cases: CRYPT_NEWKEYSET with an unknown name attaches to the first application and returns
// a session whose container is created at its first genKey. The same name without the flag gives
// NTE_BAD_KEYSET. CRYPT_DELETEKEYSET deletes the container and returns no session.
DWORD acquireTokenCsp(const ProviderInfo& provider, const char16_t* container, DWORD flags,
                      std::unique_ptr<ICspSession>& out) {
  auto state = std::make_shared<TokenState>();
  state->provider = provider;
  state->lib = loadSkfLibrary(text::toU8(provider.skfImagePath));
  // The library comes from the provider's registered SKF image path; if none loads, the result is
  // NTE_PROVIDER_DLL_FAIL.
  if (!state->lib) return NTE_PROVIDER_DLL_FAIL;
  const bool verifyOnly = (flags & CRYPT_VERIFYCONTEXT) != 0;
  if (verifyOnly && (flags & (CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET))) return NTE_BAD_FLAGS;
  // A verify-only context ignores any container name, so attach stops at the first application.
  if (!verifyOnly && container && *container) state->container = text::toU8(container);
  if (DWORD r = state->attach()) return r;
  // With no name, the application's first container is taken, so CRYPT_DELETEKEYSET without a name
  // deletes that one. An application with no containers gives NTE_BAD_KEYSET.
  if (!verifyOnly && state->container.empty()) {
    // The default container: the application's first one.
    std::vector<std::string> names;
    skfNames([&](char* b, ULONG* n) { return state->lib->EnumContainer(state->app, b, n); }, names);
    if (names.empty()) return NTE_BAD_KEYSET;
    state->container = names.front();
    state->exists = true;
  }
  if (flags & CRYPT_DELETEKEYSET) {
    if (!state->exists) return NTE_BAD_KEYSET;
    return fromSkf(state->lib->DeleteContainer(state->app, const_cast<char*>(state->container.c_str())));
  }
  if (flags & CRYPT_NEWKEYSET) {
    if (state->exists) return NTE_EXISTS;
  } else if (!verifyOnly && !state->exists) {
    return NTE_BAD_KEYSET;
  }
  out = std::make_unique<TokenSession>(std::move(state));
  return ERROR_SUCCESS;
}

}  // namespace sigvale::platform
