/*
 * Declares the SKF C types, result codes and constants the library shares. The structures are
 * byte-exact images of the standard's layouts: pack(1) removes padding, and the static_asserts
 * below fix each size and key offset at compile time, so any edit that shifts a field stops the
 * build. Variable-length blobs end in a one-byte array whose real length comes from a count field.
 * The header constants give the size of their fixed part.
 */
#pragma once
// The C-level types of the SKF interface (GM/T 0016), written from the standard's published
// structure layouts. Every integer the standard calls ULONG is 32 bits here, whatever the
// platform's `long`; the structures are packed, as callers pass them as byte images.
#include <cstddef>
#include <cstdint>

extern "C" {

typedef uint8_t BYTE;
typedef char CHAR;
// BOOL is 32 bits, and callers write 1 or 0 into it, as pinInfo does.
typedef int32_t BOOL;
// Fixed at 32 bits so the structure images match on platforms where long is 64 bits.
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef char* LPSTR;
// The handle types are opaque pointers, and all three aliases are interchangeable to the compiler.
typedef void* HANDLE;
typedef HANDLE DEVHANDLE;
typedef HANDLE HAPPLICATION;
typedef HANDLE HCONTAINER;

// 256 bytes hold a 2048-bit modulus; shorter moduli are stored right-aligned.
#define SKF_MAX_RSA_MODULUS_LEN 256
#define SKF_MAX_RSA_EXPONENT_LEN 4
#define SKF_ECC_MAX_XCOORDINATE_BITS_LEN 512
#define SKF_ECC_MAX_MODULUS_BITS_LEN 512
#define SKF_MAX_IV_LEN 32

#pragma pack(push, 1)

typedef struct Struct_Version {
  BYTE major;
  BYTE minor;
} VERSION;

typedef struct Struct_DEVINFO {
  VERSION Version;
  CHAR Manufacturer[64];
  CHAR Issuer[64];
  CHAR Label[32];
  CHAR SerialNumber[32];
  VERSION HWVersion;
  VERSION FirmwareVersion;
  // Without packing, this ULONG at offset 198 would be aligned to 200, and the assert on AlgSymCap
  // catches that.
  ULONG AlgSymCap;
  ULONG AlgAsymCap;
  ULONG AlgHashCap;
  ULONG DevAuthAlgId;
  ULONG TotalSpace;
  ULONG FreeSpace;
  ULONG MaxECCBufferSize;
  ULONG MaxBufferSize;
  BYTE Reserved[64];
} DEVINFO, *PDEVINFO;

typedef struct Struct_RSAPUBLICKEYBLOB {
  ULONG AlgID;
  // BitLen is the modulus size in bits, not bytes: 1024 for a 128-byte modulus.
  ULONG BitLen;
  BYTE Modulus[SKF_MAX_RSA_MODULUS_LEN];
  BYTE PublicExponent[SKF_MAX_RSA_EXPONENT_LEN];
} RSAPUBLICKEYBLOB, *PRSAPUBLICKEYBLOB;

typedef struct Struct_RSAPRIVATEKEYBLOB {
  ULONG AlgID;
  ULONG BitLen;
  BYTE Modulus[SKF_MAX_RSA_MODULUS_LEN];
  BYTE PublicExponent[SKF_MAX_RSA_EXPONENT_LEN];
  BYTE PrivateExponent[SKF_MAX_RSA_MODULUS_LEN];
  BYTE Prime1[SKF_MAX_RSA_MODULUS_LEN / 2];
  BYTE Prime2[SKF_MAX_RSA_MODULUS_LEN / 2];
  BYTE Prime1Exponent[SKF_MAX_RSA_MODULUS_LEN / 2];
  BYTE Prime2Exponent[SKF_MAX_RSA_MODULUS_LEN / 2];
  BYTE Coefficient[SKF_MAX_RSA_MODULUS_LEN / 2];
} RSAPRIVATEKEYBLOB, *PRSAPRIVATEKEYBLOB;

typedef struct Struct_ECCPUBLICKEYBLOB {
  ULONG BitLen;
  BYTE XCoordinate[SKF_ECC_MAX_XCOORDINATE_BITS_LEN / 8];
  // Each field is 64 bytes; a 256-bit SM2 coordinate uses only the last 32.
  BYTE YCoordinate[SKF_ECC_MAX_XCOORDINATE_BITS_LEN / 8];
} ECCPUBLICKEYBLOB, *PECCPUBLICKEYBLOB;

typedef struct Struct_ECCPRIVATEKEYBLOB {
  ULONG BitLen;
  BYTE PrivateKey[SKF_ECC_MAX_MODULUS_BITS_LEN / 8];
} ECCPRIVATEKEYBLOB, *PECCPRIVATEKEYBLOB;

// Variable length: Cipher holds CipherLen bytes.
typedef struct Struct_ECCCIPHERBLOB {
  BYTE XCoordinate[SKF_ECC_MAX_XCOORDINATE_BITS_LEN / 8];
  BYTE YCoordinate[SKF_ECC_MAX_XCOORDINATE_BITS_LEN / 8];
  BYTE HASH[32];
  // CipherLen counts the bytes that follow in Cipher. The declared size of 1 only marks where that
  // variable tail begins.
  ULONG CipherLen;
  BYTE Cipher[1];
} ECCCIPHERBLOB, *PECCCIPHERBLOB;

typedef struct Struct_ECCSIGNATUREBLOB {
  BYTE r[SKF_ECC_MAX_XCOORDINATE_BITS_LEN / 8];
  BYTE s[SKF_ECC_MAX_XCOORDINATE_BITS_LEN / 8];
} ECCSIGNATUREBLOB, *PECCSIGNATUREBLOB;

typedef struct Struct_BLOCKCIPHERPARAM {
  BYTE IV[SKF_MAX_IV_LEN];
  ULONG IVLen;
  ULONG PaddingType;
  ULONG FeedBitLen;
} BLOCKCIPHERPARAM, *PBLOCKCIPHERPARAM;

// Variable length through its trailing cipher blob.
typedef struct SKF_ENVELOPEDKEYBLOB {
  ULONG Version;
  ULONG ulSymmAlgID;
  ULONG ulBits;
  BYTE cbEncryptedPriKey[64];
  ECCPUBLICKEYBLOB PubKey;
  // Must be the last member, because its variable Cipher tail runs past the end of the struct.
  ECCCIPHERBLOB ECCCipherBlob;
} ENVELOPEDKEYBLOB, *PENVELOPEDKEYBLOB;

typedef struct Struct_FILEATTRIBUTE {
  CHAR FileName[32];
  ULONG FileSize;
  ULONG ReadRights;
  ULONG WriteRights;
} FILEATTRIBUTE, *PFILEATTRIBUTE;

#pragma pack(pop)

}  // extern "C"

