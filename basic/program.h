// A stored BASIC program: a run of line records, each a 16-bit record length (0 ends the
// program), a 16-bit line number and the line text up to its end byte, all numbers low byte
// first. The text mixes plain characters with tokens of the program's dialect and embedded items,
// each told by its lead byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "basic/tokens.h"

// Lead bytes inside a line's text.
constexpr uint8_t kBasicEndOfLine = 0x00;
constexpr uint8_t kBasicDecimalConstant = 0x0B;  // 16-bit value, low byte first
constexpr uint8_t kBasicSkipTwo = 0x0D;          // this byte and the next are not shown
constexpr uint8_t kBasicHexConstant = 0x11;      // 16-bit value, low byte first
constexpr uint8_t kBasicFloatConstant = 0x15;    // five bytes follow
constexpr uint8_t kBasicQuote = 0x22;
constexpr uint8_t kBasicComment = 0x27;  // the rest of the line is a comment
constexpr uint8_t kBasicFirstToken = 0x80;
constexpr uint8_t kBasicStatementEnd = 0x3A;  // ':'
// Tape BASIC ends a record with 0x0D instead of a zero byte.
constexpr uint8_t kBasicTapeLineEnd = 0x0D;

constexpr size_t kBasicTextOffset = 4;  // of the line text inside a record

// The byte at `offset`; every byte at or past `length` reads as zero.
inline uint8_t BasicByteAt(const uint8_t* program, size_t length, size_t offset) {
  return offset < length ? program[offset] : 0;
}

inline uint16_t BasicWordAt(const uint8_t* program, size_t length, size_t offset) {
  return static_cast<uint16_t>(BasicByteAt(program, length, offset) |
                               (BasicByteAt(program, length, offset + 1) << 8));
}

// The dialect of a program, told from its first line record: a first text byte other than 0x80
// is MZ-700 BASIC; 0x80 and a second byte of 0x80 or above is disk BASIC (a statement); 0x80 in
// a record that ends with 0x0D is tape BASIC (a REM line); anything else is MZ-700 BASIC.
BasicDialect DetectBasicDialect(const uint8_t* program, uint32_t length);

// The byte that ends a record's text in `dialect`.
inline uint8_t BasicLineEnd(BasicDialect dialect) {
  return dialect == BasicDialect::Tape ? kBasicTapeLineEnd : kBasicEndOfLine;
}
