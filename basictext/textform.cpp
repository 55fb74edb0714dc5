/*
 * Shared text rules of listing and tokenizing: the names written in braces for six control codes,
 * the mode the text enters after a token, the tokens whose operands are line numbers, and which
 * Sharp codes show as one plain character. One table serves both directions, so ControlCodeName
 * and NamedControlCode stay inverse, and DialectName's three spellings are the only ones
 * DialectByName accepts.
 */
#include "basictext/textform.h"

#include <cstring>

#include "formats/sharp.h"

namespace {

bool SameText(const char* a, size_t length, const char* b) {
  return std::strlen(b) == length && std::memcmp(a, b, length) == 0;
}

}  // namespace

const ControlName kControlNames[] = {
    {0x11, "DOWN"}, {0x12, "UP"}, {0x13, "RIGHT"}, {0x14, "LEFT"}, {0x15, "HOME"}, {0x16, "CLR"},
};
const int kControlNameCount = sizeof kControlNames / sizeof kControlNames[0];

const char* ControlCodeName(uint8_t code) {
  for (const ControlName& entry : kControlNames) {
    if (entry.code == code) return entry.name;
  }
  return nullptr;
}

// An exact, case-sensitive match of the whole name: "UP" with length 2 gives 0x12, while "up" or
// "UPX" give -1.
int NamedControlCode(const char* name, size_t length) {
  for (const ControlName& entry : kControlNames) {
    if (SameText(name, length, entry.name)) return entry.code;
  }
  return -1;
}

// Tape marks remark and data by the first token byte alone; disk BASIC looks only at the second
// byte behind its prefix, so a one-byte disk token never changes the mode.
TextMode ModeAfterToken(BasicDialect dialect, const uint8_t* bytes, int size) {
  switch (dialect) {
    case BasicDialect::Tape:
      if (bytes[0] == 0x80) return TextMode::Remark;
      if (bytes[0] == 0x81) return TextMode::Data;
      return TextMode::Code;
    case BasicDialect::Disk:
      if (size == 2 && bytes[1] == 0x80) return TextMode::Remark;
      if (size == 2 && bytes[1] == 0x81) return TextMode::Data;
      return TextMode::Code;
    case BasicDialect::Graphics:
      break;
  }
  // MZ-700 BASIC keeps the text after REM and after DATA as typed up to a ':'.
  if (size == 1 && (bytes[0] == 0x97 || bytes[0] == 0x94)) return TextMode::Data;
  return TextMode::Code;
}

bool TakesLineNumbers(BasicDialect dialect, const uint8_t* bytes, int size) {
  if (dialect != BasicDialect::Graphics || size != 1) return false;
  switch (bytes[0]) {
    case 0x80:  // GOTO
    case 0x81:  // GOSUB
    case 0x83:  // RUN
    case 0x85:  // RESTORE
    case 0x86:  // RESUME
    case 0x87:  // LIST
    case 0x89:  // DELETE
    case 0x8A:  // RENUM
    case 0x8B:  // AUTO
    case 0x8C:  // EDIT
    case 0xC2:  // ELSE
    case 0xE2:  // THEN
      return true;
    default:
      return false;
  }
}

// Code can always hold what the other listing writes; quoted strings and comments never do; remark
// and data text do only outside MZ-700 BASIC.
bool ReadsListingTexts(BasicDialect dialect, TextMode mode) {
  if (mode == TextMode::Code) return true;
  if (mode == TextMode::String || mode == TextMode::Comment) return false;
  return dialect != BasicDialect::Graphics;
}

bool IsGraphicsData(BasicDialect dialect, const uint8_t* bytes, int size) {
  return dialect == BasicDialect::Graphics && size == 1 && bytes[0] == 0x94;
}

// A code counts as one character only when the round trip through SharpToAscii and AsciiToSharp
// gives it back, so reading the character reproduces the byte; braces are refused because they
// open and close escapes, and a code shown as a blank is refused so that only 0x20 reads as a
// blank.
char TextCharacter(uint8_t code) {
  if (code == '{' || code == '}') return 0;
  if (code >= 0x20 && code <= 0x7E) {
    char c = static_cast<char>(code);
    if (AsciiToSharp(c) != code) return 0;
    return c;
  }
  char shown = SharpToAscii(code);
  if (shown == ' ' || shown == '{' || shown == '}' || AsciiToSharp(shown) != code) return 0;
  return shown;
}

const char* DialectName(BasicDialect dialect) {
  switch (dialect) {
    case BasicDialect::Tape:
      return "tape";
    case BasicDialect::Disk:
      return "disk";
    case BasicDialect::Graphics:
      break;
  }
  return "mz700";
}

bool DialectByName(const char* name, size_t length, BasicDialect* dialect) {
  static const BasicDialect kAll[] = {BasicDialect::Graphics, BasicDialect::Tape,
                                      BasicDialect::Disk};
  for (BasicDialect d : kAll) {
    if (SameText(name, length, DialectName(d))) {
      *dialect = d;
      return true;
    }
  }
  return false;
}
