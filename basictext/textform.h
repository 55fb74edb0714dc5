// The text form of a BASIC program, shared by the exact listing and the tokenizer.
//
// A program line is its number, a blank and its text. Outside quotes, comments and the text
// after REM and DATA, keywords are found and turned into tokens as the machine does when a line
// is typed; numbers are stored as the dialect stores them. Inside those stretches the text is
// kept as typed, lower-case letters and ` ~ | turned into the machine's own codes. Anything plain
// text cannot show is an escape in braces: hexadecimal bytes ({C1}, {15 81 00 00 00 00}), or a
// name for a screen control code ({CLR}). An escape never changes how the text around it is read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "basic/tokens.h"

// How the tokenizer reads the text at a point, and so how the listing writes it.
enum class TextMode {
  Code,     // keywords, numbers, plain characters
  String,   // inside quotes, up to the closing quote
  Comment,  // after the comment mark ', to the end of the line
  Remark,   // after REM in tape and disk BASIC, to the end of the line
  Data,     // after DATA, and after REM in MZ-700 BASIC: up to the next ':'
};

// Where Velkor's listing decodes the text as code although the tokenizer keeps it as typed (REM
// and DATA in tape and disk BASIC), and in code itself, the tokenizer reads what that listing
// writes there: "?comm: xx?" and the like for a code it cannot spell, and " '" for the comment
// mark, whose blank is the listing's own.
bool ReadsListingTexts(BasicDialect dialect, TextMode mode);

// The names of the screen and cursor control codes that programs print.
struct ControlName {
  uint8_t code;
  const char* name;
};
extern const ControlName kControlNames[];
extern const int kControlNameCount;

// The name of `code`, or nullptr.
const char* ControlCodeName(uint8_t code);

// The code named by the `length` characters at `name`, or -1.
int NamedControlCode(const char* name, size_t length);

// The mode a token puts the rest of the line in: Remark after REM, Data after DATA, else Code.
TextMode ModeAfterToken(BasicDialect dialect, const uint8_t* bytes, int size);

// True for the statements whose numbers are line numbers (GOTO, GOSUB, THEN, ...): in MZ-700
// BASIC a number after them, and after the commas of a list of them, is stored as 0x0B and a
// 16-bit line number.
bool TakesLineNumbers(BasicDialect dialect, const uint8_t* bytes, int size);

// True for MZ-700 BASIC's DATA, which its listing follows with one blank of its own.
bool IsGraphicsData(BasicDialect dialect, const uint8_t* bytes, int size);

// The character that stands for `code` inside quoted or kept text, or 0 when it needs an escape.
char TextCharacter(uint8_t code);

// MZ-700 BASIC stores numbers as constants; tape and disk BASIC keep them as typed digits.
inline bool StoresConstants(BasicDialect dialect) { return dialect == BasicDialect::Graphics; }

// The dialect names of the text form and the command line: "mz700", "tape", "disk".
const char* DialectName(BasicDialect dialect);
bool DialectByName(const char* name, size_t length, BasicDialect* dialect);
