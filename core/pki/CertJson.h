#pragma once
// The one JSON shape of a certificate, a name and a key location. Each writer writes a value, so
// the caller writes the member key first. Writers never fail: a getter that fails leaves its member
// at the neutral value ("" , 0 or []).
#include "core/gateway/Json.h"
#include "core/pki/CertAndKeyInfo.h"

namespace sigvale {

// The extension OIDs the certificate object lists under "extension", in this order.
inline constexpr const char* kReportedExtensionOids[] = {"1.2.156.102001.1.1", "1.2.156.102001.1.3",
                                                         "1.2.156.102001.1.4"};

void writeCertInfo(JsonWriter& w, const Cert& cert, bool withB64);
void writeDn(JsonWriter& w, const DistinguishedName& name);
void writePriKeyInfo(JsonWriter& w, const PriKeyInfo& info);
void writeCertAndKeyInfo(JsonWriter& w, const CertAndKeyInfo& record, bool withB64);

}  // namespace sigvale
