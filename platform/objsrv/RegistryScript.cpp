/*
 * Applies and removes registry scripts: trees of ScriptKey entries whose names and values may
 * contain %NAME% variables. applyKey creates each key, first deleting it when marked ForceRemove,
 * and recurses into subkeys. removeKey walks the same tree, handling children before parents, and
 * deletes a key only when it is forced or has been left empty. Both stop at the first failing
 * status.
 */
#include "platform/objsrv/RegistryScript.h"

namespace sigvale::platform::objsrv {

namespace {

constexpr LSTATUS kOk = ERROR_SUCCESS;

bool keyExists(HKEY parent, std::u16string_view path) {
  RegKey k;
  return k.open(parent, path) == kOk;
}

LSTATUS deleteTreeIfPresent(HKEY parent, const std::u16string& name) {
  if (!keyExists(parent, name)) return kOk;
  return RegDeleteTreeW(parent, name.c_str());
}

LSTATUS applyKey(HKEY parent, const ScriptKey& key, const ScriptVariables& vars) {
  const std::u16string name = expandScriptText(key.name, vars);
  if (key.removal == ScriptKey::Removal::ForceRemove) {
    // ForceRemove starts the key from scratch, so nothing from an earlier state stays under it.
    if (const LSTATUS s = deleteTreeIfPresent(parent, name); s != kOk) return s;
  }
  RegKey k;
  LSTATUS s = k.create(parent, name);
  if (s == kOk && key.defaultValue) s = k.setString(u"", expandScriptText(*key.defaultValue, vars));
  for (const auto& [valueName, value] : key.values) {
    if (s == kOk) s = k.setString(expandScriptText(valueName, vars), expandScriptText(value, vars));
  }
  for (const auto& sub : key.subkeys) {
    // After a failure the loops keep running but do nothing, and that failing status is returned.
    if (s == kOk) s = applyKey(k.get(), sub, vars);
  }
  return s;
}

LSTATUS removeKey(HKEY parent, const ScriptKey& key, const ScriptVariables& vars) {
  const std::u16string name = expandScriptText(key.name, vars);
  if (!keyExists(parent, name)) return kOk;
  // A ForceRemove key goes together with everything under it.
  if (key.removal == ScriptKey::Removal::ForceRemove) return deleteTreeIfPresent(parent, name);
  RegKey k;
  LSTATUS s = k.open(parent, name, KEY_ALL_ACCESS);
  for (const auto& sub : key.subkeys) {
    if (s == kOk) s = removeKey(k.get(), sub, vars);
  }
  // NoRemove keeps the key and its values, but its subkeys were still processed above.
  if (s != kOk || key.removal == ScriptKey::Removal::NoRemove) return s;
  // Only what the script set goes; a value that is already gone is no failure.
  if (key.defaultValue) k.deleteValue(u"");
  for (const auto& entry : key.values) k.deleteValue(expandScriptText(entry.first, vars));
  std::vector<std::u16string> subkeys, values;
  if ((s = k.subKeyNames(subkeys)) != kOk || (s = k.valueNames(values)) != kOk) return s;
  k.reset();
  // The key stays when anything the script did not set is still in it.
  if (!subkeys.empty() || !values.empty()) return kOk;
  return deleteTreeIfPresent(parent, name);
}

ScriptVariables allVariables(const RegistryScript& script, const ScriptVariables& extra) {
  ScriptVariables vars = script.variables;
  // Script variables come first, and expandScriptText takes the first matching name, so a script's
  // own variable wins over an extra one with the same name.
  vars.insert(vars.end(), extra.begin(), extra.end());
  return vars;
}

}  // namespace

std::u16string expandScriptText(std::u16string_view text, const ScriptVariables& vars) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    // A '%' with no closing '%' after it is copied as a plain character. Names are compared
    // case-sensitively.
    const size_t end = text[i] == u'%' ? text.find(u'%', i + 1) : std::u16string_view::npos;
    if (end == std::u16string_view::npos) {
      out.push_back(text[i++]);
      continue;
    }
    const std::u16string_view name = text.substr(i + 1, end - i - 1);
    // "%%" is an empty name and gives a single '%', so "a%%b" becomes "a%b".
    bool known = name.empty();
    if (known) out.push_back(u'%');
    for (const auto& [varName, value] : vars) {
      if (!known && name == varName) {
        out += value;
        known = true;
      }
    }
    if (!known) out.append(text.substr(i, end - i + 1));  // unknown names stay as written
    i = end + 1;
  }
  return out;
}

LSTATUS applyRegistryScript(HKEY root, const RegistryScript& script, const ScriptVariables& extra) {
  const ScriptVariables vars = allVariables(script, extra);
  for (const auto& key : script.keys) {
    if (const LSTATUS s = applyKey(root, key, vars); s != kOk) return s;
  }
  return kOk;
}

LSTATUS removeRegistryScript(HKEY root, const RegistryScript& script, const ScriptVariables& extra) {
  const ScriptVariables vars = allVariables(script, extra);
  for (const auto& key : script.keys) {
    if (const LSTATUS s = removeKey(root, key, vars); s != kOk) return s;
  }
  return kOk;
}

}  // namespace sigvale::platform::objsrv
