/*
 * Compares a class name with a fixed prefix, letter by letter.
 */
#include "cabinet_class_name.h"

namespace {

constexpr char CabinetClass[] = "CabinetWClass";

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

bool IsCabinetClassName(const char* className)
{
    // A shorter name differs at its own terminator, so nothing past it is read.
    for (int i = 0; CabinetClass[i]; ++i)
        if (AsciiLower(className[i]) != AsciiLower(CabinetClass[i]))
            return false;
    return true;
}
