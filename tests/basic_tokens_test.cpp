// The token tables of the three BASIC dialects.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "basic/scratch.h"
#include "basic/tokens.h"

namespace {

// One expected lookup: the token's bytes, the text BasicTokenName must return for them, and the
// length BasicTokenLength must give for the first byte alone.
struct TokenCase {
  uint8_t first;
  uint8_t second;  // read only behind a prefix
  const char* spelling;
  // 1 for a code read on its own, 2 where the first byte is a prefix that takes a second byte, as
  // TokenLengths sweeps.
  int length;
};

// Checks each case through the dialect-generic entry points. The vector carries no names, so the
// bytes are streamed in hex after a failed expectation to show which case it was.
void ExpectTokens(BasicDialect dialect, const std::vector<TokenCase>& cases) {
  for (const TokenCase& c : cases) {
    // Always two bytes, so a prefix case has its second byte to read; one-byte cases give 0x00
    // there, which the lookup does not read.
    const uint8_t token[2] = {c.first, c.second};
    EXPECT_STREQ(BasicTokenName(dialect, token), c.spelling)
        << std::hex << int{c.first} << ' ' << int{c.second};
    EXPECT_EQ(BasicTokenLength(dialect, c.first), c.length) << std::hex << int{c.first};
  }
}

// Inclusive ranges of unassigned codes.
using Ranges = std::vector<std::pair<int, int>>;

// The bounds are inclusive at both ends, so {0xA8, 0xAC} matches 0xA8 and 0xAC alike. Order and
// overlap do not matter, and an empty list matches nothing.
bool InRanges(const Ranges& ranges, int code) {
  for (const auto& [low, high] : ranges) {
    if (code >= low && code <= high) return true;
  }
  return false;
}

// Takes only 0 to 15. The digits are lower case to match labels such as "?comm: a8?".
char Hex(int digit) { return "0123456789abcdef"[digit]; }

// Builds the text an unassigned code must produce, e.g. label "?ext80: " and code 0x82 give
// "?ext80: 82?". The code must lie in 0..255 for both nibbles to be digits.
std::string Unassigned(const char* label, int code) {
  return std::string(label) + Hex(code >> 4) + Hex(code & 0xF) + "?";
}

// Every code in `unassigned` answers with the label's text; every other one with a spelling
// of its own, never the scratch text.
void ExpectAssignment(const char* (*lookup)(const uint8_t*), int prefix, const char* label,
                      const Ranges& unassigned) {
  // Every byte value is tried, as the lone code or as the byte after `prefix`.
  for (int code = 0; code < 256; ++code) {
    // In the graphics table 0xFE and 0xFF are prefixes, not codes of their own, so the one-byte
    // sweep leaves them out; the disk prefix 0x80 is not skipped.
    if (prefix < 0 && lookup == GraphicsTokenName && code >= 0xFE) continue;  // the prefixes
    uint8_t token[2];
    if (prefix < 0) {
      token[0] = static_cast<uint8_t>(code);
      // Fixed at 0x80 so the disk prefix 0x80 is read as the pair 0x80 0x80, which has a spelling
      // (REM in DiskDialect) and is not in the disk one-byte ranges.
      token[1] = 0x80;
    } else {
      token[0] = static_cast<uint8_t>(prefix);
      token[1] = static_cast<uint8_t>(code);
    }
    // Unassigned answers share ScratchText, and each such lookup rewrites it, so the text is
    // checked before the next lookup.
    const char* spelling = lookup(token);
    if (InRanges(unassigned, code)) {
      // An unassigned code must answer with the ScratchText buffer itself, checked by address; the
      // next line checks what was written there.
      EXPECT_EQ(spelling, ScratchText) << std::hex << code;
      EXPECT_EQ(std::string(spelling), Unassigned(label, code));
    } else {
      // An assigned code must answer with its own text, not empty and not the scratch buffer.
      EXPECT_NE(spelling, ScratchText) << std::hex << prefix << ' ' << code;
      EXPECT_GT(std::string(spelling).size(), 0u);
    }
  }
}

}  // namespace

