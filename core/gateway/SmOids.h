#pragma once

namespace sigvale {

// Adds the SM object identifiers the crypto library does not know yet to its object table.
// Process-wide and permanent; repeating it changes nothing.
void addSmOids();

}  // namespace sigvale
