// The RSA engine against OpenSSL: signatures, decryption, blobs, sealing at rest.
#include <openssl/rand.h>

#include "platform/crypto/KeySeal.h"
#include "tests/platform/CryptoHelpers.h"
#include "tests/platform/TestCerts.h"

namespace sigvale::test {
namespace {

// Pairs a CryptoAPI hash algorithm with the OpenSSL digest name that must verify its signatures.
struct HashCase {
  ALG_ID alg;
  const char* md;
};

TEST_F(CryptoTest, RsaSignaturesVerifyWithOpenSslAfterReversal) {
  Prov p;
  ASSERT_TRUE(p.acquire(u"rsa-sign", kRsaProv, CRYPT_NEWKEYSET));
  Key k;
  ASSERT_TRUE(CryptGenKey(p.h, CALG_RSA_SIGN, 2048u << 16, &k.h));
  const Bytes blob = exportBlob(k.h, PUBLICKEYBLOB);
  // 276 bytes is an 8-byte header, a 12-byte RSA header and the 256-byte modulus of a 2048-bit
  // key.
  ASSERT_EQ(blob.size(), 276u);
  EXPECT_EQ(blob[0], PUBLICKEYBLOB);
  // rsaDerOfBlob's output is parsed as RSAPublicKey DER, so it must yield that form.
  auto pub = rsaPublicFromDer(rsaDerOfBlob(blob));
  ASSERT_TRUE(pub);
  const Bytes data = bytesOf("sign me, byte order matters");
  for (const HashCase& c : {HashCase{CALG_SHA1, "SHA1"}, HashCase{CALG_SHA_256, "SHA256"}, HashCase{CALG_MD5, "MD5"}}) {
    const Bytes sig = signData(p.h, c.alg, data, AT_SIGNATURE);
    ASSERT_EQ(sig.size(), 256u) << c.md;
    // The provider hands out little-endian signatures. Reversing gives the big-endian form OpenSSL
    // verifies, and the unreversed form must fail.
    EXPECT_TRUE(rsaVerify(pub.get(), c.md, data, reversed(sig))) << c.md;
    EXPECT_FALSE(rsaVerify(pub.get(), c.md, data, sig)) << c.md;  // as handed out it is little-endian
  }
  // Signing a digest given through HP_HASHVAL gives the same signature as hashing the data.
  unsigned char digest[20];
  HCRYPTHASH h = 0;
  ASSERT_TRUE(CryptCreateHash(p.h, CALG_SHA1, 0, 0, &h));
  ASSERT_TRUE(CryptHashData(h, data.data(), static_cast<DWORD>(data.size()), 0));
  DWORD n = sizeof digest;
  ASSERT_TRUE(CryptGetHashParam(h, HP_HASHVAL, digest, &n, 0));
  // Reading HP_HASHVAL finishes the hash, so more data is refused.
  EXPECT_FALSE(CryptHashData(h, data.data(), 1, 0));  // finished
  CryptDestroyHash(h);
  ASSERT_TRUE(CryptCreateHash(p.h, CALG_SHA1, 0, 0, &h));
  // A new hash is given the 20-byte SHA-1 digest directly. Its signature must equal the one from
  // hashing the data, since PKCS#1 v1.5 signing is deterministic.
  ASSERT_TRUE(CryptSetHashParam(h, HP_HASHVAL, digest, 0));
  Bytes sig(256);
  n = 256;
  ASSERT_TRUE(CryptSignHashW(h, AT_SIGNATURE, nullptr, 0, sig.data(), &n));
  EXPECT_EQ(sig, signData(p.h, CALG_SHA1, data, AT_SIGNATURE));
  ASSERT_TRUE(CryptVerifySignatureW(h, sig.data(), n, k.h, nullptr, 0));
  // Flipping one bit of the signature must fail with NTE_BAD_SIGNATURE.
  sig[10] ^= 1;
  EXPECT_FALSE(CryptVerifySignatureW(h, sig.data(), n, k.h, nullptr, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_SIGNATURE);
  CryptDestroyHash(h);
  // An algorithm identifier this provider does not accept is refused with NTE_BAD_ALGID.
  EXPECT_FALSE(CryptCreateHash(p.h, 0x8005, 0, 0, &h));
  EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
}

TEST_F(CryptoTest, RsaDecryptsWhatOpenSslEncrypted) {
  Prov p;
  ASSERT_TRUE(p.acquire(u"rsa-x", kRsaProv, CRYPT_NEWKEYSET));
  Key k;
  ASSERT_TRUE(CryptGenKey(p.h, AT_KEYEXCHANGE, 1024u << 16, &k.h));
  auto pub = rsaPublicFromDer(rsaDerOfBlob(exportBlob(k.h, PUBLICKEYBLOB)));
  const Bytes secret = bytesOf("sixteen byte key");
  // OpenSSL's big-endian ciphertext is reversed into the provider's order. CryptDecrypt works in
  // place and shrinks n to the plaintext length.
  Bytes buf = reversed(rsaEncrypt(pub.get(), secret));
  DWORD n = static_cast<DWORD>(buf.size());
  ASSERT_TRUE(CryptDecrypt(k.h, 0, TRUE, 0, buf.data(), &n));
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + n), secret);
  // Big-endian input (not reversed) does not decrypt.
  buf = rsaEncrypt(pub.get(), secret);
  n = static_cast<DWORD>(buf.size());
  EXPECT_FALSE(CryptDecrypt(k.h, 0, TRUE, 0, buf.data(), &n));
  // The signature key decrypts too, and CryptEncrypt round-trips.
  Key s;
  ASSERT_TRUE(CryptGenKey(p.h, AT_SIGNATURE, 0, &s.h));
  Bytes round(128);
  std::copy(secret.begin(), secret.end(), round.begin());
  n = static_cast<DWORD>(secret.size());
  // Works in place: n goes in as the 16 data bytes and 128 is the buffer size. n coming back as
  // 128 shows the default key here is 1024 bits.
  ASSERT_TRUE(CryptEncrypt(s.h, 0, TRUE, 0, round.data(), &n, 128));
  ASSERT_EQ(n, 128u);
  ASSERT_TRUE(CryptDecrypt(s.h, 0, TRUE, 0, round.data(), &n));
  EXPECT_EQ(Bytes(round.begin(), round.begin() + n), secret);
}

TEST_F(CryptoTest, RsaBlobsExportImportAndConvert) {
  Prov p;
  ASSERT_TRUE(p.acquire(u"rsa-blob", kRsaProv, CRYPT_NEWKEYSET));
  Key fixed, open;
  ASSERT_TRUE(CryptGenKey(p.h, AT_SIGNATURE, 0, &fixed.h));
  DWORD n = 0;
  // A key generated without CRYPT_EXPORTABLE refuses PRIVATEKEYBLOB export with NTE_BAD_KEY_STATE.
  EXPECT_FALSE(CryptExportKey(fixed.h, 0, PRIVATEKEYBLOB, 0, nullptr, &n));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEY_STATE);
  ASSERT_TRUE(CryptGenKey(p.h, AT_KEYEXCHANGE, (1024u << 16) | CRYPT_EXPORTABLE, &open.h));
  const Bytes priv = exportBlob(open.h, PRIVATEKEYBLOB);
  // The size is an 8-byte header, a 12-byte RSA header, the 128-byte modulus and private exponent,
  // and five 64-byte values (two primes, two exponents, the coefficient) for 1024 bits.
  ASSERT_EQ(priv.size(), 8u + 12 + 128 * 2 + 64 * 5);

