#pragma once
#include <string>
#include <string_view>

namespace runner {

// Strict conversions: any invalid sequence (an unpaired surrogate, a broken
// UTF-8 byte run) makes the whole result empty.
std::string Utf16ToUtf8(const char16_t *text);
bool IsValidUtf8(std::string_view text);

}  // namespace runner
