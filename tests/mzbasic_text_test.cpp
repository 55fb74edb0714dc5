// mzbasic's text form: programs built byte by byte come back exactly through the exact listing
// and the tokenizer; typed lines tokenize to what each dialect stores; each error of a text is
// reported with its line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "basic/basicnumber.h"
#include "basic/tokens.h"
#include "basictext/exactlist.h"
#include "basictext/tokenize.h"
#include "formats/bytes.h"
#include "tests/support/media.h"

namespace {

// The three dialects in the order the tests loop over them; RandomFilesWithRandomHeaders picks
// with k % 3, so that test relies on there being exactly three.
const BasicDialect kDialects[] = {BasicDialect::Tape, BasicDialect::Disk, BasicDialect::Graphics};

// Names a dialect in SCOPED_TRACE output; any value other than Tape or Disk prints as "mz700".
std::string DialectText(BasicDialect d) {
  return d == BasicDialect::Tape ? "tape" : d == BasicDialect::Disk ? "disk" : "mz700";
}

// The tokenizer's messages, each kept as "line: message", split by kind so tests can require no
// errors while counting warnings.
struct Diagnostics {
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

void Collect(void* context, size_t line, bool warning, const char* message) {
  Diagnostics* d = static_cast<Diagnostics*>(context);
  (warning ? d->warnings : d->errors).push_back(std::to_string(line) + ": " + message);
}

// The text through the tokenizer; the MZF file's bytes, or "" on an error.
std::string Tokenize(const std::string& text, Diagnostics* diagnostics, const char* name = "PROG",
                     bool setDialect = false, BasicDialect dialect = BasicDialect::Graphics) {
  // Value-initialised so any option not set below is zero. Every caller here leaves setDialect
  // false; such a text gets the type 5 header with load address 0x6BCF unless it has a #dialect
  // line.
  TokenizeOptions options = {};
  options.setDialect = setDialect;
  options.dialect = dialect;
  options.fileName = name;
  std::vector<uint8_t> mzf;
  // On failure the partly built mzf is dropped and "" comes back. A successful file always carries
  // its 128-byte header, so "" can only mean an error.
  if (!TokenizeText(text.data(), text.size(), &options, &mzf, Collect, diagnostics)) return "";
  return std::string(mzf.begin(), mzf.end());
}

std::string ExactText(const std::string& mzf, BasicDialect d) {
  std::string text;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(mzf.data());
  // The first 128 bytes are the header and the rest is the program. The file must hold at least
  // 128 bytes, or the unsigned subtraction wraps around.
  ListExact(bytes, bytes + 128, mzf.size() - 128, d, &text);
  return text;
}

// list, then tokenize: the same file, header and all, and no error from the tokenizer; a
// warning only where the header's load address and size run past the end of memory. True when
// it came back so.
bool ExpectRoundTrip(const std::string& what, BasicDialect d, const std::string& mzf) {
  // Names the case and dialect on every failure below, since the same check runs for hundreds of
  // generated files.
  SCOPED_TRACE(what + " in " + DialectText(d));
  std::string text = ExactText(mzf, d);
  Diagnostics diagnostics;
  std::string back = Tokenize(text, &diagnostics);
  const CMTHeaderStr* header = reinterpret_cast<const CMTHeaderStr*>(mzf.data());
  // The header's load address plus size past 0x10000 is the one case where a warning is expected.
  // For example, a load of 0xFF00 with 309 bytes gives 65589.
  bool pastTheEnd = Get16(header->LoadAddress) + Get16(header->Size) > 0x10000;
  // gtest streams the message only when the check fails, so errors[0] is read only when the list
  // is non-empty.
  EXPECT_TRUE(diagnostics.errors.empty()) << diagnostics.errors[0];
  EXPECT_EQ(diagnostics.warnings.size(), pastTheEnd ? 1u : 0u);
  // Only checked when exactly one warning came, so a wrong count is reported once, above, and
  // never indexes an empty list.
  if (pastTheEnd && diagnostics.warnings.size() == 1) {
    // at the #load line, the third
    const std::string start = "3: " + std::to_string(mzf.size() - 128) + " bytes from ";
    // rfind(start, 0) == 0 is a prefix test. The address wording that follows is left unchecked.
    EXPECT_EQ(diagnostics.warnings[0].rfind(start, 0), 0u) << diagnostics.warnings[0];
  }
  // Sizes are compared first so a length mismatch reads plainly; the full comparison then prints
  // the listed text to show where it went wrong.
  EXPECT_EQ(back.size(), mzf.size());
  EXPECT_TRUE(back == mzf) << text;
  // Repeats the checks as a result so callers can count the files that came back whole.
  return diagnostics.errors.empty() && diagnostics.warnings.size() == (pastTheEnd ? 1u : 0u) &&
         back == mzf;
}

// Parallel lists: index i in both is one token of the table, its stored bytes and its spelling.
struct TokenList {
  std::vector<std::string> bytes;
  std::vector<std::string> spellings;
};

// Copies exactly size bytes, so tokens holding a zero byte are kept whole.
void AddToken(void* context, const uint8_t* bytes, int size, const char* spelling) {
  TokenList* list = static_cast<TokenList*>(context);
  list->bytes.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  list->spellings.emplace_back(spelling);
}

TokenList Tokens(BasicDialect d) {
  TokenList list;
  ForEachBasicToken(d, AddToken, &list);
  return list;
}

std::string TokenizeLine(BasicDialect d, const std::string& text) {
  // Eight output bytes per typed character plus 16. TokenizeLineText is given this capacity and
  // reports the bytes it filled in result.size.
  std::vector<uint8_t> out(text.size() * 8 + 16);
  LineResult result = TokenizeLineText(d, text.data(), text.size(), out.data(), out.size());
  // An error comes back as text so EXPECT_EQ against the stored bytes shows the message instead of
  // an empty string.
  if (result.error != nullptr) return std::string("error: ") + result.error;
  return std::string(out.begin(), out.begin() + static_cast<long>(result.size));
}

TEST(MzbasicTokens, EverySpellingOfEveryTableTokenizesToItsCode) {
  for (BasicDialect d : kDialects) {
    TokenList tokens = Tokens(d);
    // More than 50 entries per dialect, so an empty or cut-short table cannot pass the loop
    // without checking anything.
    EXPECT_GT(tokens.bytes.size(), 50u);
    for (size_t i = 0; i < tokens.bytes.size(); ++i) {
      SCOPED_TRACE(DialectText(d) + " " + tokens.spellings[i]);
      BasicTokenMatch match = MatchBasicToken(d, tokens.spellings[i].data(), tokens.spellings[i].size());
      // The whole spelling must be consumed. A shorter token that is a prefix of this spelling,
      // matched first, would fail here.
      EXPECT_EQ(match.consumed, static_cast<int>(tokens.spellings[i].size()));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(match.bytes), static_cast<size_t>(match.size)),
                tokens.bytes[i]);
    }
  }
}

