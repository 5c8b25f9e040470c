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

// ---- SM2 public key (0x0003) ---------------------------------------------------------------------
inline constexpr uint32_t kSm2PointBad = 0x00030001;
inline constexpr uint32_t kSm2BlobAlgUnknown = 0x00030006;
inline constexpr uint32_t kSm2KeyFormUnknown = 0x00030007;
inline constexpr uint32_t kSm2KeyEmpty = 0x00030008;
inline constexpr uint32_t kSm2PointConvertFailed = 0x00030009;
inline constexpr uint32_t kSm2PointWriteFailed = 0x0003000A;
// An identifier too long for the 16-bit ENTL of the user value.
inline constexpr uint32_t kSm2IdTooLong = 0x0003000B;

// ---- RSA public key (0x0005) ---------------------------------------------------------------------
inline constexpr uint32_t kRsaNoKeyBytes = 0x00050001;
inline constexpr uint32_t kRsaKeyBad = 0x00050002;
inline constexpr uint32_t kRsaKeyEmpty = 0x00050003;
inline constexpr uint32_t kRsaHashUnsupported = 0x00050004;

// ---- Other families: named by their owners below --------------------------------------------

}  // namespace sigvale::rc