// Every tape code is one byte, 0xFE and 0xFF included, and a byte below 0x80 such as 0x41 still
// gets an unassigned label. " AND" and " NOT" keep their leading blank.
TEST(BasicTokens, TapeDialect) {
  ExpectTokens(BasicDialect::Tape, {
                                       {0x80, 0x00, "REM", 1},
                                       {0x85, 0x00, "PRINT", 1},
                                       {0x8F, 0x00, "ENT", 1},
                                       {0x96, 0x00, "DEF FN", 1},
                                       {0x9C, 0x00, "USR(", 1},
                                       {0xA6, 0x00, "INP#", 1},
                                       {0xB9, 0x00, " AND", 1},
                                       {0xBB, 0x00, " NOT", 1},
                                       {0xC3, 0x00, "LEN$(", 1},
                                       {0xCF, 0x00, "^", 1},
                                       {0xDB, 0x00, "SQR(", 1},
                                       {0xA8, 0x00, "?comm: a8?", 1},
                                       {0xAB, 0x00, "?comm: ab?", 1},
                                       {0xDC, 0x00, "?comm: dc?", 1},
                                       {0xFE, 0x97, "?comm: fe?", 1},
                                       {0xFF, 0x80, "?comm: ff?", 1},
                                       {0x41, 0x00, "?comm: 41?", 1},
                                   });
}

// Only 0x80 takes a second byte, and a second byte below 0x80 still makes a two-byte unassigned
// pair. Some operators are their own ASCII bytes, while 0x2C is unassigned.
TEST(BasicTokens, DiskDialect) {
  ExpectTokens(BasicDialect::Disk, {
                                       {0x80, 0x93, "ON ERROR GOTO", 2},
                                       {0x80, 0x80, "REM", 2},
                                       {0x80, 0x88, "PRINT", 2},
                                       {0x80, 0xB6, "COPY/P", 2},
                                       {0x80, 0xC9, "XOPEN", 2},
                                       {0x80, 0x82, "?ext80: 82?", 2},
                                       {0x80, 0x41, "?ext80: 41?", 2},
                                       {0x80, 0x00, "?ext80: 00?", 2},
                                       {0x81, 0x00, "?comm: 81?", 1},
                                       {0x89, 0x00, "=", 1},
                                       {0xA3, 0x00, "LEN(", 1},
                                       {0xAF, 0x00, "STRING$(", 1},
                                       {0xB1, 0x00, "CHARACTER$(", 1},
                                       {0xCB, 0x00, "SQR(", 1},
                                       {0xCC, 0x00, "?comm: cc?", 1},
                                       {0x2A, 0x00, "*", 1},
                                       {0x2B, 0x00, "+", 1},
                                       {0x2D, 0x00, "-", 1},
                                       {0x2F, 0x00, "/", 1},
                                       {0x5E, 0x00, "^", 1},
                                       {0x2C, 0x00, "?comm: 2c?", 1},
                                   });
}

// The two prefixes label their unassigned pairs "?ext1: " for 0xFE and "?ext2: " for 0xFF.
TEST(BasicTokens, GraphicsDialect) {
  ExpectTokens(BasicDialect::Graphics, {
                                           {0xFE, 0x97, "CIRCLE", 2},
                                           {0xFE, 0x81, "CSET", 2},
                                           {0xFE, 0xAE, "BOOT", 2},
                                           {0xFE, 0x80, "?ext1: 80?", 2},
                                           {0xFE, 0xAF, "?ext1: af?", 2},
                                           {0xFF, 0x80, "INT", 2},
                                           {0xFF, 0xA0, "CHR$", 2},
                                           {0xFF, 0xC7, "FN", 2},
                                           {0xFF, 0xC8, "?ext2: c8?", 2},
                                           {0xFF, 0x00, "?ext2: 00?", 2},
                                           {0x80, 0x00, "GOTO", 1},
                                           {0x97, 0x00, "REM", 1},
                                           {0xAB, 0x00, "INP@", 1},
                                           {0xE6, 0x00, "TAB", 1},
                                           {0xF9, 0x00, "\\", 1},
                                           {0xEC, 0x00, ".AND", 1},
                                           {0xFA, 0x00, ".MOD", 1},
                                           {0xFD, 0x00, "^", 1},
                                           {0x82, 0x00, "?comm: 82?", 1},
                                           {0x7F, 0x00, "?comm: 7f?", 1},
                                       });
}