TEST(MzbasicRoundTrip, EveryTokenOfEveryTableAloneAndInARow) {
  for (BasicDialect d : kDialects) {
    TokenList tokens = Tokens(d);
    std::string program;
    std::string row;
    int number = 1;
    for (const std::string& token : tokens.bytes) {
      // Each token alone, then beside a letter and a digit on both sides, so the listing must keep
      // it apart from what surrounds it. Numbers rise by one per record to stay in order.
      program += Record(d, number++, token);
      program += Record(d, number++, token + "A" + token + "1");
      row += token;
    }
    // The record holding every token in a row, then the 0,0 end marker that closes the program.
    program += Record(d, number++, row) + Bytes({0, 0});
    ExpectRoundTrip("every token", d, BasicMzf(d, program));
  }
}

TEST(MzbasicRoundTrip, EveryEmbeddedItemAndUnassignedCode) {
  for (BasicDialect d : kDialects) {
    std::string program;
    int number = 10;
    // The 0x0B, 0x11 and 0x15 items have the forms the typed lines below store for a line number,
    // a $ constant and a number. The rest are codes and sequences no single table spelling covers.
    const std::string items[] = {
        Bytes({0x0B, 0x34, 0x12}), Bytes({0x11, 0xFF, 0xFF}), Bytes({0x15, 0x81, 0, 0, 0, 0}),
        Bytes({0x0D, 0x41}), Bytes({0x0C}), Bytes({0x80, 0x0B, 0x0A, 0x00}),
        Bytes({0xFE, 0x80}), Bytes({0xFF, 0xC8}), Bytes({0x80, 0x41}), Bytes({0xDC}),
        Bytes({0xFE}), Bytes({0x41, 0x20, 0x27, 0x58}), Bytes({0x20, 0x41, 0x20}),
        Bytes({0x3F, 0x63, 0x6F}), Bytes({0x7B, 0x7D, 0x61}), Bytes({0x15, 0x00, 0x12}),
    };
    for (const std::string& item : items) {
      program += Record(d, number, item);
      // The same item between A and B, so its listed text must not run into letters on either
      // side.
      program += Record(d, number + 1, "A" + item + "B");
      number += 10;
    }
    // An empty record before the end marker.
    program += Record(d, number, "") + Bytes({0, 0});
    ExpectRoundTrip("embedded items", d, BasicMzf(d, program));
  }
}

