/*
 * Measures how many whole characters fit, then copies that prefix with one memcpy and terminates
 * it. Both functions stop before a character that would cross the end, so the result can be
 * shorter than the room.
 */
#include "bounded_text.h"

#include <cstring>

namespace {

constexpr char16_t HighSurrogateFirst = 0xD800;
constexpr char16_t HighSurrogateLast = 0xDBFF;
constexpr char16_t LowSurrogateFirst = 0xDC00;
constexpr char16_t LowSurrogateLast = 0xDFFF;

} // namespace

size_t CopyTextCut(char* destination, size_t destinationSize, const char* source, size_t sourceLimit,
                   LeadByteTest isLeadByte)
{
    // One unit is kept for the terminator; a size of 0 would wrap here and lift the bound.
    size_t room = destinationSize - 1;
    size_t used = 0;
    while (used < sourceLimit && source[used]) {
        size_t width = 1;
        // a lead byte whose trail is missing or beyond the limit counts as one byte
        if (isLeadByte && isLeadByte(static_cast<unsigned char>(source[used])) && used + 1 < sourceLimit
            && source[used + 1])
            width = 2;
        if (used + width > room)
            break;
        used += width;
    }
    std::memcpy(destination, source, used);
    destination[used] = 0;
    return used;
}

size_t CopyWideCut(char16_t* destination, size_t destinationSize, const char16_t* source)
{
    size_t room = destinationSize - 1;
    size_t used = 0;
    while (source[used]) {
        // Looking one unit ahead stays within the text because source[used] is not the terminator;
        // an unpaired surrogate counts as one unit.
        bool pair = source[used] >= HighSurrogateFirst && source[used] <= HighSurrogateLast
            && source[used + 1] >= LowSurrogateFirst && source[used + 1] <= LowSurrogateLast;
        size_t width = pair ? 2 : 1;
        if (used + width > room)
            break;
        used += width;
    }
    std::memcpy(destination, source, used * sizeof *source);
    destination[used] = 0;
    return used;
}
