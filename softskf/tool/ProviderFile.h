#pragma once
// The provider file "zorskfprov.cfg" read by the core library beside itself: key=value lines,
// "#" comments, "num" providers named by PROVNAME.i with library paths PROVPATH.i.
#include <string>

namespace softskf::tool {

// Adds the provider, or points an existing entry of that name at `libraryPath`. Other lines
// of the file are kept. The file is replaced atomically. False with `error` on failure.
bool registerInProviderFile(const std::string& file, const std::string& name, const std::string& libraryPath,
                            std::string& error);

}  // namespace softskf::tool

namespace softskf::tool {

// Registers the library as a token CSP: the provider entry under HKEY_LOCAL_MACHINE
// SOFTWARE\Microsoft\Cryptography\Defaults\Provider\<name> with "Type" 1 and "SKFImage Path".
bool registerInRegistry(const std::string& name, const std::string& libraryPath, std::string& error);

}  // namespace softskf::tool