TEST(MzbasicRoundTrip, StringsCommentsRemarksAndDataWithEveryByteValue) {
  for (BasicDialect d : kDialects) {
    TokenList tokens = Tokens(d);
    std::string all;
    // All 256 values, including 0 and the quote byte, for the string, comment, REM and DATA
    // records.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // The dialect's REM and DATA codes: one byte on tape and graphics, two on disk.
    std::string rem = d == BasicDialect::Tape ? Bytes({0x80}) : d == BasicDialect::Disk ? Bytes({0x80, 0x80}) : Bytes({0x97});
    std::string data = d == BasicDialect::Tape ? Bytes({0x81}) : d == BasicDialect::Disk ? Bytes({0x80, 0x81}) : Bytes({0x94});
    // Record 5 has two blanks after DATA, as in the typed "DATA  1" case. Record 6's remark holds
    // the text of a ?comm: escape, which must list so that it reads back as those characters and
    // not as the byte the escape stands for.
    std::string program = Record(d, 1, "\"" + all + "\"") + Record(d, 2, "'" + all) +
                          Record(d, 3, rem + " " + all) + Record(d, 4, data + " " + all) +
                          Record(d, 5, data + "  1,2:A") + Record(d, 6, rem + "?comm: a8? '") +
                          Bytes({0, 0});
    ExpectRoundTrip("every byte value", d, BasicMzf(d, program));
  }
}

TEST(MzbasicRoundTrip, ConstantsAcrossTheWholeRange) {
  // Fixed seeds throughout, so every run builds the same programs.
  std::mt19937 random(7);
  std::string program;
  int number = 1;
  // Every exponent byte from 0 to 255, four constants each with random mantissa bytes, in the
  // graphics dialect, whose typed lines store a number as 0x15 and five bytes.
  for (int e = 0; e < 256; ++e) {
    std::string text;
    for (int k = 0; k < 4; ++k) {
      text += Bytes({0x15, e, static_cast<int>(random() & 0xFF), static_cast<int>(random() & 0xFF),
                     static_cast<int>(random() & 0xFF), static_cast<int>(random() & 0xFF)});
      // Most constants are followed by a comma, the second by a plus, so they also stand beside an
      // operator.
      text += k == 1 ? "+" : ",";
    }
    program += Record(BasicDialect::Graphics, number++, text);
  }
  program += Bytes({0, 0});
  ExpectRoundTrip("constants", BasicDialect::Graphics, BasicMzf(BasicDialect::Graphics, program));
}

TEST(MzbasicRoundTrip, TrailingMachineCodeAndOddRecords) {
  for (BasicDialect d : kDialects) {
    const std::string line = Record(d, 10, "A");
    // Text areas that are not well formed; the exact listing must still give back the same bytes.
    const std::string cases[] = {
        line + Bytes({0, 0}) + Bytes({0xC3, 0x00, 0x12, 0x3E, 0x00}) + Repeat(0xAA, 100),
        line,                                                  // no end marker
        line + Bytes({0x00}),                                   // half an end marker
        line + Bytes({0x20, 0x00, 0x14, 0x00, 0x41}),           // a record past the end
        Bytes({0x04, 0x00, 0x0A, 0x00}) + line + Bytes({0, 0}), // too short for a text
        Record(5, "AB") + line + Bytes({0, 0}),                 // no end byte
        line + Record(d, 10, "B") + Record(d, 5, "C") + Bytes({0, 0}),  // not in order
        Bytes({0x01, 0x00}) + Bytes({0x00, 0x00}),
        Bytes({0, 0}),
        "",
    };
    int n = 0;
    for (const std::string& program : cases) {
      ExpectRoundTrip("odd program " + std::to_string(n++), d, BasicMzf(d, program));
    }
  }
}

TEST(MzbasicRoundTrip, HeaderFieldsComeBackWhateverTheyHold) {
  std::string program = Record(BasicDialect::Graphics, 10, Bytes({0x8F})) + Bytes({0, 0});
  // A name holding a quote, a brace, CRs and control bytes, and an execution address and comment
  // that mean nothing to BASIC. The load address is 0x10000 minus the size, so the program ends
  // exactly at the end of memory and no warning is due.
  std::string header = MzfHeader(2, "N{\"}\x0D" "25\x0D\x00\x0D\x0D\x16\x01\xA1\xBE\x80\x20\x20",
                                 static_cast<int>(program.size()), 0xFFFF - static_cast<int>(program.size()) + 1,
                                 0xABCD, Repeat(0x5A, 3) + Repeat(0, 50) + Bytes({1}));
  ExpectRoundTrip("odd header", BasicDialect::Graphics, header + program);
  // A name of 17 bytes: four letters, a CR and twelve blanks, with the load address a typed
  // graphics program gets.
  std::string padded = MzfHeader(5, std::string("NAME\x0D") + Repeat(' ', 12), static_cast<int>(program.size()), 0x6BCF, 0);
  ExpectRoundTrip("padded name", BasicDialect::Graphics, padded + program);
}

