#pragma once
// The challenge-and-response handshake of "/token/token", apart from the clock and the
// settings so that it can be checked at any fixed time.
//
// Challenge: t = local time "%Y%m%d%H%M%S"; code[i] = S[t[i] ^ t[i+7]] for i = 0..6, as 14
// lower-case hexadecimal characters. Response: the client rebuilds v from its own time (v[i] =
// u[i] for i = 0..6, v[7+i] = S^-1[code[i]] ^ v[i]) and answers SHA-256(K || v) in hexadecimal.
#include <string>

#include "legacy/util/HandshakeSecrets.h"

namespace sigvale::legacy {

// 14 characters of local time, "%Y%m%d%H%M%S".
std::string handshakeNow();

// The challenge for the time `t` (14 characters).
std::string handshakeChallenge(const HandshakeSecrets& s, const std::string& t);

// True when `response` (hexadecimal) answers `challenge` (hexadecimal) at the time `u`.
bool handshakeVerify(const HandshakeSecrets& s, const std::string& challenge, const std::string& response,
                     const std::string& u);

}  // namespace sigvale::legacy
