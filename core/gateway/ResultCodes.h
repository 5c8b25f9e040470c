#pragma once
// Every result code of the core library, in one place. 0 is success; the high 16 bits name the
// family (the layer that owns the condition). Handlers answer the code of their failed step in
// "retCode" and its "%08X" text in "retMsg".
#include <cstdint>

namespace sigvale::rc {

inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kGenericFailure = 0xFFFFFFFF;

// ---- Whole-file read and write of the data convention --------------------------------------
inline constexpr uint32_t kFileNotFound = 0x00000001;
inline constexpr uint32_t kFileNoMemory = 0x00000002;
inline constexpr uint32_t kFileCannotOpen = 0x00000003;
inline constexpr uint32_t kFileShortRead = 0x00000004;
inline constexpr uint32_t kFileShortWrite = 0x00000005;
inline constexpr uint32_t kFileEmpty = 0x00000006;
inline constexpr uint32_t kFileNoData = 0x00000007;

// ---- Request layer: gateway (0x2101) ---------------------------------------------------------
inline constexpr uint32_t kBadJson = 0x21010001;
inline constexpr uint32_t kBadParam = 0x21010002;
inline constexpr uint32_t kNoRoute = 0x21010003;
// The caller's allocator gave no memory for the answer; nothing is written.
inline constexpr uint32_t kAnswerAllocFailed = 0x21010004;

// ---- Request layer: data sources and sinks (0x2102) ------------------------------------------
inline constexpr uint32_t kB64InputBad = 0x21020001;
inline constexpr uint32_t kB64OutputFailed = 0x21020002;
inline constexpr uint32_t kHexInputBad = 0x21020003;
inline constexpr uint32_t kHexOutputFailed = 0x21020004;
inline constexpr uint32_t kInputNoMemory = 0x21020005;
inline constexpr uint32_t kInputCarrierBad = 0x21020006;
inline constexpr uint32_t kEncodingUnsupported = 0x21020007;
inline constexpr uint32_t kUtf8InputBad = 0x21020008;

// ---- Request layer: handlers -------------------------------------------------------------------
inline constexpr uint32_t kDecP7NoKeyLocation = 0x21220002;
inline constexpr uint32_t kDecP7NoRecipient = 0x21220003;
inline constexpr uint32_t kDecP7KeyDecryptFailed = 0x21220004;
inline constexpr uint32_t kDecP7ContentDecryptFailed = 0x21220005;
inline constexpr uint32_t kEncRawNoPublicKey = 0x21230001;
inline constexpr uint32_t kGenCsrBadMode = 0x21240002;
inline constexpr uint32_t kGenCsrNoPublicKey = 0x21240003;
inline constexpr uint32_t kInstallNoPublicKey = 0x21250001;
inline constexpr uint32_t kInstallNoKeyPairRecord = 0x21250002;
inline constexpr uint32_t kInstallNoCertInPkcs7 = 0x21250003;
inline constexpr uint32_t kInstallUserCertInstalled = 0x21250004;  // internal status, not an error
inline constexpr uint32_t kVerifyRawNoPublicKey = 0x21260001;
inline constexpr uint32_t kVerifyCertBadCert = 0x21270001;
inline constexpr uint32_t kVerifyCertBadCaCert = 0x21270002;
inline constexpr uint32_t kSkfNoDevice = 0x212D0001;
inline constexpr uint32_t kSkfKeyHandleOpen = 0x212D0002;
inline constexpr uint32_t kSkfDecP7NoMatchingCert = 0x212E0001;
inline constexpr uint32_t kSkfGenCsrBadMode = 0x212F0001;
inline constexpr uint32_t kSkfGenCsrNoDevice = 0x212F0002;
inline constexpr uint32_t kSkfGenCsrNoFreeDevice = 0x212F0003;

// ---- Streaming reader (0x0101) and writer (0x0201) ---------------------------------------------
inline constexpr uint32_t kReaderAlreadyOpen = 0x01010001;
inline constexpr uint32_t kReaderFileNotFound = 0x01010002;
inline constexpr uint32_t kReaderCannotOpen = 0x01010003;
inline constexpr uint32_t kReaderNotOpen = 0x01010005;
inline constexpr uint32_t kReaderSeekFailed = 0x01010006;
inline constexpr uint32_t kWriterAlreadyOpen = 0x02010001;
inline constexpr uint32_t kWriterCannotCreate = 0x02010003;
inline constexpr uint32_t kWriterNotOpen = 0x02010005;
inline constexpr uint32_t kWriterSeekFailed = 0xFFFFFFFF;
// Streaming I/O failures that would otherwise pass as success.
inline constexpr uint32_t kReaderReadFailed = 0x01010007;
inline constexpr uint32_t kWriterShortWrite = 0x0201000A;

// ---- Symmetric cipher utility (0x0001) ---------------------------------------------------------
inline constexpr uint32_t kSymmBadCode = 0x00010001;
inline constexpr uint32_t kSymmNoCipher = 0x00010002;
inline constexpr uint32_t kSymmShortKeyOrIv = 0x00010003;
inline constexpr uint32_t kSymmNoOutputBuffer = 0x00010004;
inline constexpr uint32_t kSymmResizeFailed = 0x00010005;
inline constexpr uint32_t kSymmNoReader = 0x00010006;
// Decryption whose last block does not unpad (wrong key, corrupted or truncated input).
inline constexpr uint32_t kSymmBadFinalBlock = 0x00010007;
// The cipher context could not be set up or a cipher step failed.
inline constexpr uint32_t kSymmCipherFailed = 0x00010008;
// A stream operation without a data sink.
inline constexpr uint32_t kSymmNoWriter = 0x00010009;

// ---- Digests (0x0002) ----------------------------------------------------------------------------
inline constexpr uint32_t kDigestBadCode = 0x00020001;
inline constexpr uint32_t kDigestNeedsKey = 0x00020002;  // 0x22 is not a stand-alone digest
inline constexpr uint32_t kDigestNoLength = 0x00020004;
inline constexpr uint32_t kDigestFailed = 0x00020006;
inline constexpr uint32_t kDigestNoZ = 0x00020007;       // the key's user value Z cannot be computed
inline constexpr uint32_t kDigestNoReader = 0x00020009;

// ---- SM2 public key (0x0003) ---------------------------------------------------------------------
inline constexpr uint32_t kSm2PointBad = 0x00030001;
inline constexpr uint32_t kSm2BlobAlgUnknown = 0x00030006;
inline constexpr uint32_t kSm2KeyFormUnknown = 0x00030007;
inline constexpr uint32_t kSm2KeyEmpty = 0x00030008;
inline constexpr uint32_t kSm2PointConvertFailed = 0x00030009;
inline constexpr uint32_t kSm2PointWriteFailed = 0x0003000A;
// An identifier too long for the 16-bit ENTL of the user value.
inline constexpr uint32_t kSm2IdTooLong = 0x0003000B;

// ---- Distinguished name (0x0004) ---------------------------------------------------------------
inline constexpr uint32_t kDnNoName = 0x00040001;
inline constexpr uint32_t kDnEmpty = 0x00040002;

// ---- RSA public key (0x0005) ---------------------------------------------------------------------
inline constexpr uint32_t kRsaNoKeyBytes = 0x00050001;
inline constexpr uint32_t kRsaKeyBad = 0x00050002;
inline constexpr uint32_t kRsaKeyEmpty = 0x00050003;
inline constexpr uint32_t kRsaHashUnsupported = 0x00050004;

// ---- Certificate object (0x0006) -----------------------------------------------------------------
inline constexpr uint32_t kCertEmpty = 0x00060001;
inline constexpr uint32_t kCertNoExtKeyUsage = 0x00060002;  // internal: the writer shows []
inline constexpr uint32_t kCertNoExtension = 0x00060003;    // the asked extension is absent
inline constexpr uint32_t kCertEncodeFailed = 0x00060005;   // DER encoding of the certificate failed
inline constexpr uint32_t kCertNoIssuerKey = 0x00060009;
inline constexpr uint32_t kCertTbsEmpty = 0x0006000A;
inline constexpr uint32_t kCertTbsEncodeFailed = 0x0006000B;

// ---- Certificate request object (0x0007) ------------------------------------------------------
inline constexpr uint32_t kCsrEmpty = 0x00070001;
inline constexpr uint32_t kCsrNoRequest = 0x00070003;
inline constexpr uint32_t kCsrCopyFailed = 0x00070004;
inline constexpr uint32_t kCsrEncodeFailed = 0x00070005;

// ---- Certificate request building and signature-algorithm choice (0x0008) --------------------
inline constexpr uint32_t kCsrBuildNoKey = 0x00080001;
inline constexpr uint32_t kCsrBuildNoPublicKey = 0x00080002;
inline constexpr uint32_t kCsrBuildCommonNameFailed = 0x00080003;
inline constexpr uint32_t kCsrBuildSubjectFailed = 0x00080004;
inline constexpr uint32_t kCsrBuildVersionFailed = 0x00080005;
inline constexpr uint32_t kCsrBuildKeyTypeUnsupported = 0x00080006;
inline constexpr uint32_t kCsrBuildPublicKeyFailed = 0x00080008;
inline constexpr uint32_t kCsrBuildInfoEncodeFailed = 0x00080009;
inline constexpr uint32_t kCsrBuildSignatureFailed = 0x0008000B;
inline constexpr uint32_t kHashNotForKeyType = 0x0008000C;

// ---- Encrypted content of an enveloped message (0x0009) ---------------------------------------
inline constexpr uint32_t kEncContentNoData = 0x00090001;
inline constexpr uint32_t kEncContentNoIv = 0x00090002;

// ---- Recipient info (0x000A) --------------------------------------------------------------------
inline constexpr uint32_t kRecipInfoEmpty = 0x000A0001;

// ---- Signer info verification (0x000B) ---------------------------------------------------------
inline constexpr uint32_t kSignerInfoEmpty = 0x000B0001;
inline constexpr uint32_t kSignerNoMessageDigest = 0x000B0002;
inline constexpr uint32_t kSignerDigestAlgUnsupported = 0x000B0003;
inline constexpr uint32_t kSignerDigestMismatch = 0x000B0004;
// Signed attributes for verification: an empty encoding, then a failed one.
inline constexpr uint32_t kSignerAttrsEncodeEmpty = 0x000B0005;
inline constexpr uint32_t kSignerAttrsEncodeFailed = 0x000B0006;

// ---- PKCS#7 message object (0x000C) -------------------------------------------------------------
inline constexpr uint32_t kPkcs7BadDer = 0x000C0001;
inline constexpr uint32_t kPkcs7NoObject = 0x000C0002;
inline constexpr uint32_t kPkcs7CopyFailed = 0x000C0003;
inline constexpr uint32_t kPkcs7CertIndex = 0x000C0004;
inline constexpr uint32_t kPkcs7SignerIndex = 0x000C0005;
inline constexpr uint32_t kPkcs7NoContent = 0x000C0006;
inline constexpr uint32_t kPkcs7RecipIndex = 0x000C0007;
inline constexpr uint32_t kPkcs7Empty = 0x000C0008;
inline constexpr uint32_t kPkcs7NotEnveloped = 0x000C0009;
inline constexpr uint32_t kPkcs7NoCertsOrSigners = 0x000C000A;
inline constexpr uint32_t kPkcs7CertNoPublicKey = 0x000C000B;

// ---- PKCS#7 signed-data building (0x000D) -------------------------------------------------------
inline constexpr uint32_t kSignedDataAttrsNoContent = 0x000D0001;
inline constexpr uint32_t kSignedDataNoHashOid = 0x000D0003;
inline constexpr uint32_t kSignedDataCertKeyUnknown = 0x000D0004;
inline constexpr uint32_t kSignedDataBadInput = 0x000D0005;  // hash code, content or key
inline constexpr uint32_t kSignedDataBadCert = 0x000D0006;
inline constexpr uint32_t kSignedDataAttrsEncodeFailed = 0x000D0007;
inline constexpr uint32_t kSignedDataAttrsWithHash = 0x000D0008;

// ---- PKCS#7 enveloped-data building (0x000E) ----------------------------------------------------
inline constexpr uint32_t kEnvelopedBadInput = 0x000E0002;  // plaintext or symmetric code
inline constexpr uint32_t kEnvelopedNoPublicKey = 0x000E0003;
inline constexpr uint32_t kEnvelopedBadCert = 0x000E0004;

// ---- CRL object (0x000F) ------------------------------------------------------------------------
inline constexpr uint32_t kCrlBadDer = 0x000F0001;
inline constexpr uint32_t kCrlEmpty = 0x000F0002;
inline constexpr uint32_t kCrlTbsEmpty = 0x000F0003;
inline constexpr uint32_t kCrlTbsEncodeFailed = 0x000F0004;
inline constexpr uint32_t kCrlSignAlgUnsupported = 0x000F0005;
inline constexpr uint32_t kCrlIssuerNoPublicKey = 0x000F0006;

// ---- Module file version read at start-up (0x0101, shared with the streaming reader) ----------
// One code per step of the version lookup: module path, resource size, resource, root block.
inline constexpr uint32_t kModuleVersionNoPath = 0x01010001;
inline constexpr uint32_t kModuleVersionNoResource = 0x01010002;
inline constexpr uint32_t kModuleVersionReadFailed = 0x01010003;
inline constexpr uint32_t kModuleVersionNoRootBlock = 0x01010004;

// ---- Registry utilities (0x0102) ----------------------------------------------------------------
inline constexpr uint32_t kRegistryOpenFailed = 0x01020001;  // also a failed number-size query
inline constexpr uint32_t kRegistryStringSizeFailed = 0x01020002;
inline constexpr uint32_t kRegistryReadFailed = 0x01020003;
inline constexpr uint32_t kRegistryWrongType = 0x01020004;
inline constexpr uint32_t kRegistryNoMemory = 0x01020005;
inline constexpr uint32_t kRegistryCreateFailed = 0x01020006;
inline constexpr uint32_t kRegistryWriteFailed = 0x01020007;

// ---- CSP key blob conversion (0x0201, shared with the streaming writer) ------------------------
inline constexpr uint32_t kCspBlobTooShort = 0x02010001;
inline constexpr uint32_t kCspPrivateKeyBadSize = 0x02010002;  // SM2 over 32 bytes, or empty RSA
inline constexpr uint32_t kCspRsaPublicSizeFailed = 0x02010006;
inline constexpr uint32_t kCspRsaPrivateSizeFailed = 0x02010007;
inline constexpr uint32_t kCspRsaPublicEncodeFailed = 0x02010008;
inline constexpr uint32_t kCspRsaPrivateDecodeFailed = 0x02010009;

// ---- CSP enumeration (0x0202) -------------------------------------------------------------------
inline constexpr uint32_t kCspEnumFailed = 0x02020001;

// ---- CSP key containers: open, generate, import (0x0204) ---------------------------------------
inline constexpr uint32_t kCspKeyBadArgs = 0x02040001;
inline constexpr uint32_t kCspKeyAcquireFailed = 0x02040002;
inline constexpr uint32_t kCspKeyNoKeyOfSpec = 0x02040003;
inline constexpr uint32_t kCspKeyGetUserKeyFailed = 0x02040004;
inline constexpr uint32_t kCspKeyNewContainerFailed = 0x02040005;
inline constexpr uint32_t kCspKeyTypeUnsupported = 0x02040006;
inline constexpr uint32_t kCspKeyGenFailed = 0x02040007;
inline constexpr uint32_t kCspKeyNotOpenForCert = 0x02040008;
inline constexpr uint32_t kCspKeyCertEncodeFailed = 0x02040009;
inline constexpr uint32_t kCspKeyNoPublicKey = 0x0204000C;  // export failed, or none in the cert
inline constexpr uint32_t kCspImportSm2CipherBad = 0x0204000D;
inline constexpr uint32_t kCspImportSymmKeyRefused = 0x0204000E;
inline constexpr uint32_t kCspImportPrivateKeyRefused = 0x0204000F;
inline constexpr uint32_t kCspImportEnvelopeOnExchangeKey = 0x02040010;

// ---- Certificate stores (0x0205) ----------------------------------------------------------------
inline constexpr uint32_t kStoreAlreadyNamed = 0x02050001;
inline constexpr uint32_t kStoreNoName = 0x02050002;
inline constexpr uint32_t kStoreOpenFailed = 0x02050003;
inline constexpr uint32_t kStoreAddFailed = 0x02050004;  // or the key-provider property
inline constexpr uint32_t kStoreBadCertDer = 0x02050005;
inline constexpr uint32_t kStoreAddWithKeyFailed = 0x02050006;
inline constexpr uint32_t kStoreNoKeyProvider = 0x02050007;
inline constexpr uint32_t kStoreDeleteKeyFailed = 0x02050009;
inline constexpr uint32_t kStoreDeleteCertFailed = 0x0205000A;

// ---- SKF device library (0x0A00): its general failure, used to refuse an RSA size or type ----
inline constexpr uint32_t kSkfRsaKeySizeRefused = 0x0A000001;

// ---- SKF layer of this library (0x0A01) ---------------------------------------------------------
inline constexpr uint32_t kSkfHandleAlreadyHeld = 0x0A010001;
inline constexpr uint32_t kSkfNotOpen = 0x0A010002;
inline constexpr uint32_t kSkfRsaBlobSize = 0x0A010003;
inline constexpr uint32_t kSkfAppAlreadyOpen = 0x0A010004;
inline constexpr uint32_t kSkfAppNotFound = 0x0A010005;
inline constexpr uint32_t kSkfPinNoRetryCount = 0x0A010006;
inline constexpr uint32_t kSkfContainerListEmpty = 0x0A010008;
inline constexpr uint32_t kSkfContainerAlreadyOpen = 0x0A010009;
inline constexpr uint32_t kSkfContainerNotFound = 0x0A01000A;
inline constexpr uint32_t kSkfCreateContainerAlreadyOpen = 0x0A01000B;
inline constexpr uint32_t kSkfContainerExists = 0x0A01000C;
inline constexpr uint32_t kSkfDevAlreadyConnected = 0x0A01000E;
inline constexpr uint32_t kSkfDevNotFound = 0x0A01000F;
inline constexpr uint32_t kSkfDevListNoBuffer = 0x0A010010;
inline constexpr uint32_t kSkfDevListEmpty = 0x0A010011;
inline constexpr uint32_t kSkfKeyNoContainer = 0x0A010012;
inline constexpr uint32_t kSkfKeyUnbound = 0x0A010013;
inline constexpr uint32_t kSkfSm2ZFailed = 0x0A010014;
inline constexpr uint32_t kSkfKeyTypeUnsupported = 0x0A010015;
inline constexpr uint32_t kSkfReservedOperation = 0x0A01001C;
inline constexpr uint32_t kSkfSm2NoPublicKey = 0x0A01001D;
inline constexpr uint32_t kSkfReserved1E = 0x0A01001E;  // reserved; no step returns it yet
inline constexpr uint32_t kSkfAppListNotConnected = 0x0A010020;
inline constexpr uint32_t kSkfDevInfoNotConnected = 0x0A010024;
inline constexpr uint32_t kSkfEnvelopeSymmAlg = 0x0A010026;
inline constexpr uint32_t kSkfBlobSize = 0x0A010027;

// ---- CSP private key (0x100F) -------------------------------------------------------------------
inline constexpr uint32_t kCspPrivKeyNotOpen = 0x100F0001;  // or key type unknown to signDefault
inline constexpr uint32_t kCspPrivKeyHashUnsupported = 0x100F0002;
inline constexpr uint32_t kCspPrivKeyDigestLength = 0x100F0003;
inline constexpr uint32_t kCspPrivKeyCreateHashFailed = 0x100F0004;
inline constexpr uint32_t kCspPrivKeySetHashFailed = 0x100F0005;
inline constexpr uint32_t kCspPrivKeyHashDataFailed = 0x100F0006;
inline constexpr uint32_t kCspPrivKeySm2NoPublicKey = 0x100F0007;
inline constexpr uint32_t kCspPrivKeySm2ZFailed = 0x100F0008;
inline constexpr uint32_t kCspPrivKeySm2CipherBad = 0x100F0009;
inline constexpr uint32_t kCspPrivKeySm2SigToDerFailed = 0x100F000A;
inline constexpr uint32_t kCspPrivKeySignFailed = 0x100F000B;
inline constexpr uint32_t kCspPrivKeySm2SigUnverifiable = 0x100F000C;

}  // namespace sigvale::rc
