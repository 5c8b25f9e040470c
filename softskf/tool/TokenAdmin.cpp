/*
 * Implements the token administration commands on top of TokenStore: creating, listing, showing
 * and editing tokens. Read-only commands open a shared TokenTxn and print from its record. Edits
 * go through changeContainer, which first checks the user PIN with verifyPin, then takes an
 * exclusive TokenTxn, changes the application in memory and saves it. Results are SAR codes, which
 * codeText turns into readable text.
 */
#include "softskf/tool/TokenAdmin.h"

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <fstream>
#include <iomanip>
#include <iterator>
#include <memory>
#include <sstream>

#include "softskf/PinService.h"
#include "softskf/Sealing.h"
#include "softskf/TokenStore.h"

namespace softskf::tool {
namespace {

std::string randomSerial() {
  Bytes b;
  // Eight random bytes give a 16-digit serial, within the 31-character limit that initToken
  // applies to given serials.
  randomBytes(b, 8);
  std::ostringstream s;
  // int(c) makes the stream print a number instead of a character; setw is set again for each byte
  // because it resets after every output.
  for (uint8_t c : b) s << std::hex << std::setw(2) << std::setfill('0') << int(c);
  return s.str();
}

std::string certSubject(const Bytes& der) {
  const uint8_t* p = der.data();
  // A parse failure gives null, and the placeholder text is shown in place of a subject.
  std::unique_ptr<X509, decltype(&X509_free)> x(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
  if (!x) return "(not a certificate)";
  char buf[512];
  // The subject text is limited to the buffer size.
  X509_NAME_oneline(X509_get_subject_name(x.get()), buf, sizeof buf);
  return buf;
}

const char* typeName(uint32_t t) { return t == kContainerRsa ? "RSA" : t == kContainerSm2 ? "SM2" : "empty"; }

// Reads a certificate file in DER or PEM form into DER.
bool readCertificate(const std::string& path, Bytes& der) {
  std::ifstream f(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Reading to the end sets failbit together with eofbit; failbit without eofbit means the file
  // could not be opened or read.
  if (!f && !f.eof()) return false;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
  // PEM is tried first; if that fails, the raw bytes are parsed as DER.
  std::unique_ptr<X509, decltype(&X509_free)> x(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  if (!x) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    x.reset(d2i_X509(nullptr, &p, static_cast<long>(text.size())));
  }
  if (!x) return false;
  uint8_t* out = nullptr;
  // Re-encoding yields DER whatever the input form. OpenSSL allocates the buffer, which is freed
  // after the copy.
  int n = i2d_X509(x.get(), &out);
  if (n <= 0) return false;
  der.assign(out, out + n);
  OPENSSL_free(out);
  return true;
}

// Proves the user PIN, then changes the container under the same kind of transaction.
template <class F>
ULONG changeContainer(const std::string& token, const std::string& app, const std::string& container,
                      const std::string& userPin, F&& change) {
  Bytes dataKey;
  ULONG retry = 0;
  // The PIN is checked before the exclusive lock is taken. The data key it returns is not used
  // here, so it is wiped at once.
  ULONG rv = verifyPin(token, app, USER_TYPE, userPin, &retry, dataKey);
  wipe(dataKey);
  if (rv) return rv;
  TokenTxn txn(token, true);
  if (txn.status()) return txn.status();
  AppRecord* a = txn.record().findApp(app);
  if (!a) return SAR_APPLICATION_NOT_EXISTS;
  // A nonzero result from the callback returns without saving, so the in-memory change is dropped
  // with the transaction.
  if (ULONG crv = change(*a)) return crv;
  return txn.save();
}

}  // namespace

std::string codeText(ULONG rv) {
  std::ostringstream s;
  // The code is zero-padded to 8 hex digits, and known codes get a short description after it.
  s << "0x" << std::hex << std::setw(8) << std::setfill('0') << rv;
  switch (rv) {
    case SAR_PIN_INCORRECT: s << " (PIN incorrect)"; break;
    case SAR_PIN_LOCKED: s << " (PIN locked)"; break;
    case SAR_PIN_LEN_RANGE: s << " (PIN length out of range)"; break;
    case SAR_DEVICE_REMOVED: s << " (token not plugged)"; break;
    case SAR_FILE_ALREADY_EXIST: s << " (already exists)"; break;
    case SAR_FILE_NOT_EXIST: s << " (not found)"; break;
    case SAR_APPLICATION_NOT_EXISTS: s << " (no such application)"; break;
    case SAR_NAMELENERR: s << " (invalid name)"; break;
    default: break;
  }
  return s.str();
}

ULONG initToken(const InitOptions& o) {
  if (!validTokenName(o.token)) return SAR_NAMELENERR;
  // Label and serial are limited to 31 characters each; a zero iteration count is refused.
  if (o.label.size() > 31 || o.serial.size() > 31) return SAR_INVALIDPARAMERR;
  if (o.kdfIterations == 0) return SAR_INVALIDPARAMERR;
  TokenRecord t;
  t.serial = o.serial.empty() ? randomSerial() : o.serial;
  t.label = o.label;
  t.kdfIterations = o.kdfIterations;
  AppRecord app;
  if (ULONG rv = makeApp(o.app, o.soPin, o.soRetry, o.userPin, o.userRetry, o.kdfIterations, app)) return rv;
  // Cleared after makeApp, so a new token starts with the user PIN's isDefault false whatever
  // makeApp set.
  app.user.isDefault = false;
  t.apps.push_back(app);
  return createToken(o.token, t);
}

void listAll(std::ostream& out) {
  for (bool plugged : {true, false}) {
    for (const auto& name : listTokens(plugged)) {
      out << name << "\t" << (plugged ? "plugged" : "unplugged");
      if (plugged) {
        // Each token gets its own shared transaction; a plugged token whose record fails to load
        // is still listed, without serial or label.
        TokenTxn txn(name, false);
        if (txn.status() == SAR_OK)
          out << "\tserial=" << txn.record().serial << "\tlabel=" << txn.record().label;
      }
      out << "\n";
    }
  }
}

ULONG showToken(const std::string& token, std::ostream& out) {
  TokenTxn txn(token, false);
  if (txn.status()) return txn.status();
  const TokenRecord& t = txn.record();
  out << "token " << token << "\n  serial: " << t.serial << "\n  label: " << t.label
      << "\n  kdf iterations: " << t.kdfIterations << "\n";
  for (const auto& a : t.apps) {
    out << "  application " << a.name << "\n    user PIN: " << a.user.remaining << "/" << a.user.maxRetry
        << " tries left" << (a.user.remaining == 0 ? " (locked)" : "") << "\n    admin PIN: " << a.admin.remaining
        << "/" << a.admin.maxRetry << " tries left" << (a.admin.remaining == 0 ? " (locked)" : "") << "\n";
    for (const auto& c : a.containers) {
      out << "    container " << c.name << " (" << typeName(c.type) << ")\n";
      for (bool sign : {true, false}) {
        // Key presence follows hasKey, meaning a non-empty public key; the certificate subject is
        // parsed from the stored DER.
        const KeySlot& s = c.slot(sign);
        out << "      " << (sign ? "sign" : "enc ") << ": key " << (s.hasKey() ? "yes" : "no") << ", certificate "
            << (s.certificate.empty() ? std::string("none") : certSubject(s.certificate)) << "\n";
      }
    }
  }
  return SAR_OK;
}

ULONG deleteContainer(const std::string& token, const std::string& app, const std::string& container,
                      const std::string& userPin) {
  // Erases the first container with that name and returns right away, so the erased iterator is
  // never advanced.
  return changeContainer(token, app, container, userPin, [&](AppRecord& a) -> ULONG {
    for (auto it = a.containers.begin(); it != a.containers.end(); ++it) {
      if (it->name == container) {
        a.containers.erase(it);
        return SAR_OK;
      }
    }
    return SAR_FILE_NOT_EXIST;
  });
}

ULONG importCertificate(const std::string& token, const std::string& app, const std::string& container, bool signSlot,
                        const std::string& certFile, const std::string& userPin) {
  Bytes der;
  // The file is read before verifyPin is called, so an unreadable or invalid certificate fails
  // first with SAR_INDATAERR.
  if (!readCertificate(certFile, der)) return SAR_INDATAERR;
  return changeContainer(token, app, container, userPin, [&](AppRecord& a) -> ULONG {
    ContainerRecord* c = a.findContainer(container);
    if (!c) return SAR_FILE_NOT_EXIST;
    // Replaces any certificate already in the slot; it is not compared against the slot's key.
    c->slot(signSlot).certificate = der;
    return SAR_OK;
  });
}

}  // namespace softskf::tool
