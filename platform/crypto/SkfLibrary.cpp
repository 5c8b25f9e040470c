/*
 * Loads an SKF vendor shared library with dlopen and binds its SKF_-prefixed entry points into an
 * SkfLibrary. The result is cached per path for the rest of the process. A library lacking a
 * required entry point is cached as null, so later requests for that path return null without
 * trying again. The two helpers serve library calls that are made twice: first with a null buffer
 * to learn the size, then to fetch the data.
 */
#include "platform/crypto/SkfLibrary.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/dynlib/DynamicLibrary.h"

namespace sigvale::platform {

bool SkfLibrary::complete() const {
  return EnumDev && ConnectDev && DisConnectDev && EnumApplication && OpenApplication && VerifyPIN && EnumContainer &&
         CreateContainer && DeleteContainer && OpenContainer && GetContainerType && GenECCKeyPair && GenRSAKeyPair &&
         ImportECCKeyPair && ExportPublicKey && ImportCertificate && ExportCertificate && ECCSignData && RSASignData &&
         PrvKeyDecrypt;
}

std::shared_ptr<const SkfLibrary> loadSkfLibrary(const std::string& path) {
  static std::mutex mu;
  // The map is allocated and never deleted, so the cache outlives static destruction at exit.
  static auto* cache = new std::map<std::string, std::shared_ptr<const SkfLibrary>>;
  std::lock_guard<std::mutex> lock(mu);
  auto it = cache->find(path);
  if (it != cache->end()) return it->second;
  std::shared_ptr<SkfLibrary> lib;
  // RTLD_NOW resolves every symbol at load time, so a library with unresolved dependencies fails
  // here rather than at a later call.
  void* h = isLoadablePath(path) ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (h != nullptr) {
    lib = std::make_shared<SkfLibrary>();
// Each field is looked up under "SKF_" plus its name, for example SKF_EnumDev. A missing symbol
// leaves that field null.
#define SKF_BIND(name) lib->name = reinterpret_cast<decltype(lib->name)>(dlsym(h, "SKF_" #name));
    SKF_BIND(EnumDev) SKF_BIND(ConnectDev) SKF_BIND(DisConnectDev) SKF_BIND(EnumApplication)
    SKF_BIND(OpenApplication) SKF_BIND(VerifyPIN) SKF_BIND(EnumContainer) SKF_BIND(CreateContainer)
    SKF_BIND(DeleteContainer) SKF_BIND(OpenContainer) SKF_BIND(GetContainerType) SKF_BIND(GenECCKeyPair)
    SKF_BIND(GenRSAKeyPair) SKF_BIND(ImportECCKeyPair) SKF_BIND(ExportPublicKey) SKF_BIND(ImportCertificate)
    SKF_BIND(ExportCertificate) SKF_BIND(ECCSignData) SKF_BIND(RSASignData) SKF_BIND(RSADecrypt)
    SKF_BIND(PrvKeyDecrypt)
#undef SKF_BIND
    if (!lib->complete()) lib.reset();  // the handle stays loaded, as libraries are never unloaded
  }
  (*cache)[path] = lib;
  return lib;
}

ULONG skfNames(const SkfNameCall& call, std::vector<std::string>& out) {
  out.clear();
  ULONG size = 0;
  if (ULONG rv = call(nullptr, &size)) return rv;
  // The two extra zero bytes past the reported size keep the list terminated by a NUL pair
  // whatever the library writes.
  std::vector<char> buf(size + 2, 0);
  ULONG len = size;
  if (ULONG rv = call(buf.data(), &len)) return rv;
  // Walks NUL-separated names until an empty name or the returned length. For example, "A\0BC\0\0"
  // with len 6 gives "A" and "BC".
  for (size_t i = 0; i < len && buf[i] != '\0';) {
    std::string name(&buf[i]);
    i += name.size() + 1;
    out.push_back(std::move(name));
  }
  return 0;
}

ULONG skfBytes(const std::function<ULONG(BYTE*, ULONG*)>& call, std::vector<uint8_t>& out) {
  ULONG size = 0;
  if (ULONG rv = call(nullptr, &size)) return rv;
  out.assign(size, 0);
  if (ULONG rv = call(out.data(), &size)) return rv;
  // The second call may report fewer bytes than the first, so the output is trimmed to that count.
  out.resize(size);
  return 0;
}

}  // namespace sigvale::platform
