#pragma once
// The user PIN of a token, for commands that make keys on it.
#include <string>

namespace sigvale::cli {

// One line of standard input (without its line end); false when it is empty.
bool readPinLine(std::string& pin);
// Asks through the PIN dialog library beside the tool (kelui.so, as the core library does);
// false when the dialog cannot be shown or gives nothing.
bool askUserPin(std::string& pin);
void wipePin(std::string& pin);

}  // namespace sigvale::cli
