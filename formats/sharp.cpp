/*
 * Converts between the machine's character codes and ASCII: 0x20 to 0x7E pass unchanged, and 0x7F
 * to 0xC0 index one table, which the reverse lookups search from the start, returning the first
 * match.
 */
#include "formats/sharp.h"

namespace {
// Codes 0x7F to 0xC0: lower-case letters and a few signs, the rest shown as blanks.
const char kSharpTable[] = "_}          ^    _ e`~ tgh bxdrpcqazwsui  kfv   jn  m   ol    y{ |";
static_assert(sizeof kSharpTable == 66 + 1, "the table covers 0x7F to 0xC0");
}  // namespace

char SharpToAscii(uint8_t code) {
  if (code < 0x20) return ' ';
  if (code <= 0x7E) return static_cast<char>(code);
  // Code 0xC0 reads entry 65, the last one the static_assert counts.
  if (code <= 0xC0) return kSharpTable[code - 0x7F];
  return ' ';
}

uint8_t AsciiToSharp(char c) {
  bool fromTable = (c >= 'a' && c <= 'z') || c == '`' || c == '~' || c == '|';
  if (fromTable) {
    for (int i = 0; kSharpTable[i] != '\0'; ++i) {
      if (kSharpTable[i] == c) return static_cast<uint8_t>(0x7F + i);
    }
  }
  return static_cast<uint8_t>(c);
}

uint8_t AsciiToSharpBrace(char c) {
  for (int i = 0; kSharpTable[i] != '\0'; ++i) {
    if (kSharpTable[i] == c) return static_cast<uint8_t>(0x7F + i);
  }
  return static_cast<uint8_t>(c);
}
