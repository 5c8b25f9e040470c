#pragma once
// The providers this library treats differently, by name. Every such rule lives in the one table
// of CspQuirks.cpp; callers ask by what they are about to do, never by comparing names themselves.
#include <string>

namespace sigvale {

// Providers that are not asked to keep a certificate inside their key containers.
bool provNotImplSaveCertToKey(const std::u16string& provName);
// Providers that are not handed encryption key pairs in the envelope form.
bool provNotImplGmMode(const std::u16string& provName);
// Providers whose SM2 signatures are checked after signing and made again when they fail.
bool provNeedsSm2SignCheck(const std::u16string& provName);
// Providers that cannot unwrap an envelope at all (the envelope import refuses them outright).
bool provRefusesEnvelope(const std::u16string& provName);

}  // namespace sigvale
