#include "bounded_text.h"

#include <cstring>

size_t CopyTextCut(char* destination, size_t destinationSize, const char* source, size_t sourceLimit,
                   LeadByteTest isLeadByte)
{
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
