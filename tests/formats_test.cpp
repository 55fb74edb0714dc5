// The shared records, type names and the Sharp character conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "formats/mzf.h"
#include "formats/mzt.h"
#include "formats/names.h"
#include "formats/sharp.h"
#include "tests/support/media.h"

// Each case is one code from a different range of the conversion, cast to uint8_t before the call:
// for example 0x41 comes back as 'A', while 0x7F comes back as '_'.
TEST(SharpConversion, MapsEveryCodeRange) {
  struct Case {
    int code;
    char expected;
  };
  const Case cases[] = {
      {0x00, ' '}, {0x0D, ' '}, {0x1F, ' '}, {0x20, ' '}, {0x41, 'A'}, {0x7E, '~'},
      {0x7F, '_'}, {0x80, '}'}, {0x81, ' '}, {0x8B, '^'}, {0x93, '`'}, {0x9A, 'b'},
      {0xA1, 'a'}, {0xBD, 'y'}, {0xBE, '{'}, {0xBF, ' '}, {0xC0, '|'}, {0xC1, ' '},
      {0xFF, ' '},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SharpToAscii(static_cast<uint8_t>(c.code)), c.expected) << "code " << c.code;
  }
}

TEST(SharpConversion, TableMatchesTheLowerCaseLetters) {
  // The letters the MZ-700 keeps at 0x92..0xBD, each with its code.
  const std::string table = "_}          ^    _ e`~ tgh bxdrpcqazwsui  kfv   jn  m   ol    y{ |";
  // The loop covers 0xC0 - 0x7F + 1 = 66 codes, so its last index, 65, stays inside the string.
  ASSERT_EQ(table.size(), 66u);
  for (int code = 0x7F; code <= 0xC0; ++code) {
    EXPECT_EQ(SharpToAscii(static_cast<uint8_t>(code)), table[code - 0x7F]) << "code " << code;
  }
}

TEST(AttributeNames, ThreeCharactersPerCodeAndNothingFromFifteenOn) {
  const char* expected[] = {"   ", "OBJ", "BTX", "BSD", "BRD", "RB ", "ASC", "LIB",
                            "PTX", "PSD", "SYS", "GR ", "LOG", "PIC", "???"};
  // Codes 0 to 14 are each compared on exactly three characters, so a trailing space as in "RB "
  // counts.
  for (int code = 0; code < 15; ++code) {
    EXPECT_EQ(std::string(AttributeName(static_cast<uint8_t>(code)), 3), expected[code]);
  }
  // From 15 on the name is the empty string, not a placeholder.
  for (int code : {15, 16, 200, 255}) EXPECT_STREQ(AttributeName(static_cast<uint8_t>(code)), "");
}

TEST(NameRule, EndsAtTheFirstCrOrZero) {
  uint8_t name[20];
  EntryName taken;
  // All 20 bytes are copied, the embedded zero at index 7 included; the CR at index 3 comes first,
  // so the length is 3.
  std::memcpy(name, "ABC\rDEF\0GHIJKLMNOPQR", 20);
  TakeEntryName(name, &taken);
  EXPECT_EQ(taken.length, 3);
  EXPECT_EQ(taken.field[3], '\r');
  EXPECT_EQ(taken.field[7], '\r');  // behind the name, a zero byte is CR in a new header
  EXPECT_EQ(name[3], '\r');         // the record itself is left as it is

  // Here the zero at index 2 comes before any CR and ends the name at length 2.
  std::memcpy(name, "AB\0D\rFGHIJKLMNOPQR", 18);
  TakeEntryName(name, &taken);
  EXPECT_EQ(taken.length, 2);
  EXPECT_EQ(taken.field[4], '\r');

  // The 17-byte field holds no CR or zero, so the length runs to the whole field; name[17] shows
  // the byte behind it is untouched.
  std::memcpy(name, "ABCDEFGHIJKLMNOPQ\r\r", 19);  // 17 characters: nothing inside ends it
  TakeEntryName(name, &taken);
  EXPECT_EQ(taken.length, 17);
  EXPECT_EQ(name[17], '\r');
}

