#pragma once
// Each benchmark of ours paired with its peer, by Google Benchmark name.
#include <string>
#include <vector>

namespace sigvale::bench {

struct Pair {
  std::string ours;
  std::string peer;
};

inline const std::vector<Pair>& pairs() {
  static const std::vector<Pair> all = {
      {"BM_RandThroughGateway", "BM_RandBareRapidJson"},
      {"BM_SkfEccSignData", "BM_OpenSslSm2SignDigest"},
      {"BM_StoreList/1000", "BM_OpenSslParse/1000"},
      {"BM_StoreList/10000", "BM_OpenSslParse/10000"},
      {"BM_StoreFindByKeyProv/1000", "BM_OpenSslParse/1000"},
      {"BM_StoreFindByKeyProv/10000", "BM_OpenSslParse/10000"},
      {"BM_CspSignRsa2048", "BM_OpenSslSignRsa2048"},
      {"BM_CspSignSm2", "BM_OpenSslSignSm2"},
      {"BM_WinSignRawSm2", "BM_OpenSslSignSm2"},
      {"BM_WinListCerts/1000", "BM_OpenSslParse/1000"},
      {"BM_Sm3_1MiB_Ours", "BM_Sm3_1MiB_OpenSsl"},
      {"BM_Sm4Ecb_1MiB_SymmUtil", "BM_Sm4Ecb_1MiB_OpenSsl"},
      {"BM_Sm2Verify_Ours", "BM_Sm2Verify_OpenSsl"},
      {"BM_Sm2Encrypt32_Ours", "BM_Sm2Encrypt32_OpenSsl"},
      // The bridge's per-request cost against the same request in-process.
      {"BM_RandThroughBridge/real_time", "BM_RandThroughGateway"},
      // Child-process CPU time (manual time) on a 64 MiB file.
      {"BM_SymmRoute_Aes128/64/manual_time", "BM_OpensslEnc_Aes128/64/manual_time"},
      {"BM_SymmRoute_Sm4/64/manual_time", "BM_OpensslEnc_Sm4/64/manual_time"},
      // The SM engine alone (sigvale_bench_sm).
      {"BM_SmSm2SignDigest_Ours", "BM_SmSm2SignDigest_OpenSsl"},
      {"BM_SmSm2VerifyDigest_Ours", "BM_SmSm2VerifyDigest_OpenSsl"},
      {"BM_SmSm2Encrypt32_Ours", "BM_SmSm2Encrypt32_OpenSsl"},
      {"BM_SmSm2Decrypt32_Ours", "BM_SmSm2Decrypt32_OpenSsl"},
      {"BM_SmSm4EcbDecrypt1MiB_Ours", "BM_SmSm4EcbDecrypt1MiB_OpenSsl"},
      {"BM_SmSm4CbcDecrypt1MiB_Ours", "BM_SmSm4CbcDecrypt1MiB_OpenSsl"},
      {"BM_SmSm3_1MiB_Ours", "BM_SmSm3_1MiB_OpenSsl"},
      {"BM_Pkcs7VerifyRsa1KiB_Ours", "BM_Pkcs7VerifyRsa1KiB_OpenSsl"},
      {"BM_Crl10k_Render_Ours", "BM_Crl10k_Walk_OpenSsl"},
      // The token edition's signature route against a bare SKF signature on the same token.
      {"BM_TokenSigndata1KiB", "BM_SkfOneShotSign1KiB"},
      {"BM_TokenSigndata1KiB", "BM_SkfSessionSign1KiB"},
      // The legacy server's routes through its dispatch.
      {"BM_LegacySignSm2", "BM_WinSignRawSm2"},
      {"BM_LegacyVerifyPkcs7Rsa2048", "BM_OpenSslPkcs7VerifyRsa2048"},
  };
  return all;
}

}  // namespace sigvale::bench
