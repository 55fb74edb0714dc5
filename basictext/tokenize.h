// Text to a stored BASIC program: typed lines as the machine stores them, and the exact listing
// back to the very bytes it was made from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "basic/tokens.h"
#include "formats/mzf.h"

// The longest a program may be: its size is a 16-bit number.
constexpr size_t kMaxProgramSize = 65535;

// One line's text tokenized.
struct LineResult {
  const char* error;  // nullptr, or why the text cannot be stored
  size_t column;      // where the trouble begins, counted from 0 in the text given
  size_t size;        // bytes stored
};

// Tokenizes the text of one program line (what follows its number and the blanks behind it) in
// `dialect`, into `out` (room for `capacity` bytes; more is an error).
LineResult TokenizeLineText(BasicDialect dialect, const char* text, size_t length, uint8_t* out,
                            size_t capacity);

// Reads the escape at `text` (which begins with '{'): its bytes go to `out` (room for at least
// `length` bytes). Returns the characters taken, or 0 for an unknown or unclosed escape.
size_t ReadEscape(const char* text, size_t length, uint8_t* out, size_t* count);

// What the command line sets; each is taken before the text's own directive.
struct TokenizeOptions {
  bool setDialect;
  BasicDialect dialect;
  const char* name;      // nullptr: the text's #name, else `fileName`
  const char* fileName;  // the input's name without folders and extension
  bool setType;
  uint8_t type;
  bool setLoad;
  uint16_t load;
  bool setExec;
  uint16_t exec;
};

// Receives an error or a warning for text line `line` (counted from 1; 0 for the text as a
// whole).
typedef void (*DiagnosticSink)(void* context, size_t line, bool warning, const char* message);

// A whole text to an MZF file's bytes (header and program). On an error the sink has been told
// and the result is false.
bool TokenizeText(const char* text, size_t length, const TokenizeOptions* options,
                  std::vector<uint8_t>* mzf, DiagnosticSink sink, void* context);

// The header a typed program of `dialect` gets: the machine's type and load address for that
// BASIC, exec address 0, and the padding behind a name's end.
struct DialectDefaults {
  uint8_t type;
  uint16_t load;
  uint8_t namePadding;
};
DialectDefaults DefaultsOf(BasicDialect dialect);
