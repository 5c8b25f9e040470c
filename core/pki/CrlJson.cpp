/*
 * Writes a CRL as one JSON object. The update times and issuer are always written; the Base64 text
 * and the revoked list are added only when their flags ask for them.
 */
#include "core/gateway/AnswerWriters.h"
#include "core/pki/CertJson.h"
#include "core/pki/Crl.h"

namespace sigvale {

void writeCrlInfo(JsonWriter& w, const Crl& crl, bool needRevoked, bool needB64) {
  w.StartObject();
  writeUint(w, u"lastUpdate", static_cast<uint32_t>(crl.getLastUpdate()));
  writeUint(w, u"nextUpdate", static_cast<uint32_t>(crl.getNextUpdate()));
  DistinguishedName issuer;
  // Whatever getIssuer returns is ignored, so the issuer key is written from whatever name it left
  // behind.
  crl.getIssuer(issuer);
  writeKey(w, u"issuer");
  writeDn(w, issuer);
  if (needB64) {
    std::u16string b64;
    crl.getB64(b64);
    writeStr(w, u"b64", b64);
  }
  if (needRevoked) {
    std::vector<RevokedEntry> revoked;
    crl.getRevokedList(revoked);
    writeKey(w, u"revokedInfoList");
    w.StartArray();
    // Each revoked entry becomes one object, in the order getRevokedList returned them.
    for (const RevokedEntry& e : revoked) {
      w.StartObject();
      // Key spellings are part of the interface.
      writeStr(w, u"serialnumber", e.serialNumber);
      writeUint(w, u"rebocationDate", static_cast<uint32_t>(e.revocationDate));
      w.EndObject();
    }
    w.EndArray();
  }
  w.EndObject();
}

}  // namespace sigvale
