#pragma once
// Asks the user through a pinentry program over the Assuan protocol: a PIN (GETPIN) or a yes/no
// question (CONFIRM). The program is started directly (no shell) with a socket as its standard
// input and output; the PIN dialog library and the object servers' origin approval share it.
#include <string>

namespace sigvale::platform::dialog {

// The dialog program: the SIGVALE_PIN_PROGRAM environment variable, else "pinentry" (looked up
// in PATH; when there is none, every question is answered as cancelled).
std::string pinentryProgram();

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

struct ConfirmRequest {
  std::string program;      // path or name looked up in PATH
  std::string title;        // UTF-8
  std::string description;  // UTF-8, shown as given
  std::string okLabel;      // e.g. "Allow"
  std::string cancelLabel;  // e.g. "Deny"
  int timeoutSeconds = 120;
};

// True only when the user chose the OK button; a missing program, a cancel, a timeout or any
// failure is false.
bool askConfirm(const ConfirmRequest& request);

// Assuan escaping of a command argument (%, CR and LF as %XX) and decoding of data lines.
std::string assuanEscape(const std::string& text);
bool assuanUnescape(const std::string& text, std::string& out);

}  // namespace sigvale::platform::dialog
