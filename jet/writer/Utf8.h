#pragma once

#include <string>
#include <string_view>

// Strict UTF-8 to UTF-16 (no overlongs, no surrogate code points, nothing
// above U+10FFFF). On failure, why says what and at which byte.
bool Utf8ToUtf16(std::string_view utf8, std::u16string& out, std::string* why = nullptr);