TEST(MzbasicRoundTrip, RandomProgramsInEveryDialect) {
  std::mt19937 random(16);
  for (BasicDialect d : kDialects) {
    for (int k = 0; k < 150; ++k) {
      std::string program;
      // Records of random text, sometimes lines of random bytes, now and then a broken record.
      int records = static_cast<int>(random() % 12);
      for (int r = 0; r < records; ++r) {
        std::string text;
        size_t size = random() % 40;
        for (size_t i = 0; i < size; ++i) text += static_cast<char>(random() & 0xFF);
        // One record in eight is only a 16-bit value from 0 to 49 and the text, with no record
        // framing.
        program += random() % 8 == 0 ? Le16(static_cast<int>(random() % 50)) + text
                                      : Record(d, static_cast<int>(random() % 65536), text);
      }
      // Three programs in four get the end marker.
      if (random() % 4 != 0) program += Bytes({0, 0});
      ExpectRoundTrip("random program " + std::to_string(k), d, BasicMzf(d, program));
      // The first broken file ends the test, instead of piling up to 450 failures.
      if (HasFailure()) return;
    }
  }
}

// Whatever a stored file's header holds, a load address near FFFF included: BASIC loads a
// program into its own text area, so the address is only a field, and every file that lists comes
// back. 300 files, 100 of each dialect, of random records and random header fields.
TEST(MzbasicRoundTrip, RandomFilesWithRandomHeaders) {
  std::mt19937 random(27);
  // One random byte, 0 to 255, drawn from the shared generator.
  auto byte = [&random] { return static_cast<int>(random() & 0xFF); };
  int back = 0;
  for (int k = 0; k < 300; ++k) {
    BasicDialect d = kDialects[k % 3];
    std::string program;
    for (int r = static_cast<int>(random() % 10); r > 0; --r) {
      std::string text;
      for (size_t i = random() % 30; i > 0; --i) text += static_cast<char>(byte());
      program += Record(d, static_cast<int>(random() % 65536), text);
    }
    if (random() % 8 != 0) program += Bytes({0, 0});
    // One file in four gets up to 399 random bytes after the program.
    for (size_t i = random() % 4 == 0 ? random() % 400 : 0; i > 0; --i) program += static_cast<char>(byte());
    // A name of random bytes: 17 of them, or ended by CR and padded with CR, blanks or anything.
    std::string name;
    for (size_t i = random() % 18; i > 0; --i) name += static_cast<char>(byte());
    // A shorter name is closed with CR and padded to 17 bytes. For a name of 5 bytes that is 1 +
    // 11. Its size is read before the append, because the argument is built first.
    if (name.size() < 17) {
      int padding = random() % 3 == 0 ? byte() : random() % 2 == 0 ? ' ' : 0x0D;
      name += '\x0D' + Repeat(padding, 16 - name.size());
    }
    int size = static_cast<int>(program.size());
    // One file in three loads within 600 bytes of the end, so it often runs past and takes the
    // warning path. A draw of 0 gives 0x10000, which the mask in the header call turns into 0.
    int load = random() % 3 == 0 ? 0x10000 - static_cast<int>(random() % 600) : byte() << 8 | byte();
    std::string comment;
    for (size_t i = random() % 2 == 0 ? random() % 105 : 0; i > 0; --i) comment += static_cast<char>(byte());
    // The type byte is 2 or 5 whatever the dialect, so a header that does not match the program
    // must still come back.
    std::string mzf = MzfHeader(random() % 2 == 0 ? 2 : 5, name, size, load & 0xFFFF,
                                byte() << 8 | byte(), comment) + program;
    if (ExpectRoundTrip("random file " + std::to_string(k), d, mzf)) ++back;
  }
  // Every one of the 300 files, not most of them, must come back.
  EXPECT_EQ(back, 300);
}

struct TypedLine {
  BasicDialect dialect;
  const char* text;
  std::string stored;
};

