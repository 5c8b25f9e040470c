// Keys of a container: SM2 and RSA generation and signatures checked by OpenSSL, the blob
// layouts, certificates, the enveloped import of an encryption pair, decryption, and what the
// token files hold at rest.
#include <openssl/sha.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/softskf/Oracle.h"
#include "tests/softskf/TokenFixture.h"

namespace softskf::test {
namespace {

// Used to check the zero padding to the left of right-aligned values in the 64-byte blob fields.
bool allZero(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

std::vector<uint8_t> cipherBlob(const Bytes& raw) {
  // X1 | Y1 | C3 | C2 into the blob: values right-aligned in 64-byte fields.
  std::vector<uint8_t> blob(164 + raw.size() - 96, 0);
  std::memcpy(&blob[32], raw.data(), 32);
  std::memcpy(&blob[96], raw.data() + 32, 32);
  std::memcpy(&blob[128], raw.data() + 64, 32);
  uint32_t len = static_cast<uint32_t>(raw.size() - 96);
  std::memcpy(&blob[160], &len, 4);
  std::memcpy(&blob[164], raw.data() + 96, len);
  return blob;
}

// Lowercase hex, used to search the token files for hex-encoded secrets.
std::string hex(const Bytes& b) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) s += {d[c >> 4], d[c & 15]};
  return s;
}

TEST_F(TokenTest, Sm2SignatureVerifiesWithOpenSsl) {
  HAPPLICATION app = login(connect());
  std::vector<uint8_t> xy;
  HCONTAINER c = sm2Container(app, "c1", &xy);

  ULONG type = 0;
  ASSERT_EQ(api_.SKF_GetContainerType(c, &type), 0u);
  // Type 2 is the value this test expects for a container holding an SM2 pair. The RSA test
  // expects 1.
  EXPECT_EQ(type, 2u);
  std::vector<uint8_t> blob = twoCallBytes([&](BYTE* b, ULONG* n) { return api_.SKF_ExportPublicKey(c, 1, b, n); });
  // 132 bytes = 4-byte bit length + 64-byte X field + 64-byte Y field.
  ASSERT_EQ(blob.size(), 132u);
  uint32_t bits = 0;
  std::memcpy(&bits, blob.data(), 4);
  EXPECT_EQ(bits, 256u);
  EXPECT_TRUE(allZero(&blob[4], 32));   // X right-aligned: value at 36
  EXPECT_TRUE(allZero(&blob[68], 32));  // Y right-aligned: value at 100
  EXPECT_EQ(Bytes(&blob[36], &blob[68]), Bytes(xy.begin(), xy.begin() + 32));

  for (int i = 0; i < 4; ++i) {
    Bytes digest = randomBytes(32);
    std::vector<uint8_t> sig(128, 0);
    // The signature blob is 128 bytes: r in a 64-byte field at 0 and s at 64, each value in the
    // last 32 bytes of its field.
    ASSERT_EQ(api_.SKF_ECCSignData(c, digest.data(), 32, reinterpret_cast<ECCSIGNATUREBLOB*>(sig.data())), 0u);
    EXPECT_TRUE(allZero(&sig[0], 32));
    EXPECT_TRUE(allZero(&sig[64], 32));
    Bytes rs(&sig[32], &sig[64]);
    rs.insert(rs.end(), &sig[96], &sig[128]);
    EXPECT_TRUE(opensslSm2VerifyDigest(xy, digest, rs));
    // Verification with a null device handle, using only the exported public-key blob.
    EXPECT_EQ(api_.SKF_ECCVerify(nullptr, reinterpret_cast<ECCPUBLICKEYBLOB*>(blob.data()), digest.data(), 32,
                                 reinterpret_cast<ECCSIGNATUREBLOB*>(sig.data())),
              0u);
    digest[0] ^= 1;
    EXPECT_FALSE(opensslSm2VerifyDigest(xy, digest, rs));
  }
  ECCSIGNATUREBLOB sig{};
  Bytes longer(33, 1);
  // The signed input must be exactly a 32-byte digest; 33 bytes is refused with SAR_INDATALENERR.
  EXPECT_EQ(api_.SKF_ECCSignData(c, longer.data(), 33, &sig), SAR_INDATALENERR);

  // A new key pair in the same container signs with the new key, not a remembered one.
  ECCPUBLICKEYBLOB fresh{};
  // The fresh public key is written into the same container, replacing the first pair.
  ASSERT_EQ(api_.SKF_GenECCKeyPair(c, SGD_SM2_1, &fresh), 0u);
  Bytes freshXY(fresh.XCoordinate + 32, fresh.XCoordinate + 64);
  freshXY.insert(freshXY.end(), fresh.YCoordinate + 32, fresh.YCoordinate + 64);
  Bytes digest = randomBytes(32);
  ASSERT_EQ(api_.SKF_ECCSignData(c, digest.data(), 32, &sig), 0u);
  Bytes rs(sig.r + 32, sig.r + 64);
  rs.insert(rs.end(), sig.s + 32, sig.s + 64);
  EXPECT_TRUE(opensslSm2VerifyDigest(freshXY, digest, rs));
  // The new signature must not verify under the old point, which shows the old private key is no
  // longer used.
  EXPECT_FALSE(opensslSm2VerifyDigest(xy, digest, rs));
}

TEST_F(TokenTest, RsaKeyBlobAndSignatureVerifyWithOpenSsl) {
  HAPPLICATION app = login(connect());
  HCONTAINER c = createContainer(app, "rsa");
  RSAPUBLICKEYBLOB gen{};
  // A 4096-bit modulus is refused with SAR_MODULUSLENERR, and 1024 is accepted.
  EXPECT_EQ(api_.SKF_GenRSAKeyPair(c, 4096, &gen), SAR_MODULUSLENERR);
  ASSERT_EQ(api_.SKF_GenRSAKeyPair(c, 1024, &gen), 0u);
  ULONG type = 0;
  ASSERT_EQ(api_.SKF_GetContainerType(c, &type), 0u);
  EXPECT_EQ(type, 1u);

  std::vector<uint8_t> blob = twoCallBytes([&](BYTE* b, ULONG* n) { return api_.SKF_ExportPublicKey(c, 1, b, n); });
  // 268 = 4-byte AlgID + 4-byte bit length + 256-byte modulus field + 4-byte exponent. The
  // exported blob must match the one returned by generation byte for byte.
  ASSERT_EQ(blob.size(), 268u);
  EXPECT_EQ(std::memcmp(blob.data(), &gen, 268), 0);
  uint32_t bits = 0;
  std::memcpy(&bits, &blob[4], 4);
  EXPECT_EQ(bits, 1024u);
  EXPECT_TRUE(allZero(&blob[8], 128));  // 1024-bit modulus right-aligned at 136
  // A top byte of at least 0x80 means the modulus really uses all 1024 bits.
  EXPECT_GE(blob[136], 0x80);
  Bytes modulus(&blob[136], &blob[264]);
  Bytes exponent(&blob[264], &blob[268]);
  // Big-endian 65537.
  EXPECT_EQ(exponent, (Bytes{0, 1, 0, 1}));

  Bytes digest(32);
  const char msg[] = "to be signed";
  // sizeof includes the trailing NUL, so the digest covers 13 bytes. Only the token and OpenSSL
  // need to agree on it.
  SHA256(reinterpret_cast<const uint8_t*>(msg), sizeof msg, digest.data());
  std::vector<uint8_t> sig =
      twoCallBytes([&](BYTE* b, ULONG* n) { return api_.SKF_RSASignData(c, digest.data(), 32, b, n); });
  // A 1024-bit key gives a 128-byte signature.
  ASSERT_EQ(sig.size(), 128u);
  EXPECT_TRUE(opensslRsaVerifySha256(modulus, exponent, digest, sig));
}

TEST_F(TokenTest, CertificateSlotsAreSeparate) {
  HAPPLICATION app = login(connect());
  HCONTAINER c = sm2Container(app, "c1");
  ULONG rv = 0;
  twoCallBytes([&](BYTE* b, ULONG* n) { return api_.SKF_ExportCertificate(c, 1, b, n); }, &rv);
  // Before any import, both slots answer SAR_CERTNOTFOUNTERR.
  EXPECT_EQ(rv, SAR_CERTNOTFOUNTERR);

  Bytes cert = randomBytes(700);
  // Gives the random bytes the DER SEQUENCE tag that begins a certificate.
  cert[0] = 0x30;
  ASSERT_EQ(api_.SKF_ImportCertificate(c, 1, cert.data(), static_cast<ULONG>(cert.size())), 0u);
  EXPECT_EQ(twoCallBytes([&](BYTE* b, ULONG* n) { return api_.SKF_ExportCertificate(c, 1, b, n); }), cert);
  // Importing into slot 1 leaves slot 0 empty.
  twoCallBytes([&](BYTE* b, ULONG* n) { return api_.SKF_ExportCertificate(c, 0, b, n); }, &rv);
  EXPECT_EQ(rv, SAR_CERTNOTFOUNTERR);
}

// The encryption pair as a certification authority sends it, built with OpenSSL.
struct Envelope {
  // The OpenSSL-made encryption pair and its enveloped blob. The test keeps the pair to check the
  // import and to decrypt.
  Sm2Pair pair;
  std::vector<uint8_t> blob;
};

Envelope makeEnvelope(const Bytes& signXY, bool rightAligned) {
  Envelope e;
  e.pair = opensslSm2Pair();
  Bytes symm = randomBytes(16);
  // The encryption private key d is encrypted under a random SM4 key in ECB mode, and that SM4 key
  // is then SM2-encrypted to the container's signing point.
  Bytes encryptedKey = opensslSm4EcbEncrypt(symm, e.pair.d);
  Bytes wrapped = opensslSm2Encrypt(signXY, symm);
  // Offsets: version 0, algorithm 4, bits 8, encrypted d in the 64-byte field at 12 (left at 12 or
  // right at 44), public blob at 76 (X value 112, Y value 176), cipher blob at 208 (X value 240, Y
  // value 304, C3 336, length 368, C2 372).
  e.blob.assign(405, 0);  // the size the system allocates; 372 + 16 are used
  uint32_t v = 1, alg = SGD_SMS4_ECB, bits = 256, cipherLen = 16;
  std::memcpy(&e.blob[0], &v, 4);
  std::memcpy(&e.blob[4], &alg, 4);
  std::memcpy(&e.blob[8], &bits, 4);
  std::memcpy(&e.blob[rightAligned ? 44 : 12], encryptedKey.data(), 32);
  std::memcpy(&e.blob[76], &bits, 4);
  std::memcpy(&e.blob[112], e.pair.xy.data(), 32);
  std::memcpy(&e.blob[176], e.pair.xy.data() + 32, 32);
  std::memcpy(&e.blob[240], wrapped.data(), 32);
  std::memcpy(&e.blob[304], wrapped.data() + 32, 32);
  std::memcpy(&e.blob[336], wrapped.data() + 64, 32);
  std::memcpy(&e.blob[368], &cipherLen, 4);
  std::memcpy(&e.blob[372], wrapped.data() + 96, 16);
  return e;
}

TEST_F(TokenTest, EnvelopedEncryptionPairImportsAndDecrypts) {
  HAPPLICATION app = login(connect());
  std::vector<uint8_t> signXY;
  HCONTAINER c = sm2Container(app, "c1", &signXY);

  // Both placements of the 32-byte encrypted d within its 64-byte field must be accepted.
  for (bool rightAligned : {false, true}) {
    Envelope env = makeEnvelope(signXY, rightAligned);
    ASSERT_EQ(api_.SKF_ImportECCKeyPair(c, reinterpret_cast<ENVELOPEDKEYBLOB*>(env.blob.data())), 0u);
    std::vector<uint8_t> encPub =
        twoCallBytes([&](BYTE* b, ULONG* n) { return api_.SKF_ExportPublicKey(c, 0, b, n); });
    ASSERT_EQ(encPub.size(), 132u);
    // Flag 0 exports the imported encryption key, separate from the signing key.
    EXPECT_EQ(Bytes(&encPub[36], &encPub[68]), Bytes(env.pair.xy.begin(), env.pair.xy.begin() + 32));

    // Encrypted by OpenSSL to the imported pair, decrypted by the token.
    Bytes plain = randomBytes(45);
    std::vector<uint8_t> blob = cipherBlob(opensslSm2Encrypt(env.pair.xy, plain));
    std::vector<uint8_t> out(blob.size(), 0);
    ULONG outLen = static_cast<ULONG>(out.size());
    ASSERT_EQ(api_.SKF_PrvKeyDecrypt(c, 1, reinterpret_cast<ECCCIPHERBLOB*>(blob.data()), out.data(), &outLen), 0u);
    out.resize(outLen);
    EXPECT_EQ(out, plain);
  }

  // An envelope whose public key is not the private key's pair is refused.
  Envelope bad = makeEnvelope(signXY, false);
  // Offset 120 lies inside the X value (112..143), so the public key no longer matches d.
  bad.blob[120] ^= 1;
  EXPECT_NE(api_.SKF_ImportECCKeyPair(c, reinterpret_cast<ENVELOPEDKEYBLOB*>(bad.blob.data())), 0u);
  // One not wrapped to this container's signature key is refused.
  Envelope foreign = makeEnvelope(opensslSm2Pair().xy, false);
  EXPECT_NE(api_.SKF_ImportECCKeyPair(c, reinterpret_cast<ENVELOPEDKEYBLOB*>(foreign.blob.data())), 0u);
}

TEST_F(TokenTest, DecryptionWithTheSignaturePairAndBrokenCiphertexts) {
  HAPPLICATION app = login(connect());
  std::vector<uint8_t> xy;
  HCONTAINER c = sm2Container(app, "c1", &xy);
  Bytes plain = randomBytes(20);
  std::vector<uint8_t> blob = cipherBlob(opensslSm2Encrypt(xy, plain));
  std::vector<uint8_t> out(blob.size());

  struct Case {
    const char* what;
    ULONG keySpec;
    // Offset 170 lies in C2 (from 164) and 130 in C3 (128..159) of the cipher blob.
    size_t flipAt;  // 0: untouched
    bool ok;
  };
  const Case cases[] = {
      {"signature pair selected", 2, 0, true},
      {"exchange selected, container has one pair", 1, 0, true},
      {"tampered C2", 2, 170, false},
      {"tampered C3", 2, 130, false},
      {"unknown key selector", 3, 0, false},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> b = blob;
    if (k.flipAt) b[k.flipAt] ^= 0x55;
    ULONG outLen = static_cast<ULONG>(out.size());
    ULONG rv = api_.SKF_PrvKeyDecrypt(c, k.keySpec, reinterpret_cast<ECCCIPHERBLOB*>(b.data()), out.data(), &outLen);
    EXPECT_EQ(rv == 0, k.ok) << k.what;
    if (k.ok) {
      EXPECT_EQ(Bytes(out.begin(), out.begin() + outLen), plain) << k.what;
    }
  }

  // The library's own encryption is the inverse.
  std::vector<uint8_t> pubBlob = twoCallBytes([&](BYTE* b, ULONG* n) { return api_.SKF_ExportPublicKey(c, 1, b, n); });
  // Output space sized for the blob layout: 164 fixed bytes plus C2.
  std::vector<uint8_t> own(164 + plain.size());
  ASSERT_EQ(api_.SKF_ExtECCEncrypt(nullptr, reinterpret_cast<ECCPUBLICKEYBLOB*>(pubBlob.data()), plain.data(),
                                   static_cast<ULONG>(plain.size()), reinterpret_cast<ECCCIPHERBLOB*>(own.data())),
            0u);
  ULONG outLen = static_cast<ULONG>(out.size());
  ASSERT_EQ(api_.SKF_PrvKeyDecrypt(c, 2, reinterpret_cast<ECCCIPHERBLOB*>(own.data()), out.data(), &outLen), 0u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + outLen), plain);
}

