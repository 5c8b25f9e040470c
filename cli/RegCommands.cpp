// sigvale reg query|set|delete
#include <cstdio>

#include "cli/AdminArgs.h"
#include "cli/AdminCommands.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf.h"

namespace sigvale::cli {

namespace {

using namespace sigvale::platform;
using rapidjson::Value;

// "HKCU\Software\X" (or HKEY_CURRENT_USER, HKLM, HKEY_LOCAL_MACHINE, HKCR, HKEY_CLASSES_ROOT).
bool splitRoot(const std::string& path, HKEY& root, std::u16string& rest) {
  // Splits at the first backslash: "HKLM\Software\X" gives head "HKLM" and rest "Software\X". A
  // path with no backslash becomes the whole head with an empty rest, which names the hive itself.
  const auto slash = path.find('\\');
  const std::string head = path.substr(0, slash);
  rest = slash == std::string::npos ? u"" : text::toU16(path.substr(slash + 1));
  // Only these six spellings name a hive, matched case-sensitively; anything else returns false,
  // after rest has already been set.
  if (head == "HKCU" || head == "HKEY_CURRENT_USER") root = HKEY_CURRENT_USER;
  else if (head == "HKLM" || head == "HKEY_LOCAL_MACHINE") root = HKEY_LOCAL_MACHINE;
  else if (head == "HKCR" || head == "HKEY_CLASSES_ROOT") root = HKEY_CLASSES_ROOT;
  else return false;
  return true;
}

// Types other than the four named are reported as REG_NONE.
const char* typeName(DWORD t) {
  switch (t) {
    case REG_SZ: return "REG_SZ";
    case REG_DWORD: return "REG_DWORD";
    case REG_BINARY: return "REG_BINARY";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    default: return "REG_NONE";
  }
}

std::u16string fromUtf16le(const std::vector<uint8_t>& d) {
  std::u16string s;
  // Pairs bytes little-endian into UTF-16 units and drops a trailing odd byte: bytes 41 00 42 give
  // the single unit 'A'.
  for (size_t i = 0; i + 1 < d.size(); i += 2) s.push_back(static_cast<char16_t>(d[i] | (d[i + 1] << 8)));
  return s;
}

Value valueData(DWORD type, const std::vector<uint8_t>& data, rapidjson::Document::AllocatorType& a) {
  // A REG_DWORD is shown as a number only when it has exactly four bytes, assembled little-endian:
  // bytes 01 02 00 00 give 513. Any other length falls through to the hex form at the end.
  if (type == REG_DWORD && data.size() == 4) {
    // The top byte is cast to unsigned before shifting, so the shift by 24 is done in unsigned
    // arithmetic.
    return Value(static_cast<unsigned>(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<unsigned>(data[3]) << 24)));
  }
  if (type == REG_SZ || type == REG_MULTI_SZ) {
    std::u16string s = fromUtf16le(data);
    while (!s.empty() && s.back() == u'\0') s.pop_back();
    // Trailing NULs have already been trimmed, so the multi-string "a\0b\0\0" becomes "a\nb", with
    // each inner separator turned into a newline.
    if (type == REG_MULTI_SZ) {
      for (auto& c : s) {
        if (c == u'\0') c = u'\n';
      }
    }
    return Value(text::toU8(s).c_str(), a);
  }
  // REG_BINARY, and every type not handled above, is shown as hexadecimal text.
  return Value(hex(data.data(), data.size()).c_str(), a);
}

int query(const AdminArgs& a, HKEY root, const std::u16string& path) {
  RegKey k;
  LSTATUS s = k.open(root, path);
  if (s != ERROR_SUCCESS) return printFailure(describeRegistryStatus(s), static_cast<uint32_t>(s), a.json);
  rapidjson::Document d(rapidjson::kObjectType);
  auto& al = d.GetAllocator();
  std::vector<std::u16string> names;
  // A VALUE argument (words[2]) asks for that one value. Without it, every value name is read and
  // the subkeys are listed as well.
  if (a.words.size() > 2) {
    names.push_back(text::toU16(a.words[2]));
  } else if ((s = k.valueNames(names)) != ERROR_SUCCESS) {
    return printFailure(describeRegistryStatus(s), static_cast<uint32_t>(s), a.json);
  }
  Value values(rapidjson::kArrayType);
  for (const auto& name : names) {
    DWORD type = 0;
    std::vector<uint8_t> data;
    // The first value that cannot be read ends the query with a failure, and nothing is printed
    // for any value.
    if ((s = k.getValue(name, type, data)) != ERROR_SUCCESS) {
      return printFailure(describeRegistryStatus(s), static_cast<uint32_t>(s), a.json);
    }
    Value item(rapidjson::kObjectType);
    item.AddMember("name", Value(text::toU8(name).c_str(), al), al);
    item.AddMember("type", Value(typeName(type), al), al);
    item.AddMember("data", valueData(type, data, al), al);
    values.PushBack(item, al);
  }
  d.AddMember("key", Value(a.words[1].c_str(), al), al);
  d.AddMember("values", values, al);
  if (a.words.size() <= 2) {
    std::vector<std::u16string> subs;
    // The status of subKeyNames is not checked, so the subkeys list is whatever it left in subs.
    k.subKeyNames(subs);
    Value list(rapidjson::kArrayType);
    for (const auto& sub : subs) list.PushBack(Value(text::toU8(sub).c_str(), al), al);
    d.AddMember("subkeys", list, al);
  }
  return printResult(d, a.json);
}

int set(const AdminArgs& a, HKEY root, const std::u16string& path) {
  // The words are verb, KEY, NAME, TYPE and at least one DATA word.
  if (a.words.size() < 5) return usageError("reg set KEY NAME TYPE DATA...");
  const std::u16string name = text::toU16(a.words[2]);
  const std::string& type = a.words[3];
  RegKey k;
  // create opens the key or makes it, so set also works on a key that does not exist yet.
  LSTATUS s = k.create(root, path);
  // When create fails, the type handling is skipped and the failure is reported through s below.
  if (s == ERROR_SUCCESS) {
    if (type == "REG_SZ") {
      s = k.setString(name, text::toU16(a.words[4]));
    } else if (type == "REG_DWORD") {
      uint32_t v = 0;
      if (!parseNumber(a.words[4], v)) return usageError("REG_DWORD data is a number");
      s = k.setDword(name, v);
    } else if (type == "REG_BINARY") {
      std::vector<uint8_t> bytes;
      if (!unhex(a.words[4], bytes)) return usageError("REG_BINARY data is hexadecimal");
      s = k.setBinary(name, bytes.data(), bytes.size());
    } else if (type == "REG_MULTI_SZ") {
      std::vector<std::u16string> items;
      // REG_MULTI_SZ takes every word from the fifth onward as one string each: "reg set K N
      // REG_MULTI_SZ a b" stores a and b.
      for (size_t i = 4; i < a.words.size(); ++i) items.push_back(text::toU16(a.words[i]));
      s = k.setMultiString(name, items);
    } else {
      return usageError("TYPE is REG_SZ, REG_DWORD, REG_BINARY or REG_MULTI_SZ");
    }
  }
  if (s != ERROR_SUCCESS) return printFailure(describeRegistryStatus(s), static_cast<uint32_t>(s), a.json);
  rapidjson::Document d(rapidjson::kObjectType);
  d.AddMember("set", Value(a.words[2].c_str(), d.GetAllocator()), d.GetAllocator());
  return printResult(d, a.json);
}

int remove(const AdminArgs& a, HKEY root, const std::u16string& path) {
  LSTATUS s;
  // With a VALUE, only that value is deleted, through a key opened with KEY_ALL_ACCESS. Without
  // one, the key and its whole subtree are deleted.
  if (a.words.size() > 2) {
    RegKey k;
    s = k.open(root, path, KEY_ALL_ACCESS);
    if (s == ERROR_SUCCESS) s = k.deleteValue(text::toU16(a.words[2]));
  } else {
    // An empty path means KEY named only a hive, since "HKCU" splits into an empty rest.
    if (path.empty()) return usageError("refusing to delete a whole hive");
    s = RegDeleteTreeW(root, path.c_str());
  }
  if (s != ERROR_SUCCESS) return printFailure(describeRegistryStatus(s), static_cast<uint32_t>(s), a.json);
  rapidjson::Document d(rapidjson::kObjectType);
  // words.back() is the VALUE name when one was given, and the KEY text otherwise.
  d.AddMember("deleted", Value(a.words.back().c_str(), d.GetAllocator()), d.GetAllocator());
  return printResult(d, a.json);
}

}  // namespace

