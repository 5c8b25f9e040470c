#pragma once
// File open and save dialogs (GetOpenFileNameW / GetSaveFileNameW stand-in). The dialog is a
// chooser program named by a setting: the SIGVALE_FILE_CHOOSER environment variable, else the
// REG_SZ value "FileChooser" of HKEY_CURRENT_USER\Software\Sigvale\Settings, else `zenity` when it
// is on the PATH; without one every dialog is cancelled.
//
// The program is started directly (no shell) with zenity's arguments:
//   --file-selection --title=<title> [--save --confirm-overwrite] [--file-filter=<desc> | <patterns>]...
// It prints the chosen path on standard output and exits 0; any other exit is a cancel.
#include <string>

namespace sigvale::platform {

struct FileDialogRequest {
  bool open = true;              // false: a save dialog
  std::u16string title;
  // Filters as the platform writes them, pairs separated by '|': "Text|*.txt;*.log|All|*.*|".
  std::u16string filter;
};

// The chosen path, or empty when the dialog was cancelled, failed, or (for an open dialog) the
// chosen file does not exist.
std::u16string runFileDialog(const FileDialogRequest& request);

// The chooser program that runFileDialog would start (empty: none).
std::string fileChooserProgram();

}  // namespace sigvale::platform
