// Result codes travel to callers as numbers, so a renamed or mistyped constant breaks peers
// silently; pin one value per family.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/gateway/ResultCodes.h"

using namespace sigvale;

// One constant is pinned per family, and the upper 16 bits of the expected values differ from row
// to row, so a renumbered family shows up here.
TEST(ResultCodes, RepresentativeValuesPerFamily) {
  struct Case {
    const char* name;
    uint32_t value;
    uint32_t expected;
  } cases[] = {
      {"kDnEmpty", rc::kDnEmpty, 0x00040002},
      {"kCertTbsEncodeFailed", rc::kCertTbsEncodeFailed, 0x0006000B},
      {"kCsrEncodeFailed", rc::kCsrEncodeFailed, 0x00070005},
      {"kHashNotForKeyType", rc::kHashNotForKeyType, 0x0008000C},
      {"kEncContentNoIv", rc::kEncContentNoIv, 0x00090002},
      {"kRecipInfoEmpty", rc::kRecipInfoEmpty, 0x000A0001},
      {"kSignerDigestMismatch", rc::kSignerDigestMismatch, 0x000B0004},
      {"kPkcs7NoCertsOrSigners", rc::kPkcs7NoCertsOrSigners, 0x000C000A},
      {"kSignedDataAttrsWithHash", rc::kSignedDataAttrsWithHash, 0x000D0008},
      {"kEnvelopedBadCert", rc::kEnvelopedBadCert, 0x000E0004},
      {"kCrlIssuerNoPublicKey", rc::kCrlIssuerNoPublicKey, 0x000F0006},
      {"kModuleVersionNoRootBlock", rc::kModuleVersionNoRootBlock, 0x01010004},
      {"kRegistryWriteFailed", rc::kRegistryWriteFailed, 0x01020007},
      {"kCspRsaPrivateDecodeFailed", rc::kCspRsaPrivateDecodeFailed, 0x02010009},
      {"kCspEnumFailed", rc::kCspEnumFailed, 0x02020001},
      {"kCspImportEnvelopeOnExchangeKey", rc::kCspImportEnvelopeOnExchangeKey, 0x02040010},
      {"kStoreDeleteCertFailed", rc::kStoreDeleteCertFailed, 0x0205000A},
      {"kSkfRsaKeySizeRefused", rc::kSkfRsaKeySizeRefused, 0x0A000001},
      {"kSkfBlobSize", rc::kSkfBlobSize, 0x0A010027},
      {"kCspPrivKeySm2SigUnverifiable", rc::kCspPrivKeySm2SigUnverifiable, 0x100F000C},
  };
  // The name is streamed into the failure message because the value alone would not say which
  // constant moved.
  for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
}

// One value, two owners: the route decides which meaning applies.
TEST(ResultCodes, SharedValuesKeepBothNames) {
  // These equalities are required, so changing one constant of a pair without the other fails
  // here.
  EXPECT_EQ(rc::kCspBlobTooShort, rc::kWriterAlreadyOpen);
  // The pair of a version-resource failure and a reader's missing file shares one number in the
  // same way.
  EXPECT_EQ(rc::kModuleVersionNoResource, rc::kReaderFileNotFound);
}
