// softskf-tool: creates and administers the software tokens that softskf.so serves.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

#include "softskf/Sealing.h"
#include "softskf/TokenStore.h"
#include "softskf/tool/ProviderFile.h"
#include "softskf/tool/TokenAdmin.h"

using namespace softskf;
using namespace softskf::tool;

namespace {

// Printed unchanged for help, --help and -h; the exit statuses it promises come from usage (2),
// failed and finish (1) and the plain zero returns in main.
const char* kHelp = R"(usage: softskf-tool COMMAND [OPTIONS]

Administers software tokens served by softskf.so, the SKF (GM/T 0016) library of the
software token. Tokens live under $SOFTSKF_DIR, else <profile root>/softskf, where the
profile root is $SIGVALE_HOME, else $XDG_DATA_HOME/sigvale, else ~/.local/share/sigvale.
A plugged token is a folder in tokens/, an unplugged one a folder in unplugged/.

commands:
  init     --token NAME --so-pin PIN --user-pin PIN [--label TEXT] [--serial TEXT]
           [--app NAME] [--so-retry N] [--user-retry N] [--kdf-iterations N]
           Creates a plugged token with one application (default name SIGVALE).
           Defaults: 10 administrator tries, 6 user tries, 300000 PBKDF2 iterations
           (the cost of every PIN check; tests may choose a small number).
  list     Lists all tokens, plugged and unplugged, with serial number and label.
  show     --token NAME
           Shows applications, PIN tries left, containers, keys and certificates.
  plug     --token NAME      Makes the token present again.
  unplug   --token NAME      Takes the token away (SKF calls answer "device removed").
  delete   --token NAME      Deletes the token with all its keys.
  delete-container --token NAME --container NAME --user-pin PIN [--app NAME]
  import-cert --token NAME --container NAME --cert FILE (--sign | --enc)
           --user-pin PIN [--app NAME]
           Stores a certificate (DER or PEM) in the signature or encryption slot.
  register (--cfg FILE | --registry) [--name NAME] [--library PATH]
           Registers the library as an SKF provider: in a provider file (zorskfprov.cfg
           beside the core library; adds the entry or re-points one of the same name), or
           as a token CSP entry of the profile's registry with "SKFImage Path".
           Defaults: name "SIGVALE SoftSKF", library softskf.so beside this tool.
  help, --help   Shows this text.

PINs: a PIN option given as "-" is read as one line from standard input; a PIN option
left out is taken from SOFTSKF_SO_PIN or SOFTSKF_USER_PIN. Prefer these two forms:
command-line arguments can be seen by other users of the machine.
Exit status: 0 on success, 1 on a failure (the SKF result code is printed), 2 on a usage error.
)";

// The parsed command line: command is argv[1]; values is keyed by option name without its leading
// "--" (so "--token x" is stored as "token"), while flags keeps the "--" in its keys and only ever
// holds "--sign", "--enc" or "--registry".
struct Args {
  std::string command;
  std::map<std::string, std::string> values;
  std::map<std::string, bool> flags;

  // has tells an absent option from one given empty; get falls back to def only when the option is
  // absent, so "--label ''" yields an empty label, not the token name.
  bool has(const std::string& k) const { return values.count(k) > 0; }
  std::string get(const std::string& k, const std::string& def = "") const {
    auto it = values.find(k);
    return it == values.end() ? def : it->second;
  }
};

// Fails with fewer than two arguments. Any "--name" other than the three switches takes the next
// argument as its value, whatever it looks like, so "--token --sign" sets token to "--sign". A
// "--name" in last place, or any word without "--", ends parsing with false. A repeated option
// keeps its last value.
bool parse(int argc, char** argv, Args& a) {
  if (argc < 2) return false;
  a.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string k = argv[i];
    if (k == "--sign" || k == "--enc" || k == "--registry") {
      a.flags[k] = true;
    } else if (k.rfind("--", 0) == 0 && i + 1 < argc) {
      a.values[k.substr(2)] = argv[++i];
    } else {
      std::cerr << "unexpected argument: " << k << "\n";
      return false;
    }
  }
  return true;
}