  // An OpenSSL key through PKCS_RSA_PRIVATE_KEY into another container signs verifiably.
  auto ossl = rsaGenerate(2048);
  const Bytes der = rsaPrivateDer(ossl.get());
  // The first call, with a null output, puts the blob size in n; the second fills the blob.
  ASSERT_TRUE(CryptDecodeObject(0x00010001u, PKCS_RSA_PRIVATE_KEY, der.data(), static_cast<DWORD>(der.size()), 0, nullptr, &n));
  Bytes blob(n);
  ASSERT_TRUE(CryptDecodeObject(0x00010001u, PKCS_RSA_PRIVATE_KEY, der.data(), static_cast<DWORD>(der.size()), 0, blob.data(), &n));
  // aiKeyAlg sits little-endian at bytes 4 to 7 of the blob header.
  EXPECT_EQ(getLe32ForTest(blob.data() + 4), CALG_RSA_KEYX);
  blob[4] = 0x00;  // make it a signature key: CALG_RSA_SIGN = 0x2400
  blob[5] = 0x24;
  Prov q;
  ASSERT_TRUE(q.acquire(u"rsa-imported", kRsaProv, CRYPT_NEWKEYSET));
  Key imported;
  // Imported with no wrapping key and no flags, so the private half cannot be exported later.
  ASSERT_TRUE(CryptImportKey(q.h, blob.data(), n, 0, 0, &imported.h));
  const Bytes data = bytesOf("imported key");
  EXPECT_TRUE(rsaVerify(ossl.get(), "SHA256", data, reversed(signData(q.h, CALG_SHA_256, data, AT_SIGNATURE))));
  // The provider's exported public half equals OpenSSL's own DER, so the import kept both modulus
  // and exponent.
  EXPECT_EQ(rsaDerOfBlob(exportBlob(imported.h, PUBLICKEYBLOB)), rsaPublicDer(ossl.get()));
  // Not exportable after a plain import.
  EXPECT_FALSE(CryptExportKey(imported.h, 0, PRIVATEKEYBLOB, 0, nullptr, &n));

