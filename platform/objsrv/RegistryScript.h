#pragma once
// Registry scripts, the registrar's way of describing what a server adds to the classes:
// a tree of keys with string values, applied on registration and taken back on
// unregistration. Key names and values may hold %NAME% variables.
//
// Taking back follows the registrar: a NoRemove key is only walked into; a ForceRemove key is
// removed whole; any other key loses the values the script set and is removed when nothing is
// left in it. ForceRemove keys are also removed before they are written.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry/Registry.h"

namespace sigvale::platform::objsrv {

struct ScriptKey {
  enum class Removal { Normal, NoRemove, ForceRemove };
  std::u16string name;
  Removal removal = Removal::Normal;
  std::optional<std::u16string> defaultValue = std::nullopt;
  std::vector<std::pair<std::u16string, std::u16string>> values = {};  // named REG_SZ values
  std::vector<ScriptKey> subkeys = {};
};

using ScriptVariables = std::vector<std::pair<std::u16string, std::u16string>>;

struct RegistryScript {
  int resourceId = 0;
  ScriptVariables variables;  // the script's own; the caller adds %MODULE%
  std::vector<ScriptKey> keys;
};

// `text` with every %NAME% of `vars` replaced by its value ("%%" stands for one '%').
std::u16string expandScriptText(std::u16string_view text, const ScriptVariables& vars);

// Applies the script below `root` (Software\Classes of a hive). Stops at the first failure.
LSTATUS applyRegistryScript(HKEY root, const RegistryScript& script, const ScriptVariables& extra);
LSTATUS removeRegistryScript(HKEY root, const RegistryScript& script, const ScriptVariables& extra);

}  // namespace sigvale::platform::objsrv