// The PIN from its option, standard input ("-") or the environment.
std::string pinArg(const Args& a, const std::string& key, const char* env) {
  // Checked in order: the value "-" reads one line from standard input, where getline drops the
  // newline and leaves v empty at end of input; any other given value, even an empty one, is used
  // as it is; only an absent option falls back to the environment, and an unset variable gives the
  // empty string that callers treat as no PIN.
  std::string v = a.get(key);
  if (v == "-") {
    std::getline(std::cin, v);
  } else if (!a.has(key)) {
    const char* e = std::getenv(env);
    v = e ? e : "";
  }
  return v;
}

// An absent option succeeds and leaves out untouched, so the InitOptions defaults stay. The digits
// must fill the whole value and fit in 32 bits: "12x" stops stoul at pos 2 of 3 and fails, and
// "5000000000" is over 0xFFFFFFFF and fails. Text that is no number makes stoul throw, which also
// gives false.
bool uintArg(const Args& a, const std::string& key, uint32_t& out) {
  if (!a.has(key)) return true;
  try {
    size_t pos = 0;
    unsigned long v = std::stoul(a.get(key), &pos);
    if (pos != a.get(key).size() || v > 0xFFFFFFFFul) return false;
    out = static_cast<uint32_t>(v);
    return true;
  } catch (...) {
    return false;
  }
}

// softskf.so beside the tool (the build and install layout), else in the folder above.
std::string defaultLibraryPath() {
  // readlink writes no terminating NUL, hence the byte kept free in buf and the string built from
  // n. Example: for /opt/t/bin/softskf-tool the first try is /opt/t/bin/softskf.so; if that file
  // is absent, /opt/t/softskf.so is returned without a check. An unreadable link gives the bare
  // file name.
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "softskf.so";
  std::string exe(buf, static_cast<size_t>(n));
  std::string dir = exe.substr(0, exe.rfind('/'));
  std::string beside = dir + "/softskf.so";
  if (::access(beside.c_str(), F_OK) == 0) return beside;
  return dir.substr(0, dir.rfind('/')) + "/softskf.so";
}

int finish(ULONG rv) {
  if (rv == SAR_OK) return 0;
  std::cerr << "failed: " << codeText(rv) << "\n";
  return 1;
}

int failed(const std::string& why) {
  std::cerr << "failed: " << why << "\n";
  return 1;
}

// A plugged token is answered by tokenPlugged; otherwise the name is compared with each name that
// listTokens(false) returns. main uses the result once: init needs it false, and the token
// commands need it true.
bool tokenExists(const std::string& token) {
  if (tokenPlugged(token)) return true;
  for (const std::string& name : listTokens(false)) {
    if (name == token) return true;
  }
  return false;
}

// A PIN option that ended up empty was not given at all (an empty PIN is never valid).
std::string missingPin(const std::string& option, const char* env) {
  return std::string("no ") + (option == "so-pin" ? "administrator" : "user") + " PIN given (--" + option +
         " PIN, --" + option + " - to read it from standard input, or " + env + ")";
}

int usage(const std::string& what) {
  std::cerr << what << "\n(see softskf-tool --help)\n";
  return 2;
}

}  // namespace

