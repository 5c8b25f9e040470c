/*
 * Builds one shared test world per process and gives route calls a parsed answer. SetUpTestSuite
 * creates a client for the core library, a temporary folder, and a set of RSA, SM2 and P-256
 * certificates and keys made by the openssl command. Every suite derived from ServiceFixture
 * shares these static members, so the first suite to run builds them and later suites reuse them.
 * call() checks that the gateway accepted the call and returns the JSON answer, and retCode()
 * reads the route's own result from that answer.
 */
#include "tests/services/ServiceFixture.h"

#include "core/gateway/Base64.h"

namespace sigvale::test {

std::unique_ptr<TempProfile> ServiceFixture::dir_;
std::unique_ptr<OpenSslPki> ServiceFixture::pki_;
std::unique_ptr<CoreClient> ServiceFixture::core_;

void ServiceFixture::SetUpTestSuite() {
  // googletest calls SetUpTestSuite once for each derived suite, but the statics belong to
  // ServiceFixture, so this return keeps a single PKI for the whole process.
  if (pki_) return;
  core_ = std::make_unique<CoreClient>();
  dir_ = std::make_unique<TempProfile>();
  auto pki = std::make_unique<OpenSslPki>(dir_->root());
  const KeySpec rsa{"rsa", 2048, "sha256"};
  const KeySpec sm2{"sm2", 0, ""};
  pki->makeCa("rsaCa", rsa, "/C=CN/O=Acme/CN=Test CA");
  // Same name, other key: the wrong issuer.
  pki->makeCa("otherCa", rsa, "/C=CN/O=Acme/CN=Test CA");
  pki->issue("alice", rsa, "/C=CN/O=Acme/CN=Alice", "rsaCa", rsa, "keyUsage=digitalSignature,keyEncipherment");
  pki->makeCa("sm2Ca", sm2, "/C=CN/O=Acme/CN=Test SM2 CA");
  pki->issue("bob", sm2, "/C=CN/O=Acme/CN=Bob", "sm2Ca", sm2, "keyUsage=digitalSignature,keyEncipherment");
  // p256 is self-signed, so it serves both as a certificate and as its own CA in the verify tests.
  pki->makeCa("p256", {"p256", 0, "sha256"}, "/CN=P-256 Holder");
  // pki_ is set only after every step has succeeded, so a throw leaves it null and the next suite
  // rebuilds everything from the start.
  pki_ = std::move(pki);  // only a complete set counts as made
}

rapidjson::Document ServiceFixture::call(const std::string& route, const std::string& params) const {
  const Answer a = core_->callU8(route, params);
  // A code of 0 here only means the gateway took the call; a route's failure is reported in the
  // answer's retCode.
  EXPECT_EQ(a.code, 0u) << route << " " << params;
  rapidjson::Document doc;
  doc.Parse(a.json.c_str());
  EXPECT_TRUE(doc.IsObject()) << a.json;
  // An unparsable answer becomes an empty object, so HasMember and retCode() still work on it and
  // report the 0xDEADBEEF sentinel.
  if (!doc.IsObject()) doc.SetObject();
  return doc;
}

std::string ServiceFixture::b64(const std::string& bytes) { return b64Encode(bytes.data(), bytes.size()); }

uint32_t retCode(const rapidjson::Document& answer) {
  // 0xDEADBEEF stands for a missing or non-unsigned retCode, and no test row expects that value.
  return answer.HasMember("retCode") && answer["retCode"].IsUint() ? answer["retCode"].GetUint() : 0xDEADBEEF;
}

}  // namespace sigvale::test