TEST(MzbasicTypedLines, TokenizeToWhatEachDialectStores) {
  const BasicDialect g = BasicDialect::Graphics;
  const BasicDialect t = BasicDialect::Tape;
  const BasicDialect k = BasicDialect::Disk;
  // In graphics a line number after GOTO is stored as 0x0B and two bytes, low first, and a number
  // as 0x15 and the five bytes listed in TheMachinesConversionOfTypedNumbers. On tape, "GOTO 10"
  // keeps the digits as text.
  const TypedLine cases[] = {
      {g, "PRINT \"HELLO\":GOTO 10",
       Bytes({0x8F, 0x20, 0x22, 0x48, 0x45, 0x4C, 0x4C, 0x4F, 0x22, 0x3A, 0x80, 0x20, 0x0B, 0x0A, 0x00})},
      {g, "A=1.35", Bytes({0x41, 0xF4, 0x15, 0x81, 0x2C, 0xCC, 0xCC, 0xCD})},
      {g, "X=0.01*3.721", Bytes({0x58, 0xF4, 0x15, 0x7A, 0x23, 0xD7, 0x0A, 0x3E, 0xFC, 0x15, 0x82, 0x6E, 0x24, 0xDD, 0x30})},
      {g, "X=1.00021-0.265", Bytes({0x58, 0xF4, 0x15, 0x81, 0x00, 0x06, 0xE1, 0x9B, 0xF8, 0x15, 0x7F, 0x07, 0xAE, 0x14, 0x7B})},
      {g, "A$=CHR$(65)", Bytes({0x41, 0x24, 0xF4, 0xFF, 0xA0, 0x28, 0x15, 0x87, 0x02, 0, 0, 0, 0x29})},
      {g, "GOTO 65535", Bytes({0x80, 0x20, 0x0B, 0xFF, 0xFF})},  // the largest line number
      {g, "ON X GOSUB 100,200", Bytes({0x9D, 0x20, 0x58, 0x20, 0x81, 0x20, 0x0B, 0x64, 0x00, 0x2C, 0x0B, 0xC8, 0x00})},
      {g, "IF H0>1 THEN 500", Bytes({0x93, 0x20, 0x48, 0x30, 0xF5, 0x15, 0x81, 0, 0, 0, 0, 0x20, 0xE2, 0x20, 0x0B, 0xF4, 0x01})},
      {g, "POKE $D000,0", Bytes({0xA0, 0x20, 0x11, 0x00, 0xD0, 0x2C, 0x15, 0, 0, 0, 0, 0})},
      {g, "CIRCLE 1E+010", Bytes({0xFE, 0x97, 0x20, 0x15, 0xA2, 0x15, 0x02, 0xF9, 0x00})},
      {g, "REM Hi:PRINT", Bytes({0x97, 0x20, 0x48, 0xA6, 0x3A, 0x8F})},
      {g, "DATA 1,a", Bytes({0x94, 0x20, 0x31, 0x2C, 0xA1})},
      {g, "DATA  1", Bytes({0x94, 0x20, 0x31})},  // Velkor's "DATA  1": one blank is the listing's
      {g, "PRINT \"{CLR}{RIGHT}x{7B}\"", Bytes({0x8F, 0x20, 0x22, 0x16, 0x13, 0x9B, 0x7B, 0x22})},
      {g, "A .AND B", Bytes({0x41, 0x20, 0xEC, 0x20, 0x42})},
      {g, "A=B ' note", Bytes({0x41, 0xF4, 0x42, 0x27, 0x20, 0xB0, 0xB7, 0x96, 0x92})},
      {g, "PRINT ?comm: c8?", Bytes({0x8F, 0x20, 0xC8})},
      {t, "PRINT \"HELLO\":GOTO 10",
       Bytes({0x85, 0x20, 0x22, 0x48, 0x45, 0x4C, 0x4C, 0x4F, 0x22, 0x3A, 0x89, 0x20, 0x31, 0x30})},
      {t, "IF A=1 AND B THEN 20", Bytes({0x88, 0x20, 0x41, 0xB6, 0x31, 0xB9, 0x20, 0x42, 0x20, 0xAD, 0x20, 0x32, 0x30})},
      {t, "REM *** Monster", Bytes({0x80, 0x20, 0x2A, 0x2A, 0x2A, 0x20, 0x4D, 0xB7, 0xB0, 0xA4, 0x96, 0x92, 0x9D})},
      {t, "A=LEFT$(B$,2)", Bytes({0x41, 0xB6, 0xC0, 0x42, 0x24, 0x2C, 0x32, 0x29})},
      {t, "REM ?comm: a8?", Bytes({0x80, 0x20, 0xA8})},
      {k, "PRINT A+1", Bytes({0x80, 0x88, 0x20, 0x41, 0x2B, 0x31})},
      {k, "ON ERROR GOTO 100", Bytes({0x80, 0x93, 0x20, 0x31, 0x30, 0x30})},
      {k, "A$=CHARACTER$(1)", Bytes({0x41, 0x24, 0x89, 0xB1, 0x31, 0x29})},
  };
  for (const TypedLine& c : cases) {
    SCOPED_TRACE(DialectText(c.dialect) + ": " + c.text);
    EXPECT_EQ(TokenizeLine(c.dialect, c.text), c.stored);
  }
}