// Sizes and offsets callers rely on.
static_assert(sizeof(VERSION) == 2);
// 294 = 2 + 64 + 64 + 32 + 32 + 2 + 2, then eight 4-byte fields, then 64 reserved bytes.
static_assert(sizeof(DEVINFO) == 294);
static_assert(offsetof(DEVINFO, Manufacturer) == 2);
static_assert(offsetof(DEVINFO, Label) == 130);
static_assert(offsetof(DEVINFO, SerialNumber) == 162);
static_assert(offsetof(DEVINFO, AlgSymCap) == 198);
static_assert(offsetof(DEVINFO, MaxBufferSize) == 226);
static_assert(offsetof(DEVINFO, Reserved) == 230);
static_assert(sizeof(RSAPUBLICKEYBLOB) == 268);
static_assert(offsetof(RSAPUBLICKEYBLOB, Modulus) == 8);
static_assert(offsetof(RSAPUBLICKEYBLOB, PublicExponent) == 264);
// 1164 = 4 + 4 + 256 + 4 + 256 + 5 * 128.
static_assert(sizeof(RSAPRIVATEKEYBLOB) == 1164);
static_assert(sizeof(ECCPUBLICKEYBLOB) == 132);
static_assert(offsetof(ECCPUBLICKEYBLOB, XCoordinate) == 4);
static_assert(offsetof(ECCPUBLICKEYBLOB, YCoordinate) == 68);
static_assert(sizeof(ECCPRIVATEKEYBLOB) == 68);
static_assert(sizeof(ECCSIGNATUREBLOB) == 128);
static_assert(offsetof(ECCSIGNATUREBLOB, s) == 64);
static_assert(offsetof(ECCCIPHERBLOB, HASH) == 128);
static_assert(offsetof(ECCCIPHERBLOB, CipherLen) == 160);
static_assert(offsetof(ECCCIPHERBLOB, Cipher) == 164);
// 32 bytes of IV followed by three ULONGs, 44 bytes in all.
static_assert(sizeof(BLOCKCIPHERPARAM) == 44);
static_assert(offsetof(ENVELOPEDKEYBLOB, cbEncryptedPriKey) == 12);
static_assert(offsetof(ENVELOPEDKEYBLOB, PubKey) == 76);
static_assert(offsetof(ENVELOPEDKEYBLOB, ECCCipherBlob) == 208);
// The envelope has 12 bytes of ULONGs, 64 of encrypted key and 132 of public key. The 164-byte
// cipher-blob header follows, so the cipher data starts at byte 372.
static_assert(offsetof(ENVELOPEDKEYBLOB, ECCCipherBlob) + offsetof(ECCCIPHERBLOB, Cipher) == 372);

