#pragma once
// The Chinese algorithm identifiers (SM2, SM3, SM4, and their older 1.2.156.197 forms) that the
// crypto library's object table must know before certificates and messages are printed or built.
namespace sigvale {

// Adds each identifier that the object table does not know yet; repeating the call changes
// nothing. Process-wide and permanent.
void addSmOids();

}  // namespace sigvale