TEST(MzbasicTypedLines, AProgramGetsTheHeaderOfItsDialect) {
  Diagnostics diagnostics;
  // Takes CRLF line ends and skips the blank line between the two program lines.
  std::string mzf = Tokenize("10 PRINT\r\n\r\n20 END", &diagnostics, "hello");
  std::string program = Bytes({6, 0, 10, 0, 0x8F, 0, 6, 0, 20, 0, 0x98, 0, 0, 0});
  // The name from the file name, its lower-case letters in the machine's codes, blanks behind.
  std::string name = Bytes({0x98, 0x92, 0xB8, 0xB8, 0xB7, 0x0D}) + Repeat(' ', 11);
  EXPECT_EQ(mzf, MzfHeader(5, name, static_cast<int>(program.size()), 0x6BCF, 0) + program);
  EXPECT_TRUE(diagnostics.errors.empty());

  // The same diagnostics are reused without clearing, so only the bytes are checked here. #dialect
  // tape gives type 2, load 0x4806 and records ending in 0x0D; the size is 8, one six-byte record
  // and the end marker.
  std::string tape = Tokenize("#dialect tape\n10 REM\n", &diagnostics, "T");
  EXPECT_EQ(tape, MzfHeader(2, "T", 8, 0x4806, 0) + Bytes({6, 0, 10, 0, 0x80, 0x0D, 0, 0}));
}

TEST(MzbasicTypedLines, AnAddressThatRunsPastTheEndOfMemoryIsKeptWithAWarning) {
  Diagnostics diagnostics;
  // The record is 2 + 2 + REM + blank + 300 + 1 = 307 bytes, plus the end marker, 309. 0xFF00 +
  // 309 passes 0x10000, yet the file is still written.
  std::string mzf = Tokenize("#name \"P\"\n#load FF00\n10 REM " + std::string(300, 'X') + "\n",
                             &diagnostics);
  EXPECT_EQ(mzf.substr(0, 128), MzfHeader(5, std::string("P\x0D") + Repeat(' ', 15), 309, 0xFF00, 0));
  EXPECT_TRUE(diagnostics.errors.empty());
  ASSERT_EQ(diagnostics.warnings.size(), 1u);
  EXPECT_EQ(diagnostics.warnings[0], "2: 309 bytes from FF00 run past the end of memory (kept: "
                                     "BASIC loads a program into its own text area)");
  // Typed without #load: the dialect's address, and the warning for the text as a whole.
  std::string lines;
  // Each line stores 2 + 2 + 1 + 1 + 200 + 1 = 207 bytes, so 200 lines and the end marker make
  // 41402. From 0x6BCF (27599) that ends at 69001, past the end of memory.
  for (int n = 1; n <= 200; ++n) lines += std::to_string(n) + " REM " + std::string(200, 'X') + "\n";
  diagnostics = {};
  mzf = Tokenize(lines, &diagnostics);
  ASSERT_EQ(mzf.size(), 128u + 200 * 207 + 2);
  EXPECT_EQ(Get16(reinterpret_cast<const CMTHeaderStr*>(mzf.data())->LoadAddress), 0x6BCF);
  ASSERT_EQ(diagnostics.warnings.size(), 1u);
  EXPECT_EQ(diagnostics.warnings[0].rfind("0: 41402 bytes from 6BCF run past", 0), 0u);
}

TEST(MzbasicTypedLines, LinesOutOfOrderOrGivenTwiceAreSortedWithAWarning) {
  Diagnostics diagnostics;
  std::string mzf = Tokenize("#name \"P\"\n20 END\n10 PRINT\n20 STOP\n30 RUN\n30\n", &diagnostics);
  std::string program = Bytes({6, 0, 10, 0, 0x8F, 0, 6, 0, 20, 0, 0x99, 0, 0, 0});
  EXPECT_EQ(mzf.substr(128), program);
  ASSERT_EQ(diagnostics.warnings.size(), 3u);
  EXPECT_EQ(diagnostics.warnings[0], "3: line 10 out of order: sorted in");
  EXPECT_EQ(diagnostics.warnings[1], "4: line 20 given again: it replaces the earlier one");
  EXPECT_EQ(diagnostics.warnings[2], "6: line 30 given again: it replaces the earlier one");
}

struct TextError {
  std::string text;
  std::string error;
};

