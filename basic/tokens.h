// The token tables of the three tokenized MZ BASIC dialects.
//
// Every keyword, operator and built-in function of a stored BASIC line is one byte of 0x80 or
// above, or a prefix byte and a second byte. A lookup takes a pointer to the token's first byte
// and returns its spelling: a constant text, or for a code the dialect does not assign a text
// such as "?comm: a8?" formatted into ScratchText (copy it before the next lookup). The second
// byte is read only when the first is a prefix of the dialect.
#pragma once

#include <cstddef>
#include <cstdint>

enum class BasicDialect {
  Tape,      // MZ-80K / MZ-700 tape BASIC: one byte per token, no prefix
  Disk,      // disk BASIC: statements behind the prefix 0x80
  Graphics,  // MZ-700 BASIC: statements behind 0xFE, functions behind 0xFF
};

const char* TapeTokenName(const uint8_t* token);
const char* DiskTokenName(const uint8_t* token);
const char* GraphicsTokenName(const uint8_t* token);

// The lookup of `dialect`.
const char* BasicTokenName(BasicDialect dialect, const uint8_t* token);

// Bytes a token occupies: 2 for a prefix byte of the dialect (the second byte is consumed
// whatever its value), otherwise 1.
int BasicTokenLength(BasicDialect dialect, uint8_t first);

// The token whose spelling begins `text` (at most `length` characters), for typed text: the
// longest spelling of the dialect found there. A spelling with a leading blank or period
// (" AND", ".AND") also matches without it. Every assigned code of the tables can be found.
struct BasicTokenMatch {
  int consumed;      // characters of `text` the spelling takes; 0 when no spelling begins there
  int size;          // bytes of the token: 1, or 2 behind a prefix
  uint8_t bytes[2];
};
BasicTokenMatch MatchBasicToken(BasicDialect dialect, const char* text, size_t length);

// Calls `visit` for every assigned token of `dialect`, in the order of its tables.
typedef void (*BasicTokenVisitor)(void* context, const uint8_t* bytes, int size,
                                  const char* spelling);
void ForEachBasicToken(BasicDialect dialect, BasicTokenVisitor visit, void* context);
