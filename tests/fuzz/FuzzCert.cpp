// libFuzzer target: certificate parsing and the certificate JSON, plus the platform's name
// rendering on the raw bytes. Built with clang only (see tests/fuzz/CMakeLists.txt).
#include <cstddef>
#include <cstdint>

#include "core/gateway/Json.h"
#include "core/pki/CertJson.h"
#include "core/gateway/SmOids.h"
#include "platform/certname/CertName.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool oids = (sigvale::addSmOids(), true);
  (void)oids;

  sigvale::Cert cert;
  if (cert.init(data, size) == 0) {
    sigvale::JsonBuffer buf;
    sigvale::JsonWriter w(buf);
    sigvale::writeCertInfo(w, cert, true);
  }

  using namespace sigvale::platform;
  const CERT_NAME_BLOB blob{static_cast<uint32_t>(size), data};
  char16_t out[64];
  for (uint32_t type : {CERT_SIMPLE_NAME_STR, CERT_OID_NAME_STR, CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG}) {
    const uint32_t need = CertNameToStrW(X509_ASN_ENCODING, &blob, type, nullptr, 0);
    const uint32_t got = CertNameToStrW(X509_ASN_ENCODING, &blob, type, out, 64);
    if (got == 0 || got > 64 || (need <= 64 && got != need) || out[got - 1] != 0) __builtin_trap();
  }
  return 0;
}
