#pragma once
// OpenSSL 3 keeps DES and RC4 in its "legacy" provider. Loading any provider explicitly stops the
// implicit loading of "default", so both are loaded together, once per process.
namespace sigvale {

// True when both providers are available; later calls return the first outcome.
bool ensureLegacyProviders();

}  // namespace sigvale