namespace softskf {

// Fixed part of the variable-length blobs: total size = header + cipher length.
inline constexpr std::size_t kEccCipherBlobHeader = offsetof(ECCCIPHERBLOB, Cipher);                  // 164
// A 32-byte cipher, for example, takes 164 + 32 = 196 bytes as an ECCCIPHERBLOB, or 372 + 32 = 404
// bytes inside an envelope.
inline constexpr std::size_t kEnvelopedKeyBlobHeader = offsetof(ENVELOPEDKEYBLOB, ECCCipherBlob) + kEccCipherBlobHeader;  // 372

// Result codes of the standard.
enum : ULONG {
  // SAR_OK is zero, which lets callers write `if (ULONG rv = ...) return rv;` to pass any error
  // upward.
  SAR_OK = 0,
  SAR_FAIL = 0x0A000001,
  SAR_UNKNOWNERR = 0x0A000002,
  SAR_NOTSUPPORTYETERR = 0x0A000003,
  SAR_FILEERR = 0x0A000004,
  SAR_INVALIDHANDLEERR = 0x0A000005,
  SAR_INVALIDPARAMERR = 0x0A000006,
  SAR_READFILEERR = 0x0A000007,
  SAR_WRITEFILEERR = 0x0A000008,
  SAR_NAMELENERR = 0x0A000009,
  SAR_KEYUSAGEERR = 0x0A00000A,
  SAR_MODULUSLENERR = 0x0A00000B,
  SAR_NOTINITIALIZEERR = 0x0A00000C,
  SAR_OBJERR = 0x0A00000D,
  SAR_MEMORYERR = 0x0A00000E,
  SAR_INDATALENERR = 0x0A000010,
  SAR_INDATAERR = 0x0A000011,
  SAR_GENRANDERR = 0x0A000012,
  SAR_HASHERR = 0x0A000014,
  SAR_GENRSAKEYERR = 0x0A000015,
  SAR_RSAMODULUSLENERR = 0x0A000016,
  SAR_RSADECERR = 0x0A000019,
  SAR_HASHNOTEQUALERR = 0x0A00001A,
  SAR_KEYNOTFOUNTERR = 0x0A00001B,
  SAR_CERTNOTFOUNTERR = 0x0A00001C,
  SAR_NOTEXPORTERR = 0x0A00001D,
  SAR_BUFFER_TOO_SMALL = 0x0A000020,
  SAR_KEYINFOTYPEERR = 0x0A000021,
  // requireApp in Handles.h reports this code when an application's token is unplugged.
  SAR_DEVICE_REMOVED = 0x0A000023,
  SAR_PIN_INCORRECT = 0x0A000024,
  SAR_PIN_LOCKED = 0x0A000025,
  SAR_PIN_INVALID = 0x0A000026,
  SAR_PIN_LEN_RANGE = 0x0A000027,
  SAR_USER_TYPE_INVALID = 0x0A00002A,
  SAR_APPLICATION_NAME_INVALID = 0x0A00002B,
  SAR_APPLICATION_EXISTS = 0x0A00002C,
  SAR_USER_NOT_LOGGED_IN = 0x0A00002D,
  SAR_APPLICATION_NOT_EXISTS = 0x0A00002E,
  SAR_FILE_ALREADY_EXIST = 0x0A00002F,
  SAR_NO_ROOM = 0x0A000030,
  SAR_FILE_NOT_EXIST = 0x0A000031,
};

// PIN types.
inline constexpr ULONG ADMIN_TYPE = 0;
inline constexpr ULONG USER_TYPE = 1;

// Algorithm identifiers (GM/T 0006).
inline constexpr ULONG SGD_SM1_ECB = 0x00000101;
inline constexpr ULONG SGD_SMS4_ECB = 0x00000401;
inline constexpr ULONG SGD_SM2_1 = 0x00020100;
inline constexpr ULONG SGD_SM2_3 = 0x00020400;
inline constexpr ULONG SGD_SM3 = 0x00000001;
inline constexpr ULONG SGD_SHA1 = 0x00000002;
inline constexpr ULONG SGD_SHA256 = 0x00000004;
inline constexpr ULONG SGD_RSA = 0x00010000;

// Container types reported by SKF_GetContainerType.
inline constexpr ULONG kContainerEmpty = 0;
// exportPublicBlob compares against these values to choose the blob form.
inline constexpr ULONG kContainerRsa = 1;
inline constexpr ULONG kContainerSm2 = 2;

// Key selector of SKF_PrvKeyDecrypt: the platform's key-spec numbering.
inline constexpr ULONG kKeySpecExchange = 1;
inline constexpr ULONG kKeySpecSignature = 2;

// Device states of SKF_GetDevState.
inline constexpr ULONG DEV_ABSENT_STATE = 0;
inline constexpr ULONG DEV_PRESENT_STATE = 1;

}  // namespace softskf
