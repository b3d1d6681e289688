// Copying names into fixed text buffers: never more than the buffer holds,
// always terminated, and never cutting a double-byte character or a UTF-16
// surrogate pair in half.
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

// Copies the UTF-16 text `source` into `destination` (destinationSize units,
// at least 1), cut to the whole characters that fit. Returns the length copied.
size_t CopyWideCut(char16_t* destination, size_t destinationSize, const char16_t* source);
