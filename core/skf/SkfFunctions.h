/*
 * Gives each SKF entry point a fixed index through SkfFn, so an array of resolved addresses
 * (SkfEntryPoints) and the name table share one numbering. Count ends the enumeration and sizes
 * both arrays. The skffn aliases are the C signatures an entry point is cast to before it is
 * called. Each alias must match the exported function exactly, because a mismatched cast calls
 * with the wrong argument layout.
 */
#pragma once
// The SKF (GM/T 0016) entry points a vendor library exports, in binding order, and the typed
// signatures of the ones this library calls. The C types come from the software token's
// layout header, shared so that caller and token agree byte for byte.
#include <array>
#include <cstddef>
#include <cstdint>

#include "softskf/SkfTypes.h"

namespace sigvale {

// The underlying type is size_t so a value converts straight into an array index. No enumerator is
// given an explicit value, so they run from 0 with no gaps.
enum class SkfFn : size_t {
  WaitForDevEvent, CancelWaitForDevEvent, EnumDev, ConnectDev, DisConnectDev, GetDevState, SetLabel,
  GetDevInfo, LockDev, UnlockDev, Transmit, ChangeDevAuthKey, DevAuth, ChangePIN, GetPINInfo, VerifyPIN,
  UnblockPIN, ClearSecureState, CreateApplication, EnumApplication, DeleteApplication, OpenApplication,
  CloseApplication, CreateFile, DeleteFile, EnumFiles, GetFileInfo, ReadFile, WriteFile, CreateContainer,
  DeleteContainer, OpenContainer, CloseContainer, EnumContainer, GetContainerType, GenRandom, GenExtRSAKey,
  GenRSAKeyPair, ImportRSAKeyPair, RSASignData, RSAVerify, RSAExportSessionKey, ExtRSAPubKeyOperation,
  ExtRSAPriKeyOperation, RSADecrypt, GenECCKeyPair, ImportECCKeyPair, ECCSignData, ECCVerify,
  ECCExportSessionKey, ExtECCEncrypt, ExtECCDecrypt, ExtECCSign, ExtECCVerify, GenerateAgreementDataWithECC,
  GenerateKeyWithECC, GenerateAgreementDataAndKeyWithECC, ExportPublicKey, ImportSessionKey, SetSymmKey,
  EncryptInit, Encrypt, EncryptUpdate, EncryptFinal, DecryptInit, Decrypt, DecryptUpdate, DecryptFinal,
  DigestInit, Digest, DigestUpdate, DigestFinal, MacInit, Mac, MacUpdate, MacFinal, CloseHandle,
  ImportCertificate, ExportCertificate, PrvKeyDecrypt,
  // Not an entry point: its value equals the number of enumerators before it.
  Count
};

// With Count at position 80, this is 80, and the valid indexes run from 0 to 79.
inline constexpr size_t kSkfFunctionCount = static_cast<size_t>(SkfFn::Count);
static_assert(kSkfFunctionCount == 80);

// "SKF_" names in binding order.
extern const char* const kSkfFunctionNames[kSkfFunctionCount];

using SkfEntryPoints = std::array<void*, kSkfFunctionCount>;

namespace skffn {
using EnumDev = ULONG (*)(BOOL, LPSTR, ULONG*);
using ConnectDev = ULONG (*)(LPSTR, DEVHANDLE*);
using DisConnectDev = ULONG (*)(DEVHANDLE);
using GetDevInfo = ULONG (*)(DEVHANDLE, DEVINFO*);
using EnumApplication = ULONG (*)(DEVHANDLE, LPSTR, ULONG*);
using OpenApplication = ULONG (*)(DEVHANDLE, LPSTR, HAPPLICATION*);
using VerifyPIN = ULONG (*)(HAPPLICATION, ULONG, LPSTR, ULONG*);
using EnumContainer = ULONG (*)(HAPPLICATION, LPSTR, ULONG*);
using OpenContainer = ULONG (*)(HAPPLICATION, LPSTR, HCONTAINER*);
using CreateContainer = ULONG (*)(HAPPLICATION, LPSTR, HCONTAINER*);
using GetContainerType = ULONG (*)(HCONTAINER, ULONG*);
using ExportPublicKey = ULONG (*)(HCONTAINER, BOOL, BYTE*, ULONG*);
using ExportCertificate = ULONG (*)(HCONTAINER, BOOL, BYTE*, ULONG*);
using ImportCertificate = ULONG (*)(HCONTAINER, BOOL, BYTE*, ULONG);
using GenECCKeyPair = ULONG (*)(HCONTAINER, ULONG, ECCPUBLICKEYBLOB*);
using GenRSAKeyPair = ULONG (*)(HCONTAINER, ULONG, RSAPUBLICKEYBLOB*);
using ImportECCKeyPair = ULONG (*)(HCONTAINER, ENVELOPEDKEYBLOB*);
using ECCSignData = ULONG (*)(HCONTAINER, BYTE*, ULONG, ECCSIGNATUREBLOB*);
using RSASignData = ULONG (*)(HCONTAINER, BYTE*, ULONG, BYTE*, ULONG*);
using PrvKeyDecrypt = ULONG (*)(HCONTAINER, ULONG, ECCCIPHERBLOB*, BYTE*, ULONG*);
}  // namespace skffn

}  // namespace sigvale
