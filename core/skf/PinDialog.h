#pragma once
// Asks the user for a token PIN through the dialog library (kelui) beside the core library.
#include <cstdint>
#include <string>

namespace sigvale {

inline constexpr const char16_t* kPinDialogLibrary = u"kelui.so";

// 0 and the PIN (UTF-8, empty when the user cancelled); kSkfNoEntryPoint when the dialog library
// or its export cannot be found.
uint32_t askPinDialog(const std::u16string& text1, const std::u16string& text2, std::string& pin);

}  // namespace sigvale