// No PIN and no private key in the clear anywhere in the token's files.
TEST_F(TokenTest, TokenFilesHoldNoSecretInTheClear) {
  HAPPLICATION app = login(connect());
  std::vector<uint8_t> signXY;
  HCONTAINER c = sm2Container(app, "c1", &signXY);
  Envelope env = makeEnvelope(signXY, false);
  ASSERT_EQ(api_.SKF_ImportECCKeyPair(c, reinterpret_cast<ENVELOPEDKEYBLOB*>(env.blob.data())), 0u);
  RSAPUBLICKEYBLOB rsa{};
  ASSERT_EQ(api_.SKF_GenRSAKeyPair(createContainer(app, "rsa"), 1024, &rsa), 0u);

  const std::string d(env.pair.d.begin(), env.pair.d.end());
  // Looks for the raw PINs, d as raw bytes and as hex, and the hex of the user PIN's first eight
  // bytes.
  const std::vector<std::string> secrets = {kUserPin, kSoPin, d, hex(env.pair.d), hex(Bytes(kUserPin, kUserPin + 8))};
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(profile_.root())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream f(entry.path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    for (const auto& s : secrets) EXPECT_EQ(content.find(s), std::string::npos) << entry.path();
    // RSA private keys in DER start with a version INTEGER 0 after the SEQUENCE header.
    EXPECT_EQ(content.find("020100028181"), std::string::npos) << entry.path();
    EXPECT_EQ(content.find("-----BEGIN"), std::string::npos) << entry.path();
    // Every file must also have no group or other permission bits.
    auto perms = std::filesystem::status(entry.path()).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none)
        << entry.path();
  }
  // Checks that the walk actually found token files, so the loop's expectations ran at all.
  EXPECT_GE(files, 2u);
}

}  // namespace
}  // namespace softskf::test
