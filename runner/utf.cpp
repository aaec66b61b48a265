/*
 * Converts zero-terminated UTF-16 to UTF-8 and checks UTF-8 byte runs, both without any system
 * call. The converter joins surrogate pairs into one code point and then picks the byte length by
 * its size; the checker walks the other way, rebuilding each code point from its bytes to judge
 * it. Neither keeps state between calls.
 */
#include "runner/utf.h"

namespace runner {

std::string Utf16ToUtf8(const char16_t *text)
{
    if (!text)
        return {};
    std::string out;
    for (const char16_t *p = text; *p; ++p) {
        char32_t cp = *p;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // Reading p[1] stays inside the text: after a trailing high surrogate it is the
            // terminator, which fails the range test.
            const char16_t low = p[1];
            if (low < 0xDC00 || low > 0xDFFF)
                return {};
            // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600, written below as F0
            // 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            ++p;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return {};
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    size_t i = 0;
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    while (i < text.size()) {
        const unsigned char lead = byte(i);
        size_t extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            ++i;
            // The accepted leads start at C2 because C0 and C1 could only begin overlong forms,
            // and stop at F4 because higher ones pass U+10FFFF.
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            return false;
        }
        // The last continuation byte must exist: a lead of E4 at index 0 needs a size of at least
        // 3.
        if (i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char c = byte(i + k);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace runner
