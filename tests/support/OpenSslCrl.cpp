/*
 * Builds a CRL with the openssl command. It writes a CA database with one revoked row per spec, an
 * attribute file, and a minimal config naming that database. It then runs `openssl ca -gencrl`
 * with the given last and next update times, converts the PEM result to DER and returns those
 * bytes. Each file is named after `name` in the PKI folder.
 */
#include "tests/support/OpenSslCrl.h"

#include "tests/support/Shell.h"
#include "tests/support/TempProfile.h"

namespace sigvale::test {

std::string makeCrl(const OpenSslPki& pki, const std::string& name, const std::string& ca, const KeySpec& caKey,
                    const CrlSpec& crlSpec) {
  const std::string index = pki.path(name + ".index");
  std::string rows;
  for (const RevokedSpec& r : crlSpec.revoked) {
    // Database columns: status R, a fixed expiry field, revocation date, serial, file name and
    // subject.
    rows += "R\t301231235959Z\t" + r.date + "\t" + r.serialHex + "\tunknown\t/CN=revoked " + r.serialHex + "\n";
  }
  writeFile(index, rows);
  writeFile(index + ".attr", "unique_subject = no\n");
  const std::string cfg = pki.path(name + ".cnf");
  writeFile(cfg, "[ca]\ndefault_ca = d\n[d]\ndatabase = " + index + "\ndefault_md = " + crlSpec.md + "\n");
  // An SM2 CA signs with SM3 and the distinguishing identifier whatever crlSpec.md says; other CAs
  // use crlSpec.md.
  const std::string md = caKey.alg == "sm2" ? std::string(" -md sm3 -sigopt distid:") + kSm2DistId : " -md " + crlSpec.md;
  const std::string pem = pki.path(name + ".crl.pem");
  const std::string der = pki.path(name + ".crl");
  mustRun("openssl ca -batch -config " + shellQuote(cfg) + " -gencrl -keyfile " + shellQuote(pki.key(ca)) +
          " -cert " + shellQuote(pki.pem(ca)) + md + " -crl_lastupdate " + crlSpec.lastUpdate + " -crl_nextupdate " +
          crlSpec.nextUpdate + " -out " + shellQuote(pem));
  mustRun("openssl crl -in " + shellQuote(pem) + " -outform DER -out " + shellQuote(der));
  return readFile(der);
}

}  // namespace sigvale::test
