#pragma once
// Asks a pinentry program for a PIN over the Assuan protocol: the program is started
// directly (no shell) with a socket as its standard input and output.
#include <string>

namespace kelui {

enum class PinResult { Entered, Cancelled, Failed };

struct PinRequest {
  std::string program;      // path or name looked up in PATH
  std::string title;        // UTF-8
  std::string description;  // UTF-8
  std::string prompt;       // UTF-8
  int timeoutSeconds = 300;
};

// On Entered, `pin` holds the UTF-8 PIN; otherwise it is empty.
PinResult askPin(const PinRequest& request, std::string& pin);

// Assuan escaping of a command argument (%, CR and LF as %XX) and decoding of data lines.
std::string assuanEscape(const std::string& text);
bool assuanUnescape(const std::string& text, std::string& out);

}  // namespace kelui
