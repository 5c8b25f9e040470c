#pragma once
// The software token as a vendor-library user sees it: softskf.so loaded by path, its
// entry points looked up by name. Tokens are made with softskf-tool.
#include <dlfcn.h>

#include <string>
#include <vector>

#include "core/skf/SkfFunctions.h"
#include "softskf/SkfTypes.h"

namespace softskf::test {

struct SkfApi {
  void* lib = nullptr;
#define SKF_FN(name, ...) ULONG (*name)(__VA_ARGS__) = nullptr;
  SKF_FN(SKF_EnumDev, BOOL, LPSTR, ULONG*)
  SKF_FN(SKF_ConnectDev, LPSTR, DEVHANDLE*)
  SKF_FN(SKF_DisConnectDev, DEVHANDLE)
  SKF_FN(SKF_GetDevState, LPSTR, ULONG*)
  SKF_FN(SKF_GetDevInfo, DEVHANDLE, DEVINFO*)
  SKF_FN(SKF_EnumApplication, DEVHANDLE, LPSTR, ULONG*)
  SKF_FN(SKF_OpenApplication, DEVHANDLE, LPSTR, HAPPLICATION*)
  SKF_FN(SKF_VerifyPIN, HAPPLICATION, ULONG, LPSTR, ULONG*)
  SKF_FN(SKF_ChangePIN, HAPPLICATION, ULONG, LPSTR, LPSTR, ULONG*)
  SKF_FN(SKF_UnblockPIN, HAPPLICATION, LPSTR, LPSTR, ULONG*)
  SKF_FN(SKF_GetPINInfo, HAPPLICATION, ULONG, ULONG*, ULONG*, BOOL*)
  SKF_FN(SKF_ClearSecureState, HAPPLICATION)
  SKF_FN(SKF_EnumContainer, HAPPLICATION, LPSTR, ULONG*)
  SKF_FN(SKF_CreateContainer, HAPPLICATION, LPSTR, HCONTAINER*)
  SKF_FN(SKF_OpenContainer, HAPPLICATION, LPSTR, HCONTAINER*)
  SKF_FN(SKF_DeleteContainer, HAPPLICATION, LPSTR)
  SKF_FN(SKF_GetContainerType, HCONTAINER, ULONG*)
  SKF_FN(SKF_GenECCKeyPair, HCONTAINER, ULONG, ECCPUBLICKEYBLOB*)
  SKF_FN(SKF_GenRSAKeyPair, HCONTAINER, ULONG, RSAPUBLICKEYBLOB*)
  SKF_FN(SKF_ImportECCKeyPair, HCONTAINER, ENVELOPEDKEYBLOB*)
  SKF_FN(SKF_ExportPublicKey, HCONTAINER, BOOL, BYTE*, ULONG*)
  SKF_FN(SKF_ImportCertificate, HCONTAINER, BOOL, BYTE*, ULONG)
  SKF_FN(SKF_ExportCertificate, HCONTAINER, BOOL, BYTE*, ULONG*)
  SKF_FN(SKF_ECCSignData, HCONTAINER, BYTE*, ULONG, ECCSIGNATUREBLOB*)
  SKF_FN(SKF_ECCVerify, DEVHANDLE, ECCPUBLICKEYBLOB*, BYTE*, ULONG, ECCSIGNATUREBLOB*)
  SKF_FN(SKF_ExtECCEncrypt, DEVHANDLE, ECCPUBLICKEYBLOB*, BYTE*, ULONG, ECCCIPHERBLOB*)
  SKF_FN(SKF_RSASignData, HCONTAINER, BYTE*, ULONG, BYTE*, ULONG*)
  SKF_FN(SKF_PrvKeyDecrypt, HCONTAINER, ULONG, ECCCIPHERBLOB*, BYTE*, ULONG*)
#undef SKF_FN

  // Loads the library from the build tree; false with `error` filled when it cannot.
  bool load(std::string& error);
  void* symbol(const char* name) const { return lib ? dlsym(lib, name) : nullptr; }
};

// The library, loaded once for the test process (never unloaded, like the system does).
const SkfApi& skf();

// Runs softskf-tool with the arguments; returns its exit status, stdout in `out`.
int runTool(const std::vector<std::string>& args, std::string* out = nullptr);

// Creates a plugged token with a cheap key derivation (tests only).
void makeToken(const std::string& name, const std::string& serial, const std::string& userPin = "11111111",
               const std::string& soPin = "12345678", unsigned userRetry = 6, unsigned kdfIterations = 1000);

// Splits a NUL-separated name list that ends with an empty name.
std::vector<std::string> splitNames(const std::vector<char>& list);

// The 80 names of the SKF interface the system binds.
inline constexpr auto& kSkfNames = sigvale::kSkfFunctionNames;

}  // namespace softskf::test