// The codes each table leaves unassigned, and nothing else.
TEST(BasicTokens, UnassignedCodesOfEveryTable) {
  // Assigned tape codes are what these ranges leave: 0x80–0xA7, 0xAD–0xCB and 0xCF–0xDB.
  ExpectAssignment(TapeTokenName, -1, "?comm: ",
                   {{0x00, 0x7F}, {0xA8, 0xAC}, {0xCC, 0xCE}, {0xDC, 0xFF}});
  // Besides codes above 0x80, the ASCII bytes 0x2A, 0x2B, 0x2D, 0x2F and 0x5E are assigned here.
  ExpectAssignment(DiskTokenName, -1, "?comm: ",
                   {{0x00, 0x29},
                    {0x2C, 0x2C},
                    {0x2E, 0x2E},
                    {0x30, 0x5D},
                    {0x5F, 0x7F},
                    {0x81, 0x82},
                    {0x8C, 0x9D},
                    {0xB0, 0xB0},
                    {0xB3, 0xBF},
                    {0xCC, 0xFF}});
  ExpectAssignment(DiskTokenName, 0x80, "?ext80: ",
                   {{0x00, 0x7F}, {0x82, 0x83}, {0xAD, 0xB2}, {0xB4, 0xB5}, {0xB8, 0xBF},
                    {0xCA, 0xFF}});
  // The ranges stop at 0xE9, so 0xEA–0xFD are all assigned; 0xFE and 0xFF are skipped by the
  // sweep.
  ExpectAssignment(GraphicsTokenName, -1, "?comm: ",
                   {{0x00, 0x7F},
                    {0x82, 0x82},
                    {0x88, 0x88},
                    {0x90, 0x90},
                    {0x92, 0x92},
                    {0x9C, 0x9C},
                    {0xC0, 0xC0},
                    {0xC5, 0xC6},
                    {0xC8, 0xC9},
                    {0xCB, 0xCD},
                    {0xD2, 0xD4},
                    {0xD6, 0xD7},
                    {0xDD, 0xDF},
                    {0xE8, 0xE9}});
  // 0x80 is unassigned behind 0xFE, which is why the listing test shows "?ext1: 80?".
  ExpectAssignment(GraphicsTokenName, 0xFE, "?ext1: ",
                   {{0x00, 0x80}, {0x84, 0x89}, {0x8B, 0x8B}, {0x8F, 0x8F}, {0x9F, 0x9F},
                    {0xA1, 0xA1}, {0xA8, 0xAD}, {0xAF, 0xFF}});
  ExpectAssignment(GraphicsTokenName, 0xFF, "?ext2: ",
                   {{0x00, 0x7F}, {0x90, 0x9B}, {0x9E, 0x9F}, {0xA3, 0xA7}, {0xA9, 0xA9},
                    {0xAE, 0xB1}, {0xBE, 0xC3}, {0xC8, 0xFF}});
}

// Only the prefixes are two bytes long.
TEST(BasicTokens, TokenLengths) {
  // Only codes from 0x80 up are checked here.
  for (int code = 0x80; code < 0x100; ++code) {
    uint8_t first = static_cast<uint8_t>(code);
    EXPECT_EQ(BasicTokenLength(BasicDialect::Tape, first), 1);
    EXPECT_EQ(BasicTokenLength(BasicDialect::Disk, first), code == 0x80 ? 2 : 1);
    EXPECT_EQ(BasicTokenLength(BasicDialect::Graphics, first), code >= 0xFE ? 2 : 1);
  }
}

// An assigned code leaves the scratch text (which may hold the output name) alone.
TEST(BasicTokens, AssignedLookupKeepsTheScratchText) {
  // A marker text that lookups of assigned codes must leave untouched.
  std::snprintf(ScratchText, kScratchTextSize, "%s", "hello");
  const uint8_t graphics[2] = {0xFE, 0x97};
  // One byte, since no tape code takes a second one.
  const uint8_t tape[1] = {0xB9};
  const uint8_t disk[2] = {0x80, 0x93};
  GraphicsTokenName(graphics);
  TapeTokenName(tape);
  DiskTokenName(disk);
  EXPECT_STREQ(ScratchText, "hello");
}