  // A blob cut short or with trailing bytes is refused.
  Key bad;
  // One byte short of the decoded size is refused with NTE_BAD_DATA.
  EXPECT_FALSE(CryptImportKey(q.h, blob.data(), n - 1, 0, 0, &bad.h));
  EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
  const BYTE junk[] = {0x30, 0x03, 0x02, 0x01, 0x00};
  // Malformed key DER is refused at decode time.
  EXPECT_FALSE(CryptDecodeObject(0x00010001u, PKCS_RSA_PRIVATE_KEY, junk, sizeof junk, 0, nullptr, &n));
}

TEST_F(CryptoTest, KeysPersistSealedAndCarryTheirCertificate) {
  const Bytes data = bytesOf("persisted");
  Bytes privBlob, firstSig;
  {
    Prov p;
    ASSERT_TRUE(p.acquire(u"kept", kRsaProv, CRYPT_NEWKEYSET));
    Key k;
    ASSERT_TRUE(CryptGenKey(p.h, AT_SIGNATURE, (1024u << 16) | CRYPT_EXPORTABLE, &k.h));
    privBlob = exportBlob(k.h, PRIVATEKEYBLOB);
    firstSig = signData(p.h, CALG_SHA1, data, AT_SIGNATURE);
    const Bytes cert = std::vector<uint8_t>{0x30, 0x03, 0x02, 0x01, 0x01};
    EXPECT_FALSE(CryptSetKeyParam(k.h, KP_CERTIFICATE, cert.data(), 0));  // not a certificate
  }
  // The container is reopened after registryCloseDatabases. Getting the same deterministic SHA-1
  // signature proves the stored key was read back.
  registryCloseDatabases();
  Prov p;
  ASSERT_TRUE(p.acquire(u"kept", kRsaProv, 0));
  EXPECT_EQ(signData(p.h, CALG_SHA1, data, AT_SIGNATURE), firstSig);  // same key after reopening
  Key k;
  ASSERT_TRUE(CryptGetUserKey(p.h, AT_SIGNATURE, &k.h));
  DWORD n = 0;
  EXPECT_FALSE(CryptGetKeyParam(k.h, KP_CERTIFICATE, nullptr, &n, 0));
  const Bytes cert = makeCertificate("kept", 7);
  ASSERT_TRUE(CryptSetKeyParam(k.h, KP_CERTIFICATE, cert.data(), 0));
  Bytes back(4096);
  n = static_cast<DWORD>(back.size());
  ASSERT_TRUE(CryptGetKeyParam(k.h, KP_CERTIFICATE, back.data(), &n, 0));
  back.resize(n);
  EXPECT_EQ(back, cert);

  // Neither the private exponent, a prime, nor the master key is in any file in the clear.
  const Bytes d(privBlob.end() - 128, privBlob.end());
  const Bytes prime(privBlob.begin() + 20 + 128, privBlob.begin() + 20 + 128 + 64);
  std::string master;
  ASSERT_TRUE(readMasterKeyForTest(master));
  // Each secret is searched for in both byte orders. master.key is skipped because it holds the
  // master key itself.
  for (const Bytes& secret : {d, reversed(d), prime, reversed(prime), bytesOf(master)}) {
    EXPECT_TRUE(filesContaining(profile.root(), secret, "master.key").empty());
  }
  // A sealed key copied to another container does not open there.
  RegKey from, to;
  ASSERT_EQ(from.open(HKEY_CURRENT_USER, u"Software\\Sigvale\\Crypto\\Containers\\" + std::u16string(kRsaProv) + u"\\kept"),
            ERROR_SUCCESS);
  Bytes record;
  ASSERT_EQ(from.getBinary(u"Key2", record), ERROR_SUCCESS);
  Prov other;
  ASSERT_TRUE(other.acquire(u"thief", kRsaProv, CRYPT_NEWKEYSET));
  ASSERT_EQ(to.open(HKEY_CURRENT_USER, u"Software\\Sigvale\\Crypto\\Containers\\" + std::u16string(kRsaProv) + u"\\thief",
                    KEY_ALL_ACCESS),
            ERROR_SUCCESS);
  ASSERT_EQ(to.setBinary(u"Key2", record.data(), record.size()), ERROR_SUCCESS);
  Key stolen;
  EXPECT_FALSE(CryptGetUserKey(other.h, AT_SIGNATURE, &stolen.h));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
}

}  // namespace
}  // namespace sigvale::test
