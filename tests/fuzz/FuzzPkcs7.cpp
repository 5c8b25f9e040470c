// Feeds arbitrary bytes to the PKCS#7 parser, every accessor, the signature checks and the
// "pkcs7Info" writer; a message that parses must re-encode to one that parses the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/gateway/SmOids.h"
#include "core/pki/Pkcs7.h"
#include "core/pki/Pkcs7Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sigvale;
  static const bool oids = (addSmOids(), true);
  (void)oids;
  Pkcs7 p7;
  if (p7.init(BinData(data, static_cast<uint32_t>(size))) != 0) return 0;

  JsonBuffer buf;
  JsonWriter w(buf);
  writePkcs7Info(w, p7, true, true, true);

  int index = -1;
  const BinData content(data, static_cast<uint32_t>(size < 32 ? size : 32));
  p7.verify(index);
  p7.verifyDetached(content, index);
  for (int i = 0; i < p7.getNumOfCert(); ++i) {
    Cert cert;
    if (p7.getCert(i, cert) != 0) std::abort();
    p7.verifyWithCert(cert);
    p7.verifyWithCertDetached(content, cert);
  }
  BinData bytes;
  for (int i = 0; i < p7.getNumOfRecipInfo(); ++i) {
    RecipInfo ri;
    if (p7.getRecipInfo(i, ri) != 0) std::abort();
    ri.getEncKey(bytes);
  }
  EncContent ec;
  if (p7.getEncContent(ec) == 0) {
    ec.getEncData(bytes);
    ec.getIV(bytes);
    ec.getSymmAlg();
  }
  p7.getContent(bytes);

  BinData der;
  Pkcs7 again;
  if (p7.getDer(der) == 0 && (again.init(der) != 0 || again.isSigned() != p7.isSigned() ||
                              again.getNumOfCert() != p7.getNumOfCert())) {
    std::abort();
  }
  return 0;
}