// Parsed with no value-taking options. words[0] is the verb and words[1] the KEY, whose hive is
// resolved before dispatch so that every verb receives root and path.
int runReg(const std::vector<std::string>& args) {
  const AdminArgs a = AdminArgs::parse(args, {});
  if (a.words.size() < 2) return usageError("reg query|set|delete KEY ...");
  HKEY root = nullptr;
  std::u16string path;
  if (!splitRoot(a.words[1], root, path)) return usageError("KEY starts with HKCU, HKLM or HKCR");
  const std::string& verb = a.words[0];
  if (verb == "query") return query(a, root, path);
  if (verb == "set") return set(a, root, path);
  if (verb == "delete") return remove(a, root, path);
  return usageError("unknown reg command '" + verb + "'");
}

// Prints help for every administration command to standard output.
void printAdminUsage() {
  std::printf(
      "administration (add --json for machine-readable output):\n"
      "  store list STORE [--machine]                         certificates with their key links\n"
      "  store import STORE FILE [--keep] [--container NAME --provider NAME --type N --keyspec 1|2]\n"
      "                                                       add a DER or PEM certificate (replaces a copy\n"
      "                                                       unless --keep), optionally linked to a key\n"
      "  store export STORE THUMBPRINT FILE [--pem]           write a certificate out\n"
      "  store delete STORE THUMBPRINT [--with-key]           remove it (and its key container)\n"
      "  provider list                                        registered CSPs\n"
      "  provider register NAME --type N (--engine rsa|sm2 | --skf PATH)\n"
      "  provider register-named [--skf PATH]                 the vendor CSPs the system knows by name\n"
      "  provider unregister NAME\n"
      "  container list PROVIDER\n"
      "  container create PROVIDER [NAME] [--keyspec 1|2] [--bits N] [--exportable] [--no-key]\n"
      "                                                       (a UUID name when NAME is left out)\n"
      "  container delete PROVIDER NAME\n"
      "  reg query KEY [VALUE]                                KEY like HKCU\\Software\\Sigvale\n"
      "  reg set KEY NAME REG_SZ|REG_DWORD|REG_BINARY|REG_MULTI_SZ DATA...\n"
      "  reg delete KEY [VALUE]                               a value, or the key with its subtree\n"
      "  origins list                                         page origins the object servers serve\n"
      "  origins allow ORIGIN                                 e.g. http://127.0.0.1:8080 (exactly as the\n"
      "                                                       browser sends it)\n"
      "  origins revoke ORIGIN                                refused at once, open connections too\n");
}

}  // namespace sigvale::cli
