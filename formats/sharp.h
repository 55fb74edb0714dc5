// The MZ-700's own character codes turned into printable ASCII.
#pragma once

#include <cstdint>

// One code: below 0x20 a blank, 0x20..0x7E itself, 0x7F..0xC0 through the table, above a blank.
char SharpToAscii(uint8_t code);

// The machine's own code for a typed printable ASCII character (0x20 to 0x7E): the lower-case
// letters and the grave accent, tilde and vertical bar through the same table; every other
// character is its own code.
uint8_t AsciiToSharp(char c);

// The machine's own code for '{' or '}' (which every other table entry leaves to ASCII).
uint8_t AsciiToSharpBrace(char c);
