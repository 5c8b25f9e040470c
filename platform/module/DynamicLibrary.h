#pragma once
// Libraries loaded at run time by path (LoadLibraryW / GetProcAddress stand-in). Loaded libraries
// are never unloaded: the system keeps them for the life of the process.
#include <string>

namespace sigvale::platform {

using ModuleHandle = void*;

// Null when the library cannot be loaded; `error` (optional) receives the loader's message.
ModuleHandle loadLibrary(const std::u16string& path, std::string* error = nullptr);
void* procAddress(ModuleHandle module, const char* name);

}  // namespace sigvale::platform
