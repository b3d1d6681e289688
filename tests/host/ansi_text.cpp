/*
 * Converts text both ways between the ANSI code page and UTF-16, measuring with one call and
 * converting with a second.
 */
#include "ansi_text.h"

#include <windows.h>

std::wstring WideFromAnsi(const std::string& text)
{
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    // The measured length counts the terminator; a failed measurement leaves one character, which
    // the final resize turns into empty text.
    std::wstring wide(length > 0 ? length : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], int(wide.size()));
    wide.resize(wide.size() - 1);
    return wide;
}

std::string AnsiFromWide(const std::wstring& text)
{
    int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string ansi(length > 0 ? length : 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &ansi[0], int(ansi.size()), nullptr, nullptr);
    ansi.resize(ansi.size() - 1);
    return ansi;
}
