// Rules of the text an owner-drawn entry carries beside its drawing, kept
// apart so they can be tested natively.
#pragma once

#include <cstddef>
#include <cstdint>

// Windows 98 and NT 5 on keep a text for an owner-drawn entry (MIIM_STRING);
// accessibility tools read it, and the menu takes its '&' as a mnemonic.
bool SystemKeepsOwnerDrawnText(uint32_t platformId, uint32_t major, uint32_t minor);

// The shown name as an entry's text: every '&' doubled, so that no name makes
// a mnemonic. Stops at the last whole character that fits `size` with its
// terminator (a UTF-16 surrogate pair is one character); a buffer of twice
// the name's length and a terminator always holds the whole name.
template <typename Char>
void EntryTextOfName(const Char* name, Char* text, size_t size)
{
    if (size == 0)
        return;
    size_t out = 0;
    for (const Char* c = name; *c;) {
        bool pair = sizeof(Char) == 2 && uint32_t(c[0]) >= 0xD800 && uint32_t(c[0]) <= 0xDBFF &&
                    uint32_t(c[1]) >= 0xDC00 && uint32_t(c[1]) <= 0xDFFF;
        size_t units = pair ? 2 : 1;
        size_t needed = *c == Char('&') ? 2 : units;
        if (out + needed >= size)
            break;
        if (*c == Char('&'))
            text[out++] = Char('&');
        for (size_t i = 0; i < units; ++i)
            text[out++] = *c++;
    }
    text[out] = Char(0);
}