TEST(MzbasicErrors, EachNamesItsLineAndWritesNothing) {
  // Each remark stores about 40007 bytes, so two of them pass 65535. The error is reported at the
  // third line, where the second remark is.
  const std::string remark = " REM " + std::string(40000, 'X') + "\n";
  // Columns count from 1 on the typed line. In "10 A=1E39" the constant starts at column 6, and in
  // the PRINT lines the brace stands at column 11.
  const TextError cases[] = {
      {"10 PRINT\nPRINT\n", "2: a line without a line number"},
      {"10 PRINT\n65536 END\n", "2: line number above 65535"},
      {"10 PRINT \"{FOO}\"\n", "1: column 11: unknown escape"},
      {"10 PRINT \"{C1 2}\"\n", "1: column 11: unknown escape"},
      {"#load 6BCF\n#colour 5\n", "2: unknown directive #colour"},
      {"10 A=1E39\n", "1: column 6: constant out of the five-byte range"},
      {"10 A=0.1E-38\n", "1: column 6: constant out of the five-byte range"},
      {"10 A=2E-39\n", "1: column 6: constant out of the five-byte range"},  // below 2^-128
      {"10 PRINT \"{41 }\"\n", "1: column 11: unknown escape"},  // a blank at its end
      {"10 A=$10000\n", "1: column 6: hexadecimal constant above $FFFF"},
      {"#load 0\n10" + remark + "20" + remark, "3: the program does not fit: longer than 65535 bytes"},
      {"10 PRINT \"\x01\"\n", "1: column 11: character outside printable ASCII"},
  };
  for (const TextError& c : cases) {
    SCOPED_TRACE(c.error);
    Diagnostics diagnostics;
    // Any error leaves no file at all: Tokenize gives "" instead of a partial program.
    EXPECT_EQ(Tokenize(c.text, &diagnostics), "");
    // Exactly one error per case, so a later false error cannot hide the expected one.
    ASSERT_EQ(diagnostics.errors.size(), 1u);
    EXPECT_EQ(diagnostics.errors[0], c.error);
  }
}

// Hostile text: megabytes of braces, digits, keywords and escapes on one line are read in linear
// time (or refused), and random text never gets past the checks.
TEST(MzbasicErrors, HostileTextIsReadInLinearTimeOrRefused) {
  // Each line is about a megabyte of one pattern, with no line end after it.
  const std::string lines[] = {
      "10 PRINT \"" + std::string(1 << 20, '{'),
      "10 REM " + [] { std::string t; for (int i = 0; i < 200000; ++i) t += "{A"; return t; }(),
      "10 A=" + std::string(1 << 20, '7'),
      "10 A=0." + std::string(1 << 20, '0') + "1",
      "10 " + [] { std::string t; for (int i = 0; i < 100000; ++i) t += "PRINT"; return t; }(),
      "10 DATA " + [] { std::string t; for (int i = 0; i < 100000; ++i) t += "{00 01 02}"; return t; }(),
  };
  for (const std::string& line : lines) {
    Diagnostics diagnostics;
    std::string mzf = Tokenize(line, &diagnostics);
    // A file that is written holds at most the header and 65535 bytes of program.
    EXPECT_TRUE(mzf.empty() || mzf.size() <= 128 + 65535);
    // A file comes back exactly when no error was reported: no silent failure, and no file written
    // despite an error.
    EXPECT_EQ(mzf.empty(), !diagnostics.errors.empty());
  }
  std::mt19937 random(3);
  // Fragments of keywords, escapes, directives, numbers and line numbers, mixed with one random
  // byte in three draws, so the text often breaks off in the middle of a construct.
  const std::string pieces[] = {"10 ", "PRINT", "\"", "{", "}", "{C1}", "{CLR}", "#name \"", "#tail",
                                "\n", ":", "'", "REM", "DATA", "1.5E", "$F", "?comm: 8", " AND", "65536"};
  for (int k = 0; k < 2000; ++k) {
    std::string text;
    int count = static_cast<int>(random() % 30);
    for (int i = 0; i < count; ++i) {
      text += random() % 3 == 0 ? std::string(1, static_cast<char>(random() & 0xFF))
                                : pieces[random() % (sizeof pieces / sizeof pieces[0])];
    }
    Diagnostics diagnostics;
    std::string mzf = Tokenize(text, &diagnostics);
    EXPECT_EQ(mzf.empty(), !diagnostics.errors.empty()) << text;
  }
}

struct NumberCase {
  const char* text;
  std::string bytes;
};

