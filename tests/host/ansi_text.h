// Conversions between the ANSI code page and wide text.
#pragma once

#include <string>

std::wstring WideFromAnsi(const std::string& text);
std::string AnsiFromWide(const std::wstring& text);
