/*
 * Gives each SKF entry point its exported symbol name, one string per SkfFn value. The string at
 * index i names the enumerator whose value is i, so the two lists must change together and keep
 * the same order. The array is declared with kSkfFunctionCount elements, so a list that is too
 * long does not compile.
 */
#include "core/skf/SkfFunctions.h"

namespace sigvale {

// A new entry point needs its string here at the same position as its new enumerator, or every
// later pairing shifts by one.
const char* const kSkfFunctionNames[kSkfFunctionCount] = {
    "SKF_WaitForDevEvent", "SKF_CancelWaitForDevEvent", "SKF_EnumDev", "SKF_ConnectDev", "SKF_DisConnectDev",
    "SKF_GetDevState", "SKF_SetLabel", "SKF_GetDevInfo", "SKF_LockDev", "SKF_UnlockDev", "SKF_Transmit",
    "SKF_ChangeDevAuthKey", "SKF_DevAuth", "SKF_ChangePIN", "SKF_GetPINInfo", "SKF_VerifyPIN", "SKF_UnblockPIN",
    "SKF_ClearSecureState", "SKF_CreateApplication", "SKF_EnumApplication", "SKF_DeleteApplication",
    "SKF_OpenApplication", "SKF_CloseApplication", "SKF_CreateFile", "SKF_DeleteFile", "SKF_EnumFiles",
    "SKF_GetFileInfo", "SKF_ReadFile", "SKF_WriteFile", "SKF_CreateContainer", "SKF_DeleteContainer",
    "SKF_OpenContainer", "SKF_CloseContainer", "SKF_EnumContainer", "SKF_GetContainerType", "SKF_GenRandom",
    "SKF_GenExtRSAKey", "SKF_GenRSAKeyPair", "SKF_ImportRSAKeyPair", "SKF_RSASignData", "SKF_RSAVerify",
    "SKF_RSAExportSessionKey", "SKF_ExtRSAPubKeyOperation", "SKF_ExtRSAPriKeyOperation", "SKF_RSADecrypt",
    "SKF_GenECCKeyPair", "SKF_ImportECCKeyPair", "SKF_ECCSignData", "SKF_ECCVerify", "SKF_ECCExportSessionKey",
    "SKF_ExtECCEncrypt", "SKF_ExtECCDecrypt", "SKF_ExtECCSign", "SKF_ExtECCVerify",
    "SKF_GenerateAgreementDataWithECC", "SKF_GenerateKeyWithECC", "SKF_GenerateAgreementDataAndKeyWithECC",
    "SKF_ExportPublicKey", "SKF_ImportSessionKey", "SKF_SetSymmKey", "SKF_EncryptInit", "SKF_Encrypt",
    "SKF_EncryptUpdate", "SKF_EncryptFinal", "SKF_DecryptInit", "SKF_Decrypt", "SKF_DecryptUpdate",
    "SKF_DecryptFinal", "SKF_DigestInit", "SKF_Digest", "SKF_DigestUpdate", "SKF_DigestFinal", "SKF_MacInit",
    "SKF_Mac", "SKF_MacUpdate", "SKF_MacFinal", "SKF_CloseHandle", "SKF_ImportCertificate",
    "SKF_ExportCertificate", "SKF_PrvKeyDecrypt"};

}  // namespace sigvale
