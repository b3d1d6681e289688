// Copying names into the fixed text buffers of the menu model: never more
// than the buffer holds, always terminated, and never cutting a double-byte
// character in half.
#pragma once

#include <cstddef>

// Tells whether a byte starts a double-byte character in the code page in
// use; null means a single-byte code page.
using LeadByteTest = bool (*)(unsigned char byte);

// Copies `source` into `destination` (destinationSize bytes, at least 1),
// reading at most sourceLimit bytes of it: the text up to its terminator or
// the limit, cut to the whole characters that fit. Returns the length copied.
size_t CopyTextCut(char* destination, size_t destinationSize, const char* source, size_t sourceLimit,
                   LeadByteTest isLeadByte);