// What the machine stores for typed numbers: the values of real MZ-700 programs, among them the
// ones that are not the nearest pattern.
TEST(MzbasicConstants, TheMachinesConversionOfTypedNumbers) {
  const NumberCase cases[] = {
      {"0.01", Bytes({0x7A, 0x23, 0xD7, 0x0A, 0x3E})},    {"3.721", Bytes({0x82, 0x6E, 0x24, 0xDD, 0x30})},
      {"1.00021", Bytes({0x81, 0x00, 0x06, 0xE1, 0x9B})}, {"1.35", Bytes({0x81, 0x2C, 0xCC, 0xCC, 0xCD})},
      {"0.265", Bytes({0x7F, 0x07, 0xAE, 0x14, 0x7B})},   {"0.0001", Bytes({0x73, 0x51, 0xB7, 0x17, 0x5A})},
      {"0.03", Bytes({0x7B, 0x75, 0xC2, 0x8F, 0x5D})},    {"0.00008", Bytes({0x73, 0x27, 0xC5, 0xAC, 0x48})},
      {"0.779072", Bytes({0x80, 0x47, 0x71, 0x43, 0x3A})}, {"0.03349", Bytes({0x7C, 0x09, 0x2C, 0xCF, 0x6B})},
      {"0.0027377785", Bytes({0x78, 0x33, 0x6C, 0x4D, 0x1E})}, {"24110.5", Bytes({0x8F, 0x3C, 0x5D, 0x00, 0x00})},
      {"86636.6", Bytes({0x91, 0x29, 0x36, 0x4C, 0xCD})}, {"8640184.811", Bytes({0x98, 0x03, 0xD6, 0xB8, 0xD0})},
      {"0", Bytes({0, 0, 0, 0, 0})},                      {"65535", Bytes({0x90, 0x7F, 0xFF, 0x00, 0x00})},
      {".5", Bytes({0x80, 0, 0, 0, 0})},                  {"1E10", Bytes({0xA2, 0x15, 0x02, 0xF9, 0x00})},
      {"1E-38", Bytes({0x02, 0x59, 0xC7, 0xDC, 0xEE})},
      // ten digits, the most written without an exponent
      {"1234567890", Bytes({0x9F, 0x13, 0x2C, 0x05, 0xA4})},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Filled with 0xEE so a byte the reader leaves unwritten shows up in the comparison.
    uint8_t bytes[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    size_t consumed = 0;
    // Each text must be read completely and stored, not rejected or only partly read.
    EXPECT_EQ(ReadBasicNumber(c.text, std::strlen(c.text), &consumed, bytes), BasicNumberResult::Stored);
    EXPECT_EQ(consumed, std::strlen(c.text));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), c.bytes);
    // and the shortest text for those bytes is the one typed (.5 is written 0.5)
    char text[kBasicNumberTextSize];
    ShortestBasicNumber(bytes, text);
    // The one typed with a leading point comes back with a 0 before it.
    EXPECT_EQ(std::string(text), c.text[0] == '.' ? std::string("0") + c.text : c.text);
  }
}

// Whatever a user types (up to ten digits, a point anywhere, an exponent up to six), the listing
// finds a text for the constant stored, and that text is stored as the same five bytes. (Far
// larger exponents scale the value so often that the machine's result lies several units away
// from the typed number; the listing then may find no text near the value and write an escape.)
TEST(MzbasicConstants, EveryTypedConstantHasAShortestTextThatReadsBack) {
  std::mt19937 random(5);
  for (int k = 0; k < 20000; ++k) {
    // One to ten digits, the first never 0.
    int digits = 1 + static_cast<int>(random() % 10);
    std::string typed;
    for (int i = 0; i < digits; ++i) typed += static_cast<char>('0' + (i == 0 ? 1 + random() % 9 : random() % 10));
    // The point goes before any digit, or nowhere when point equals digits. With three digits 427,
    // a point of 1 gives "4.27" and a point of 0 gives ".427".
    int point = static_cast<int>(random() % static_cast<unsigned>(digits + 1));
    if (point < digits) typed.insert(static_cast<size_t>(point), ".");
    // One text in four gets an exponent from -6 to 5.
    if (random() % 4 == 0) typed += "E" + std::to_string(static_cast<int>(random() % 12) - 6);
    uint8_t bytes[5];
    size_t consumed = 0;
    // Texts the reader does not store, such as those out of range, are skipped.
    if (ReadBasicNumber(typed.data(), typed.size(), &consumed, bytes) != BasicNumberResult::Stored) continue;
    char text[kBasicNumberTextSize];
    // A length of 0 means no text was found; it must never happen for bytes read from a typed
    // number.
    int length = ShortestBasicNumber(bytes, text);
    ASSERT_GT(length, 0) << typed;
    uint8_t back[5];
    ASSERT_EQ(ReadBasicNumber(text, static_cast<size_t>(length), &consumed, back), BasicNumberResult::Stored) << text;
    // The listed text must read back to the same five bytes, not merely a value close to them.
    ASSERT_EQ(std::memcmp(back, bytes, 5), 0) << typed << " listed as " << text;
  }
  // The top mantissa bit and a zero exponent with a mantissa are never typed.
  char text[kBasicNumberTextSize];
  const uint8_t negative[5] = {0x81, 0x80, 0, 0, 0};
  const uint8_t zero[5] = {0x00, 0x12, 0x34, 0x56, 0x78};
  // For bytes the reader never produces, the length is 0: no text is offered.
  EXPECT_EQ(ShortestBasicNumber(negative, text), 0);
  EXPECT_EQ(ShortestBasicNumber(zero, text), 0);
}

}  // namespace