TEST(MzfHeader, ZerosInTheNameBecomeCrAndTheCommentStaysZero) {
  uint8_t name[17] = {'A', 'B', 'C', 0, 0x0D, 0x0D, 'X'};
  CMTHeaderStr header;
  // The 0x77 fill makes any byte the builder leaves unset show up, both in the name and in the
  // zero checks of bytes 24 to 127.
  std::memset(&header, 0x77, sizeof header);
  BuildMzfHeader(&header, 5, name, 0x1234, 0x5678, 0x9ABC);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&header);
  EXPECT_EQ(bytes[0], 5);
  // The zero at index 3 and the zero-initialised bytes 7 to 16 all become CR, while the CRs at 4
  // and 5 and the 'X' stay.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 1), 17),
            std::string("ABC\r\r\rX\r\r\r\r\r\r\r\r\r\r"));
  // Each 16-bit value is stored low byte first: 0x1234 gives 0x34, then 0x12.
  EXPECT_EQ(bytes[18], 0x34);
  EXPECT_EQ(bytes[19], 0x12);
  EXPECT_EQ(bytes[20], 0x78);
  EXPECT_EQ(bytes[21], 0x56);
  EXPECT_EQ(bytes[22], 0xBC);
  EXPECT_EQ(bytes[23], 0x9A);
  for (int i = 24; i < 128; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(NameRule, ShownAndBaseNamesOfAnEntry) {
  struct Case {
    std::string field;  // the 17-byte name field, CR fill added
    std::string shown;
    std::string base;
  };
  const Case cases[] = {
      {"HELLO WORLD", "HELLO WORLD", "hello_world"},
      {"A*B/C<D>E", "A*B/C<D>E", "a=b-c-d-e"},
      {"SAY \"HI\"", "SAY \"HI\"", "say_,hi,"},
      {"\r", "", ""},
      {"AB\x7F\x92\xC1Z", "AB_e Z", "ab_e_z"},  // Sharp codes are converted before the mapping
      {"X:Y?\\|", "X:Y?\\|", "x:y?\\|"},
      {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQ", "abcdefghijklmnopq"},
  };
  for (const Case& c : cases) {
    // Pads the field with CR to 17 bytes; min keeps a 17-character field from asking for a
    // negative count, and "HELLO WORLD" gets 6 CRs.
    std::string field = c.field + std::string(17 - std::min<size_t>(17, c.field.size()), '\r');
    EntryName name;
    TakeEntryName(reinterpret_cast<const uint8_t*>(field.data()), &name);
    EXPECT_EQ(name.length, static_cast<int>(c.shown.size())) << c.field;
    EXPECT_EQ(name.shown, c.shown) << c.field;
    char base[kShownNameSize];
    MakeBaseName(&name, base);
    EXPECT_EQ(std::string(base), c.base) << c.field;
    char quoted[kQuotedNameSize];
    // The expectation only adds the quote character at both ends, even around a name that holds
    // quotes itself.
    QuoteName(name.shown, '"', quoted);
    EXPECT_EQ(std::string(quoted), "\"" + c.shown + "\"") << c.field;
  }
}

TEST(NameRule, LengthStopsAtCrOrTheLimit) {
  const uint8_t name[] = {'A', 0, 'B', '\r', 'C'};
  // Counting stops at a CR or at the limit: with a limit of 5 the CR at index 3 gives 3, and with
  // a limit of 2 the count stops before it.
  EXPECT_EQ(NameLength(name, 5), 3);  // a zero byte does not end a name here
  EXPECT_EQ(NameLength(name, 2), 2);
  EXPECT_EQ(NameLength(name, 0), 0);
}

namespace {

// Serves FollowMztChain's reads from a string passed as context, and returns false when fewer than
// a header's bytes remain at the offset.
bool ReadFromString(void* context, uint64_t offset, uint8_t* header) {
  const std::string* bytes = static_cast<const std::string*>(context);
  if (offset + kMzfHeaderSize > bytes->size()) return false;
  std::memcpy(header, bytes->data() + offset, kMzfHeaderSize);
  return true;
}

}  // namespace

// A tape is two or more whole MZF files back to back, each after the first of a type other than
// 0, the last ending at the end of the bytes; anything else is one MZF file.
TEST(MztChain, TellsATapeFromOneFile) {
  const std::string one = Mzf(1, "ONE", "abc");
  const std::string two = Mzf(2, "TWO", std::string(300, 'x'));
  const std::string empty = Mzf(5, "EMPTY", "");
  struct Case {
    const char* what;
    std::string bytes;
    int files;
    bool tape;
  };
  // A single file or bytes that fail the rule give no tape, and a first file cut short counts zero
  // files.
  const Case cases[] = {
      {"one file", one, 1, false},
      {"two files", one + two, 2, true},
      {"three, one of them empty", one + empty + two, 3, true},
      {"a file and bytes behind it", one + "xyz", 1, false},
      {"two files and a byte", one + two + "!", 2, false},
      {"the second cut short", one + two.substr(0, two.size() - 1), 1, false},
      {"a second header of type 0", one + Mzf(0, "ZERO", "z"), 1, false},
      {"a header cut short", one + two.substr(0, 100), 1, false},
      {"the first file cut short", one.substr(0, one.size() - 1), 0, false},
  };
  for (const Case& c : cases) {
    // The context parameter is void*, hence the const_cast; ReadFromString only reads through it.
    MztChain chain = FollowMztChain(c.bytes.size(), ReadFromString, const_cast<std::string*>(&c.bytes));
    EXPECT_EQ(chain.files, c.files) << c.what;
    EXPECT_EQ(IsMztTape(chain, c.bytes.size()), c.tape) << c.what;
  }
  // The length comes from the header alone: 128 header bytes plus the 300 data bytes.
  EXPECT_EQ(MztFileLength(reinterpret_cast<const uint8_t*>(two.data())), 128u + 300u);
}