// Commands are tried in order: help, list and register need no token; every later command needs
// --token, and tokenExists runs once before init is told apart from the token commands.
int main(int argc, char** argv) {
  Args a;
  if (!parse(argc, argv, a)) return usage("missing or malformed command");
  if (a.command == "help" || a.command == "--help" || a.command == "-h") {
    std::cout << kHelp;
    return 0;
  }
  if (a.command == "list") {
    listAll(std::cout);
    return 0;
  }
  if (a.command == "register") {
    std::string cfg = a.get("cfg"), error;
    bool registry = a.flags.count("--registry") > 0;
    // The test is true both when --cfg and --registry are both given (false == false) and when
    // neither is (true == true), which covers every case other than exactly one.
    if (cfg.empty() == !registry) return usage("register needs exactly one of --cfg FILE, --registry");
    std::string library = a.get("library", defaultLibraryPath());
    std::string name = a.get("name", "SIGVALE SoftSKF");
    bool ok = registry ? registerInRegistry(name, library, error) : registerInProviderFile(cfg, name, library, error);
    if (!ok) return failed(error);
    std::cout << "registered SKF provider \"" << name << "\" (library " << library << ") "
              << (registry ? "as a token CSP in the profile's registry" : "in " + cfg) << "\n";
    return 0;
  }
  std::string token = a.get("token");
  if (token.empty()) return usage("--token is required");
  std::string app = a.get("app", "SIGVALE");

  const bool known = tokenExists(token);
  if (a.command == "init") {
    if (known) return failed("a token named \"" + token + "\" already exists (softskf-tool list shows the tokens)");
    InitOptions o;
    o.token = token;
    // The label falls back to the token name; an absent --serial reaches initToken as an empty
    // string.
    o.label = a.get("label", token);
    o.serial = a.get("serial");
    o.app = app;
    o.soPin = pinArg(a, "so-pin", "SOFTSKF_SO_PIN");
    o.userPin = pinArg(a, "user-pin", "SOFTSKF_USER_PIN");
    if (!uintArg(a, "so-retry", o.soRetry) || !uintArg(a, "user-retry", o.userRetry) ||
        !uintArg(a, "kdf-iterations", o.kdfIterations))
      return usage("a number option is not a number");
    // When both PINs are missing, only the administrator PIN is reported.
    const std::string noPin = o.soPin.empty()     ? missingPin("so-pin", "SOFTSKF_SO_PIN")
                              : o.userPin.empty() ? missingPin("user-pin", "SOFTSKF_USER_PIN")
                                                  : std::string();
    // initToken runs only with both PINs present; once it has run or been skipped, both PIN
    // strings are wiped before the missing-PIN error or the result is returned, which is why that
    // usage error waits until after the wipes.
    ULONG rv = noPin.empty() ? initToken(o) : SAR_OK;
    wipe(o.soPin);
    wipe(o.userPin);
    if (!noPin.empty()) return usage(noPin);
    if (rv != SAR_OK) return finish(rv);
    // The new token is opened through TokenTxn only to print its serial; a nonzero status prints
    // "?" and still exits 0, since initToken has already succeeded.
    TokenTxn created(token, false);
    std::cout << "created token \"" << token << "\" (serial " << (created.status() ? "?" : created.record().serial)
              << ", application " << app << "), plugged, in " << pluggedDir() << "\n";
    return 0;
  }
  // A name outside this list, such as "rename", is a usage error even though the token lookup
  // above has already run.
  const bool tokenCommand = a.command == "show" || a.command == "plug" || a.command == "unplug" ||
                            a.command == "delete" || a.command == "delete-container" || a.command == "import-cert";
  if (!tokenCommand) return usage("unknown command: " + a.command);
  if (!known) return failed("no token named \"" + token + "\" (softskf-tool list shows the tokens)");
  if (a.command == "show") return finish(showToken(token, std::cout));
  if (a.command == "plug" || a.command == "unplug") return finish(setPlugged(token, a.command == "plug"));
  if (a.command == "delete") return finish(deleteToken(token));
  if (a.command == "delete-container" || a.command == "import-cert") {
    std::string container = a.get("container");
    if (container.empty()) return usage("--container is required");
    // From here to each later return the user PIN sits in pin, so both the flag error and the
    // normal path wipe it before returning.
    std::string pin = pinArg(a, "user-pin", "SOFTSKF_USER_PIN");
    if (pin.empty()) return usage(missingPin("user-pin", "SOFTSKF_USER_PIN"));
    ULONG rv;
    if (a.command == "delete-container") {
      rv = deleteContainer(token, app, container, pin);
    } else {
      bool sign = a.flags.count("--sign") > 0, enc = a.flags.count("--enc") > 0;
      // sign == enc catches both "--sign --enc" and neither of them; a missing --cert is refused
      // with the same message.
      if (sign == enc || !a.has("cert")) {
        wipe(pin);
        return usage("import-cert needs --cert FILE and exactly one of --sign, --enc");
      }
      rv = importCertificate(token, app, container, sign, a.get("cert"), pin);
    }
    wipe(pin);
    return finish(rv);
  }
  return usage("unknown command: " + a.command);
}
