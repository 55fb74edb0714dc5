#include "basic/program.h"

namespace {
// The first text byte of a tape program's REM line and of a disk program's statement.
constexpr uint8_t kFirstLineMark = 0x80;
}  // namespace

BasicDialect DetectBasicDialect(const uint8_t* program, uint32_t length) {
  if (BasicByteAt(program, length, kBasicTextOffset) != kFirstLineMark) {
    return BasicDialect::Graphics;
  }
  if (BasicByteAt(program, length, kBasicTextOffset + 1) >= 0x80) return BasicDialect::Disk;
  // A REM line of tape BASIC: its record ends with 0x0D. A record length of 0 has no last
  // byte; it reads as zero like any byte outside the program.
  uint16_t first = BasicWordAt(program, length, 0);
  uint8_t lastByte = first == 0 ? 0 : BasicByteAt(program, length, first - 1u);
  return lastByte == kBasicTapeLineEnd ? BasicDialect::Tape : BasicDialect::Graphics;
}
