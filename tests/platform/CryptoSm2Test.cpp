// The SM2 engine against OpenSSL's SM2, and the envelope import of encryption key pairs.
#include <openssl/rand.h>

#include "sm/Sm2.h"
#include "platform/crypto/Providers.h"
#include "platform/registry/CaseFold.h"
#include "platform/text/Utf.h"
#include "tests/platform/CryptoHelpers.h"

namespace sigvale::test {
namespace {

// An SM2 PUBLICKEYBLOB is 80 bytes: a 16-byte header, then the 64-byte X || Y at bytes 16 to 79.
Bytes xyOfBlob(const Bytes& blob) { return Bytes(blob.begin() + 16, blob.begin() + 80); }

// Returns Z, the 32-byte SM2 user value for the default identifier over this point. It uses EXPECT
// because the function returns a value.
Bytes zOf(const Bytes& xy) {
  sm::Sm2PubKey pub;
  EXPECT_TRUE(pub.load(xy.data()));
  Bytes z(32);
  EXPECT_TRUE(pub.defaultUserValue(z.data()));
  return z;
}

// Takes a by value and appends b, giving a || b.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(CryptoTest, Sm2SignaturesVerifyWithOpenSsl) {
  Prov p;
  ASSERT_TRUE(p.acquire(u"sm2-sign", kSm2Prov, CRYPT_NEWKEYSET));
  Key k;
  ASSERT_TRUE(CryptGenKey(p.h, CALG_SM2_SIGN, 256u << 16, &k.h));
  const Bytes blob = exportBlob(k.h, PUBLICKEYBLOB);
  ASSERT_EQ(blob.size(), 80u);
  EXPECT_EQ(getLe32ForTest(blob.data() + 4), CALG_SM2_SIGN);
  const Bytes xy = xyOfBlob(blob);
  auto pub = sm2PublicFromXY(xy);
  const Bytes msg = bytesOf("SM2 over Z and the message");
  // The caller hashes Z || message with the provider's SM3 hash object.
  const Bytes sig = signData(p.h, CALG_SM3, concat(zOf(xy), msg), AT_SIGNATURE);
  ASSERT_EQ(sig.size(), 64u);
  // OpenSSL hashes Z itself, so the same signature verifies against msg alone.
  EXPECT_TRUE(sm2Verify(pub.get(), msg, sig));
  EXPECT_FALSE(sm2Verify(pub.get(), bytesOf("other message"), sig));
  DWORD alg = 0, cb = 4;
  ASSERT_TRUE(CryptGetKeyParam(k.h, KP_ALGID, reinterpret_cast<BYTE*>(&alg), &cb, 0));
  EXPECT_EQ(alg, CALG_SM2_SIGN);
  // A 20-byte digest is no SM2 input.
  EXPECT_TRUE(signData(p.h, CALG_SHA1, msg, AT_SIGNATURE).empty());
  // An RSA algorithm is refused by the SM2 provider.
  EXPECT_FALSE(CryptGenKey(p.h, CALG_RSA_SIGN, 0, &k.h));
  EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
}

// Keys sealed before the public point was kept with d: still open, sign with the same key, and
// are sealed again in the current form on first use; no form leaves d in a file in the clear.
TEST_F(CryptoTest, Sm2KeySealedAsScalarAloneStillOpens) {
  // Registry key where the container's sealed records live.
  const std::u16string path = u"Software\\Sigvale\\Crypto\\Containers\\" + std::u16string(kSm2Prov) + u"\\Legacy";
  Bytes xy, d, current;
  {
    Prov p;
    ASSERT_TRUE(p.acquire(u"Legacy", kSm2Prov, CRYPT_NEWKEYSET));
    Key k;
    ASSERT_TRUE(CryptGenKey(p.h, CALG_SM2_SIGN, CRYPT_EXPORTABLE, &k.h));
    const Bytes priv = exportBlob(k.h, PRIVATEKEYBLOB);
    // 120 bytes is a 16-byte header, the 64-byte point, an 8-byte private header and the 32-byte
    // d, which starts at offset 88.
    ASSERT_EQ(priv.size(), 120u);
    xy = xyOfBlob(exportBlob(k.h, PUBLICKEYBLOB));
    d.assign(priv.begin() + 88, priv.end());
    RegKey r;
    ASSERT_EQ(r.open(HKEY_CURRENT_USER, path), ERROR_SUCCESS);
    ASSERT_EQ(r.getBinary(u"Key2", current), ERROR_SUCCESS);
  }
  // The record as it was written before: algorithm, flags, bits, then d alone sealed.
  const std::string context = text::toU8(foldCase(kSm2Prov)) + "\n" + text::toU8(foldCase(u"Legacy")) + "\n2\n" +
                              std::to_string(CALG_SM2_SIGN);
  Bytes sealed;
  ASSERT_EQ(sealSecret(d, context, sealed), ERROR_SUCCESS);
  // Keeps the first 12 bytes of the current record and appends only the sealed d, so the legacy
  // record is shorter.
  Bytes legacy(current.begin(), current.begin() + 12);
  legacy.insert(legacy.end(), sealed.begin(), sealed.end());
  ASSERT_LT(legacy.size(), current.size());
  {
    RegKey w;
    ASSERT_EQ(w.open(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(w.setBinary(u"Key2", legacy.data(), legacy.size()), ERROR_SUCCESS);
  }
  registryCloseDatabases();
  Prov p;
  // Reopening after the databases are closed forces the provider to read the legacy record.
  ASSERT_TRUE(p.acquire(u"Legacy", kSm2Prov, 0));
  const Bytes msg = bytesOf("signed by the legacy record");
  EXPECT_TRUE(sm2Verify(sm2PublicFromXY(xy).get(), msg, signData(p.h, CALG_SM3, concat(zOf(xy), msg), AT_SIGNATURE)));
  Key k;
  ASSERT_TRUE(CryptGetUserKey(p.h, AT_SIGNATURE, &k.h));
  EXPECT_EQ(xyOfBlob(exportBlob(k.h, PUBLICKEYBLOB)), xy);
  const Bytes priv = exportBlob(k.h, PRIVATEKEYBLOB);
  ASSERT_EQ(priv.size(), 120u);
  EXPECT_EQ(Bytes(priv.begin() + 88, priv.end()), d);
  RegKey r;
  Bytes now;
  ASSERT_EQ(r.open(HKEY_CURRENT_USER, path), ERROR_SUCCESS);
  ASSERT_EQ(r.getBinary(u"Key2", now), ERROR_SUCCESS);
  // After first use the record is back to the current size and differs from the legacy bytes, so
  // it was resealed.
  EXPECT_EQ(now.size(), current.size());
  EXPECT_NE(now, legacy);
  EXPECT_TRUE(filesContaining(profile.root(), d, "master.key").empty());
  // A new context reads the resealed record and still signs with the same key.
  Prov again;
  ASSERT_TRUE(again.acquire(u"Legacy", kSm2Prov, 0));
  EXPECT_TRUE(sm2Verify(sm2PublicFromXY(xy).get(), msg, signData(again.h, CALG_SM3, concat(zOf(xy), msg), AT_SIGNATURE)));
}

// Two contexts share one container. After a replaces the signature key, b must sign with the new
// key without being reopened.
TEST_F(CryptoTest, ContextSeesAKeyReplacedByAnotherContext) {
  Prov a, b;
  ASSERT_TRUE(a.acquire(u"shared", kSm2Prov, CRYPT_NEWKEYSET));
  ASSERT_TRUE(b.acquire(u"shared", kSm2Prov, 0));
  Key first, second;
  ASSERT_TRUE(CryptGenKey(a.h, CALG_SM2_SIGN, 0, &first.h));
  const Bytes msg = bytesOf("which key signs");
  const Bytes xy1 = xyOfBlob(exportBlob(first.h, PUBLICKEYBLOB));
  EXPECT_TRUE(sm2Verify(sm2PublicFromXY(xy1).get(), msg, signData(b.h, CALG_SM3, concat(zOf(xy1), msg), AT_SIGNATURE)));
  ASSERT_TRUE(CryptGenKey(a.h, CALG_SM2_SIGN, 0, &second.h));  // replaces the signature key
  const Bytes xy2 = xyOfBlob(exportBlob(second.h, PUBLICKEYBLOB));
  ASSERT_NE(xy1, xy2);
  EXPECT_TRUE(sm2Verify(sm2PublicFromXY(xy2).get(), msg, signData(b.h, CALG_SM3, concat(zOf(xy2), msg), AT_SIGNATURE)));
}

TEST_F(CryptoTest, Sm2DecryptsWhatOpenSslEncrypted) {
  Prov p;
  ASSERT_TRUE(p.acquire(u"sm2-x", kSm2Prov, CRYPT_NEWKEYSET));
  Key k;
  ASSERT_TRUE(CryptGenKey(p.h, CALG_SM2_KEYX, 0, &k.h));
  auto pub = sm2PublicFromXY(xyOfBlob(exportBlob(k.h, PUBLICKEYBLOB)));
  const Bytes plain = bytesOf("a secret for the exchange key");
  // sm2Encrypt already gives X || Y || C3 || C2, which CryptDecrypt takes without reversal.
  Bytes cipher = sm2Encrypt(pub.get(), plain);
  DWORD n = static_cast<DWORD>(cipher.size());
  ASSERT_TRUE(CryptDecrypt(k.h, 0, TRUE, 0, cipher.data(), &n));
  EXPECT_EQ(Bytes(cipher.begin(), cipher.begin() + n), plain);
  cipher = sm2Encrypt(pub.get(), plain);
  // Offset 70 lies within C3, which spans bytes 64 to 95 after the 64-byte point.
  cipher[70] ^= 1;  // C3 no longer matches
  n = static_cast<DWORD>(cipher.size());
  EXPECT_FALSE(CryptDecrypt(k.h, 0, TRUE, 0, cipher.data(), &n));
  EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
}

// Setting SignatureFaults to 2 on the vendor entry makes the next two signatures fail
// verification. The counter is written back and reads 0 afterwards.
TEST_F(CryptoTest, VendorProviderCanBeToldToDamageSignatures) {
  for (const auto& prov : namedVendorProviders()) {
    if (prov.engine != EngineKind::Token) {
      ASSERT_EQ(registerProvider(prov), ERROR_SUCCESS);
    }
  }
  const char16_t* tessaline = u"Tessaline Cryptographic Service Provider v1.0.0";
  RegKey reg;
  ASSERT_EQ(reg.open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\" + std::u16string(tessaline),
                     KEY_ALL_ACCESS),
            ERROR_SUCCESS);
  ASSERT_EQ(reg.setDword(u"SignatureFaults", 2), ERROR_SUCCESS);
  Prov p;
  ASSERT_TRUE(p.acquire(u"flaky", tessaline, CRYPT_NEWKEYSET));
  Key k;
  ASSERT_TRUE(CryptGenKey(p.h, CALG_SM2_SIGN, 0, &k.h));
  const Bytes xy = xyOfBlob(exportBlob(k.h, PUBLICKEYBLOB));
  auto pub = sm2PublicFromXY(xy);
  const Bytes msg = bytesOf("retry until it verifies");
  const Bytes zm = concat(zOf(xy), msg);
  // Two damaged signatures, then good ones.
  EXPECT_FALSE(sm2Verify(pub.get(), msg, signData(p.h, CALG_SM3, zm, AT_SIGNATURE)));
  EXPECT_FALSE(sm2Verify(pub.get(), msg, signData(p.h, CALG_SM3, zm, AT_SIGNATURE)));
  EXPECT_TRUE(sm2Verify(pub.get(), msg, signData(p.h, CALG_SM3, zm, AT_SIGNATURE)));
  // Seeded with 9 so that reading 0 proves the value was written back.
  DWORD left = 9;
  EXPECT_EQ(reg.getDword(u"SignatureFaults", left), ERROR_SUCCESS);
  EXPECT_EQ(left, 0u);
}

// An authority's envelope: a fresh encryption key pair whose private part is enciphered in ECB
// under a random session key, the session key enciphered to the user's signature key.
struct EnvelopeCase {
  // The provider under test, its signature algorithm, the session cipher's CryptoAPI id, and the
  // OpenSSL ECB name for that cipher.
  const char16_t* provider;
  ALG_ID signAlg;
  ALG_ID sessionAlg;
  const char* ecb;
};

// Parameterised over the four pairings of an SM2 or RSA signature key with an SM4 or AES-128
// session key.
class EnvelopeTest : public CryptoTest, public ::testing::WithParamInterface<EnvelopeCase> {};

TEST_P(EnvelopeTest, ImportsEncryptionKeyUnwrappedByTheSignatureKey) {
  const EnvelopeCase c = GetParam();
  const bool sm2 = c.signAlg == CALG_SM2_SIGN;
  Prov p;
  ASSERT_TRUE(p.acquire(u"dual", c.provider, CRYPT_NEWKEYSET));
  Key signKey;
  ASSERT_TRUE(CryptGenKey(p.h, c.signAlg, 0, &signKey.h));

  Bytes session(16);
  // A random 16-byte session key, the key size of both SM4 and AES-128.
  RAND_bytes(session.data(), 16);
  // Session key enciphered to the signature key (CryptEncrypt gives the provider's byte order).
  Bytes wrapped(256);
  std::copy(session.begin(), session.end(), wrapped.begin());
  DWORD n = 16;
  // Encrypts in place: n goes in as 16 and comes back as the ciphertext length, within the
  // 256-byte buffer.
  ASSERT_TRUE(CryptEncrypt(signKey.h, 0, TRUE, 0, wrapped.data(), &n, static_cast<DWORD>(wrapped.size())));
  wrapped.resize(n);
  // SIMPLEBLOB: type, version 2 and two reserved bytes, then the session algorithm and the
  // wrapping algorithm as little-endian 32-bit values, followed by the wrapped key.
  Bytes simple{SIMPLEBLOB, 2, 0, 0};
  for (uint32_t v : {c.sessionAlg, sm2 ? CALG_SM2_KEYX : CALG_RSA_KEYX}) {
    for (int i = 0; i < 4; ++i) simple.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  simple.insert(simple.end(), wrapped.begin(), wrapped.end());

  Bytes envelope, encPublicXY;
  PkeyPtr encRsa(nullptr, EVP_PKEY_free);
  if (sm2) {
    sm::Sm2PriKey enc;
    ASSERT_TRUE(enc.generate());
    Bytes d(32);
    ASSERT_TRUE(enc.exportPrivate(d.data()));
    encPublicXY.assign(enc.pub().xy(), enc.pub().xy() + 64);
    // The SM2 envelope has the same 120-byte layout as a plain SM2 private blob, except that d is
    // enciphered.
    envelope = {PRIVATEKEYBLOB, 2, 0, 0, 0x01, 0xB4, 0, 0, 0x01, 0xB4, 0, 0, 0, 1, 0, 0};
    envelope.insert(envelope.end(), encPublicXY.begin(), encPublicXY.end());
    envelope.insert(envelope.end(), {0x01, 0xB4, 0, 0, 0, 1, 0, 0});
    // d is 32 bytes, two whole blocks, so ECB without padding needs no resize.
    const Bytes encD = ecbEncrypt(c.ecb, session, d);
    envelope.insert(envelope.end(), encD.begin(), encD.end());
    ASSERT_EQ(envelope.size(), 120u);
  } else {
    encRsa = rsaGenerate(1024);
    Bytes der = rsaPrivateDer(encRsa.get());
    der.resize((der.size() + 15) / 16 * 16, 0);  // whole blocks, no padding scheme
    // The RSA envelope is an 8-byte header followed by the enciphered DER.
    envelope = {PRIVATEKEYBLOB, 2, 0, 0, 0x00, 0xA4, 0, 0};
    const Bytes encDer = ecbEncrypt(c.ecb, session, der);
    envelope.insert(envelope.end(), encDer.begin(), encDer.end());
  }

  Key sessionKey, encKey;
  // Importing under signKey unwraps the session key with the private half that undoes the
  // CryptEncrypt above.
  ASSERT_TRUE(CryptImportKey(p.h, simple.data(), static_cast<DWORD>(simple.size()), signKey.h, CRYPT_EXPORTABLE,
                             &sessionKey.h));
  DWORD alg = 0, cb = 4;
  ASSERT_TRUE(CryptGetKeyParam(sessionKey.h, KP_ALGID, reinterpret_cast<BYTE*>(&alg), &cb, 0));
  EXPECT_EQ(alg, c.sessionAlg);
  // Importing under the session key deciphers the envelope and stores the pair as the container's
  // exchange key.
  ASSERT_TRUE(CryptImportKey(p.h, envelope.data(), static_cast<DWORD>(envelope.size()), sessionKey.h, 0, &encKey.h));

  // The container now has an exchange key: the authority's key pair.
  Key exch;
  ASSERT_TRUE(CryptGetUserKey(p.h, AT_KEYEXCHANGE, &exch.h));
  const Bytes exported = exportBlob(exch.h, PUBLICKEYBLOB);
  const Bytes secret = bytesOf("for the encryption key");
  Bytes cipher;
  if (sm2) {
    EXPECT_EQ(xyOfBlob(exported), encPublicXY);
    cipher = sm2Encrypt(sm2PublicFromXY(encPublicXY).get(), secret);
  } else {
    EXPECT_EQ(rsaDerOfBlob(exported), rsaPublicDer(encRsa.get()));
    cipher = reversed(rsaEncrypt(encRsa.get(), secret));
  }
  n = static_cast<DWORD>(cipher.size());
  ASSERT_TRUE(CryptDecrypt(exch.h, 0, TRUE, 0, cipher.data(), &n));
  EXPECT_EQ(Bytes(cipher.begin(), cipher.begin() + n), secret);

  // A session key that does not fit gives a key that does not hold together.
  Bytes otherSession = session;
  otherSession[0] ^= 0xFF;
  Bytes bad = envelope;
  // Offset of the enciphered private bytes: 88 in the SM2 blob, after header, point and second
  // header; 8 in the RSA envelope.
  const size_t at = sm2 ? 88 : 8;
  // Replaces the first 16-byte block with bytes that no longer decipher to the original under
  // session. The import must then see a key that does not hold together and refuse it with
  // NTE_BAD_DATA.
  const Bytes reEnc = ecbEncrypt(c.ecb, otherSession, Bytes(bad.begin() + static_cast<long>(at), bad.begin() + static_cast<long>(at + 16)));
  std::copy(reEnc.begin(), reEnc.end(), bad.begin() + static_cast<long>(at));
  Key broken;
  EXPECT_FALSE(CryptImportKey(p.h, bad.data(), static_cast<DWORD>(bad.size()), sessionKey.h, 0, &broken.h));
  EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
  // The session key never reaches the disk.
  EXPECT_TRUE(filesContaining(profile.root(), session, "master.key").empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, EnvelopeTest,
                         ::testing::Values(EnvelopeCase{kSm2Prov, CALG_SM2_SIGN, CALG_SM4, "SM4-ECB"},
                                           EnvelopeCase{kSm2Prov, CALG_SM2_SIGN, CALG_AES_128, "AES-128-ECB"},
                                           EnvelopeCase{kRsaProv, CALG_RSA_SIGN, CALG_AES_128, "AES-128-ECB"},
                                           EnvelopeCase{kRsaProv, CALG_RSA_SIGN, CALG_SM4, "SM4-ECB"}));

// A plain SM2 PRIVATEKEYBLOB with d in the clear imports without a wrapping key, but only if its
// point is the public half of d.
TEST_F(CryptoTest, PlainSm2PrivateBlobImportsAndChecksItsPublicHalf) {
  sm::Sm2PriKey enc;
  ASSERT_TRUE(enc.generate());
  Bytes d(32);
  ASSERT_TRUE(enc.exportPrivate(d.data()));
  Bytes blob{PRIVATEKEYBLOB, 2, 0, 0, 0x01, 0xB4, 0, 0, 0x01, 0xB4, 0, 0, 0, 1, 0, 0};
  blob.insert(blob.end(), enc.pub().xy(), enc.pub().xy() + 64);
  blob.insert(blob.end(), {0x01, 0xB4, 0, 0, 0, 1, 0, 0});
  blob.insert(blob.end(), d.begin(), d.end());
  Prov p;
  ASSERT_TRUE(p.acquire(u"plain", kSm2Prov, CRYPT_NEWKEYSET));
  Key k;
  ASSERT_TRUE(CryptImportKey(p.h, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &k.h));
  DWORD n = 0;
  EXPECT_FALSE(CryptExportKey(k.h, 0, PRIVATEKEYBLOB, 0, nullptr, &n));  // not exportable
  EXPECT_TRUE(filesContaining(profile.root(), d, "master.key").empty());
  blob[20] ^= 1;  // X no longer the public half of d
  Key bad;
  EXPECT_FALSE(CryptImportKey(p.h, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &bad.h));
  // The exchange key signs as well (any key may sign).
  const Bytes xy(enc.pub().xy(), enc.pub().xy() + 64);
  const Bytes msg = bytesOf("exchange key signs");
  // The imported key sits in the exchange slot, so signing with AT_KEYEXCHANGE uses it.
  EXPECT_TRUE(sm2Verify(sm2PublicFromXY(xy).get(), msg, signData(p.h, CALG_SM3, concat(zOf(xy), msg), AT_KEYEXCHANGE)));
}

}  // namespace
}  // namespace sigvale::test
