/*
 * Holds the request fields each core-library route expects, and checks a JSON parameter text
 * against them. Shared field groups are defined once and concatenated in order by join.
 * knownRoutes maps each route name to its list, and findRoute looks a name up. fieldProblems
 * parses the parameters and reports at most one problem per expected field: a missing field,
 * malformed Base64, or a wrong JSON type. Text that is not valid JSON yields no problems here.
 */
#include "cli/RouteFields.h"

#include <rapidjson/document.h>

#include <cctype>

namespace sigvale::cli {

namespace {

using T = FieldType;

// Field groups that several routes read the same way, in reading order.
std::vector<RouteField> join(std::initializer_list<std::vector<RouteField>> parts) {
  // Concatenates the groups in the order given, so join({kKeyAndCert, kHash}) yields
  // certStoreName, b64cert, hashAlg. A name that appears in two groups is kept twice.
  std::vector<RouteField> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The genCsr field list, shared by the /win and /skf genCsr routes.
const std::vector<RouteField> kGenCsr = {{"mode", T::Unsigned},     {"subject", T::String},  {"provName", T::String},
                                         {"provType", T::Unsigned}, {"containerName", T::String},
                                         {"keySpec", T::Unsigned},  {"keyAlg", T::Unsigned}, {"hashAlg", T::Unsigned},
                                         {"opation", T::Unsigned}};
const std::vector<RouteField> kKeyAndCert = {{"certStoreName", T::String}, {"b64cert", T::Base64}};
const std::vector<RouteField> kHash = {{"hashAlg", T::Unsigned}};
const std::vector<RouteField> kInOut = {{"inType", T::Unsigned},
                                        {"inParam", T::String},
                                        {"outType", T::Unsigned},
                                        {"outParam", T::String}};
// These file-scope statics are built from statics defined above them. Within one file, such
// variables are initialised in order of definition, so their parts already exist; moving a group
// below its users would break that.
const std::vector<RouteField> kSignRaw = join({kKeyAndCert, kHash, kInOut, {{"plainIsHash", T::Bool}}});
const std::vector<RouteField> kSignPkcs7 =
    join({kKeyAndCert, kHash, kInOut, {{"incAttr", T::Bool}, {"IncCtx", T::Bool}, {"IncCert", T::Bool}}});
const std::vector<RouteField> kDecRaw = join({kKeyAndCert, kInOut});
const std::vector<RouteField> kDecPkcs7 = join({{{"certStoreNames", T::StringList}}, kInOut});
const std::vector<RouteField> kListProv = {{"mode", T::Unsigned}, {"param", T::String}};
const std::vector<RouteField> kParseCert = {{"certStoreNames", T::StringList}, {"b64Cert", T::Base64}};
const std::vector<RouteField> kInstallSign = {{"certStoreName", T::String},
                                              {"b64SignCertP7", T::Base64},
                                              {"b64SignCert", T::Base64},
                                              {"installCertChain", T::Bool},
                                              {"saveUserCertToCSP", T::Bool}};
const std::vector<RouteField> kInstallEnc = {
    {"certStoreName", T::String}, {"gmmode", T::Bool},           {"b64SignCert", T::Base64},
    {"b64EncCert", T::Base64},    {"b64EncSymmKey", T::Base64},  {"b64Iv", T::Base64},
    {"b64EncPrivateKey", T::Base64}, {"symmAlg", T::Unsigned},   {"option", T::Unsigned}};

// Token edition: the certificate is named by its serial ("certid").
const std::vector<RouteField> kCertid = {{"certid", T::String}};
const std::vector<RouteField> kCertidPlain = join({kCertid, {{"plain", T::String}}});
const std::vector<RouteField> kCertidPlainSign = join({kCertidPlain, {{"sign", T::String}}});
const std::vector<RouteField> kFileCipher = {{"symmkey", T::Base64},
                                             {"symmiv", T::Base64},
                                             {"symmalg", T::Unsigned},
                                             {"plainpath", T::String},
                                             {"encpath", T::String}};

// Checks the form only. The length must be a multiple of four, and '=' may appear only at the end,
// at most twice. "QUJD" passes, "QUI=" passes with one pad, and "QQ=A" fails because a character
// follows the padding.
bool isBase64(const rapidjson::Value& v) {
  const char* s = v.GetString();
  const size_t n = v.GetStringLength();
  // An empty string passes, with length 0 and no padding.
  if (n % 4 != 0) return false;
  size_t pad = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (c == '=') {
      ++pad;
    } else if (pad != 0 || !(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/')) {
      return false;
    }
  }
  // Three or more '=' fail, as in "A===".
  return pad <= 2;
}

const char* jsonTypeName(const rapidjson::Value& v) {
  if (v.IsString()) return "a string";
  if (v.IsBool()) return "a boolean";
  // IsUint holds only for non-negative integers that fit in 32 bits, so -1, 1.5 and 4294967296 all
  // get the second wording.
  if (v.IsNumber()) return v.IsUint() ? "an unsigned number" : "a number that is not an unsigned 32-bit integer";
  if (v.IsArray()) return "an array";
  if (v.IsObject()) return "an object";
  // Null is the only JSON kind left after the checks above.
  return "null";
}

bool hasType(const rapidjson::Value& v, FieldType type) {
  switch (type) {
    case T::String: return v.IsString();
    case T::Unsigned: return v.IsUint();
    case T::Bool: return v.IsBool();
    // A Base64 field must be a string that also passes isBase64.
    case T::Base64: return v.IsString() && isBase64(v);
    case T::StringList:
      // An empty array counts as a valid list of strings.
      if (!v.IsArray()) return false;
      for (const auto& item : v.GetArray()) {
        if (!item.IsString()) return false;
      }
      return true;
  }
  return false;
}

}  // namespace

const std::vector<RouteFields>& knownRoutes() {
  // A function-local static, built on the first call and shared after that; its order is the order
  // in which findRoute searches.
  static const std::vector<RouteFields> routes = {
      {"/win/certStore/listCerts", {{"certStoreNames", T::StringList}, {"needB64", T::Bool}}},
      {"/win/certStore/delCert", {{"certStoreName", T::String}, {"b64Cert", T::Base64}, {"delKey", T::Bool}}},
      {"/win/certStore/listCsp", kListProv},
      {"/win/certStore/genCsr", kGenCsr},
      {"/win/cert/parseCert", kParseCert},
      {"/win/certStore/installSignCert", kInstallSign},
      {"/win/certStore/installEncCert", kInstallEnc},
      {"/win/sign/signRaw", kSignRaw},
      {"/win/sign/signPkcs7", kSignPkcs7},
      {"/win/dec/decRaw", kDecRaw},
      {"/win/dec/decPkcs7", kDecPkcs7},
      {"/skf/certStore/skfListProv", kListProv},
      {"/skf/certStore/skfListCerts", {{"certStoreName", T::String}, {"needB64", T::Bool}}},
      {"/skf/certStore/skfGenCsr", kGenCsr},
      {"/skf/cert/skfParseCert", kParseCert},
      {"/skf/sign/skfSignRaw", kSignRaw},
      {"/skf/sign/skfSignPkcs7", kSignPkcs7},
      {"/skf/dec/skfDecRaw", kDecRaw},
      {"/skf/dec/skfDecPkcs7", kDecPkcs7},
      {"/skf/certStore/skfInstallSignCert", kInstallSign},
      {"/skf/certStore/skfInstallEncCert", kInstallEnc},
      {"/verify/verifyRawSign",
       {{"b64cert", T::Base64}, {"hashAlg", T::Unsigned}, {"plainInType", T::Unsigned}, {"plainInParam", T::String},
        {"signInType", T::Unsigned}, {"signInParam", T::String}, {"plainIsHash", T::Bool}}},
      {"/verify/verifyPkcs7Sign",
       {{"b64cert", T::String}, {"verifyOption", T::Unsigned}, {"plainInType", T::Unsigned},
        {"plainInParam", T::String}, {"signInType", T::Unsigned}, {"signInParam", T::String}}},
      {"/enc/encRaw", join({{{"b64cert", T::Base64}}, kInOut})},
      {"/enc/encPkcs7", join({{{"b64cert", T::Base64}, {"symmAlg", T::Unsigned}}, kInOut})},
      {"/pkcs7/parsePkcs7",
       {{"inType", T::Unsigned}, {"inParam", T::String}, {"needCerts", T::Bool}, {"needContent", T::Bool},
        {"needB64", T::Bool}}},
      {"/crl/parseCrl", {{"b64Crl", T::Base64}}},
      {"/cert/verifyCert", {{"b64Cert", T::Base64}, {"b64CaCert", T::Base64}}},
      {"/crl/verifyCrl", {{"b64Crl", T::Base64}, {"b64CaCert", T::Base64}}},
      {"/rand/rand", {{"byteLen", T::Unsigned}}},
      {"/symm/symm",
       {{"srcPath", T::String}, {"dstPath", T::String}, {"key", T::Base64}, {"iv", T::Base64}, {"alg", T::Unsigned},
        {"isEnc", T::Bool}}},
      // Token edition.
      {"/dirirude/login", {{"pwd", T::String}}},
      {"/dirirude/getUserList", {}},
      {"/dirirude/getdevinfo", {}},
      {"/dirirude/getdriverinfo", {}},
      {"/dirirude/signdata", kCertidPlain},
      {"/dirirude/signfile", kCertidPlain},
      {"/dirirude/verifysign", kCertidPlainSign},
      {"/dirirude/verifyfilesign", kCertidPlainSign},
      {"/dirirude/encrypt", kCertidPlain},
      {"/dirirude/decrypt", join({kCertid, {{"encdata", T::String}}})},
      {"/dirirude/exportSignCert", kCertid},
      {"/dirirude/exportEncCert", kCertid},
      {"/dirirude/getcertinfo", join({kCertid, {{"type", T::Unsigned}}})},
      {"/dirirude/random", {{"bytelen", T::Unsigned}}},
      {"/dirirude/encryptFile", kFileCipher},
      {"/dirirude/decryptFile", kFileCipher},
  };
  return routes;
}

const RouteFields* findRoute(const std::string& route) {
  for (const RouteFields& r : knownRoutes()) {
    // Exact, case-sensitive match on the whole route string; an unknown route gives null.
    if (route == r.route) return &r;
  }
  return nullptr;
}

// Wording for the expected type in messages; "?" appears only for a value outside the enumeration.
const char* typeName(FieldType type) {
  switch (type) {
    case T::String: return "string";
    case T::Unsigned: return "unsigned number";
    case T::Bool: return "boolean";
    case T::Base64: return "Base64 string";
    case T::StringList: return "array of strings";
  }
  return "?";
}

std::vector<std::string> fieldProblems(const RouteFields& route, const std::string& params) {
  std::vector<std::string> problems;
  rapidjson::Document doc;
  // Parsed with an explicit length, so only params.size() characters are read.
  doc.Parse(params.c_str(), params.size());
  // A parse failure gives an empty list, the same result as parameters without problems, so the
  // two cannot be told apart from the return value alone.
  if (doc.HasParseError()) return problems;
  if (!doc.IsObject()) {
    problems.push_back("the parameters must be a JSON object");
    return problems;
  }
  // Only the route's listed fields are checked. Extra members of the object are ignored, and each
  // listed field adds at most one problem.
  for (const RouteField& f : route.fields) {
    const auto it = doc.FindMember(f.name);
    const std::string expected = std::string(" (") + typeName(f.type) + ")";
    if (it == doc.MemberEnd()) {
      problems.push_back(std::string("field \"") + f.name + "\" is missing" + expected);
    } else if (f.type == T::Base64 && it->value.IsString() && !isBase64(it->value)) {
      problems.push_back(std::string("field \"") + f.name + "\" is not valid Base64");
    } else if (!hasType(it->value, f.type)) {
      problems.push_back(std::string("field \"") + f.name + "\" is " + jsonTypeName(it->value) + "; expected: " +
                         typeName(f.type));
    }
  }
  return problems;
}

}  // namespace sigvale::cli
