#pragma once
// Case folding for registry names: names compare as the platform compares them, without regard
// to case in the Latin, Greek and Cyrillic alphabets.
#include <string>
#include <string_view>

namespace sigvale::platform {

std::u16string foldCase(std::u16string_view name);

}  // namespace sigvale::platform
