// Each line is written as the tokenizer reads it: the listing follows the same modes (code,
// quotes, remarks, data), spells tokens, writes constants as their shortest text, and puts
// whatever the tokenizer would read otherwise into escapes. Whether a line reads back exactly is
// then checked by tokenizing it; a line that does not (names running into keywords, digits
// after a name, operators that join) is written again with the plain characters of its code in
// escapes, and at last with all of its code in escapes, which always reads back.
#include "basictext/exactlist.h"

#include <cstring>
#include <vector>

#include "basic/basicfloat.h"
#include "basic/basicnumber.h"
#include "basic/program.h"
#include "formats/bytes.h"
#include "formats/mzf.h"
#include "formats/names.h"
#include "basictext/textform.h"
#include "basictext/tokenize.h"

namespace {

enum class Plainness {
  Natural,        // tokens, numbers and plain characters as typed
  PlainEscaped,   // plain characters of the code in escapes
  AllEscaped,     // everything of the code in escapes
};

constexpr size_t kRawBytesPerLine = 32;

struct LineWriter {
  std::string* text;
  bool hexOpen;       // the text ends with a hexadecimal escape that may take more bytes
};

void PutHexDigits(std::string* text, uint8_t b) {
  static const char kDigits[] = "0123456789ABCDEF";
  text->push_back(kDigits[b >> 4]);
  text->push_back(kDigits[b & 0x0F]);
}

void PutHexByte(LineWriter* w, uint8_t b) {
  if (w->hexOpen) {
    w->text->back() = ' ';
  } else {
    w->text->push_back('{');
  }
  PutHexDigits(w->text, b);
  w->text->push_back('}');
  w->hexOpen = true;
}

void PutText(LineWriter* w, const char* s, size_t n) {
  w->text->append(s, n);
  w->hexOpen = false;
}

void PutChar(LineWriter* w, char c) { PutText(w, &c, 1); }

// A byte inside quotes or kept text: its character, a control code's name, or its value.
void PutTextByte(LineWriter* w, uint8_t b) {
  char c = TextCharacter(b);
  if (c != 0) {
    PutChar(w, c);
    return;
  }
  const char* name = ControlCodeName(b);
  if (name != nullptr) {
    PutChar(w, '{');
    PutText(w, name, std::strlen(name));
    PutChar(w, '}');
    return;
  }
  PutHexByte(w, b);
}

void PutHexBytes(LineWriter* w, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) PutHexByte(w, bytes[i]);
}

void PutDecimal(LineWriter* w, uint32_t value) {
  char digits[12];
  char* end = WriteDecimalDigits(value, digits);
  PutText(w, digits, static_cast<size_t>(end - digits));
}

// How a byte shows where the tokenizer keeps text as typed (`kept`) or in code: 0 when only an
// escape shows it.
char ShownAs(uint8_t b, bool kept) {
  if (kept) return TextCharacter(b);
  if (b < 0x20 || b > 0x7E || b == '{' || b == '}') return 0;
  return static_cast<char>(b);
}

// True when the byte at `i`, shown as itself, would be read as part of what Velkor's listing
// writes (see ReadsListingTexts): a blank before a comment mark, or a '?' that may open a text
// for an unassigned code.
bool ReadAsListingText(BasicDialect dialect, TextMode mode, const uint8_t* bytes, size_t size,
                       size_t i) {
  if (!ReadsListingTexts(dialect, mode) || i + 1 >= size) return false;
  if (bytes[i] == ' ') return bytes[i + 1] == kBasicComment;
  if (bytes[i] != '?') return false;
  char next = ShownAs(bytes[i + 1], mode != TextMode::Code);
  return next == 'c' || next == 'e' || (next >= '0' && next <= '9') || (next >= 'a' && next <= 'f');
}

std::string LineTextAt(BasicDialect dialect, const uint8_t* bytes, size_t size, Plainness plainness) {
  std::string text;
  LineWriter writer = {&text, false};
  LineWriter* w = &writer;
  TextMode mode = TextMode::Code;
  bool lineNumbers = false;
  size_t i = 0;
  while (i < size) {
    uint8_t b = bytes[i];
    if (mode != TextMode::Code) {
      if (mode == TextMode::String && b == kBasicQuote) {
        PutChar(w, '"');
        mode = TextMode::Code;
      } else if (ReadAsListingText(dialect, mode, bytes, size, i)) {
        PutHexByte(w, b);
      } else {
        if (mode == TextMode::Data && b == kBasicStatementEnd) mode = TextMode::Code;
        PutTextByte(w, b);
      }
      ++i;
      continue;
    }
    if (plainness == Plainness::AllEscaped) {
      PutHexByte(w, b);
      ++i;
      continue;
    }
    if (b == kBasicQuote || b == kBasicComment) {
      PutChar(w, static_cast<char>(b));
      mode = b == kBasicQuote ? TextMode::String : TextMode::Comment;
      lineNumbers = false;
      ++i;
      continue;
    }
    if (b >= kBasicFirstToken) {
      uint8_t token[2] = {b, BasicByteAt(bytes, size, i + 1)};
      size_t length = static_cast<size_t>(BasicTokenLength(dialect, b));
      const char* spelling = BasicTokenName(dialect, token);
      if (i + length > size || spelling[0] == '?') {
        PutHexBytes(w, bytes + i, i + length > size ? size - i : length);
        i += length;
        continue;
      }
      PutText(w, spelling, std::strlen(spelling));
      int tokenSize = static_cast<int>(length);
      mode = ModeAfterToken(dialect, token, tokenSize);
      lineNumbers = TakesLineNumbers(dialect, token, tokenSize);
      i += length;
      // The tokenizer takes one of two blanks behind MZ-700 BASIC's DATA as the listing's own.
      if (IsGraphicsData(dialect, token, tokenSize) && i < size && bytes[i] == ' ') {
        PutChar(w, ' ');
      }
      continue;
    }
    bool constants = StoresConstants(dialect) && plainness == Plainness::Natural;
    if (constants && b == kBasicFloatConstant && i + 6 <= size) {
      char number[kBasicNumberTextSize];
      int length = ShortestBasicNumber(bytes + i + 1, number);
      if (length > 0) {
        PutText(w, number, static_cast<size_t>(length));
      } else {
        PutHexBytes(w, bytes + i, 6);
      }
      lineNumbers = false;
      i += 6;
      continue;
    }
    if (constants && (b == kBasicDecimalConstant || b == kBasicHexConstant) && i + 3 <= size &&
        (b == kBasicHexConstant || lineNumbers)) {
      uint16_t value = Get16(bytes + i + 1);
      if (b == kBasicHexConstant) {
        char digits[8];
        char* end = WriteHexDigits(value, 1, digits);
        PutChar(w, '$');
        for (char* c = digits; c < end; ++c) PutChar(w, *c >= 'a' ? static_cast<char>(*c - 32) : *c);
        lineNumbers = false;
      } else {
        PutDecimal(w, value);
      }
      i += 3;
      continue;
    }
    char c = ShownAs(b, false);
    if (c != 0 && plainness == Plainness::Natural && !ReadAsListingText(dialect, mode, bytes, size, i)) {
      PutChar(w, c);
    } else {
      PutHexByte(w, b);
    }
    if (b != ' ' && b != ',') lineNumbers = false;
    ++i;
  }
  // A blank at either end of the line is easily lost: it is written as an escape.
  if (!text.empty() && text.back() == ' ') {
    text.pop_back();
    text += "{20}";
  }
  if (!text.empty() && text[0] == ' ') text.replace(0, 1, "{20}");
  return text;
}

bool ReadsBack(BasicDialect dialect, const std::string& text, const uint8_t* bytes, size_t size,
               std::vector<uint8_t>* scratch) {
  if (scratch->size() < size + 1) scratch->resize(size + 1);
  LineResult result =
      TokenizeLineText(dialect, text.data(), text.size(), scratch->data(), size + 1);
  return result.error == nullptr && result.size == size &&
         (size == 0 || std::memcmp(scratch->data(), bytes, size) == 0);
}

void EndLine(std::string* text) { text->append("\r\n"); }

void PutRawLines(std::string* text, const uint8_t* bytes, size_t n) {
  for (size_t at = 0; at < n; at += kRawBytesPerLine) {
    size_t count = n - at < kRawBytesPerLine ? n - at : kRawBytesPerLine;
    LineWriter w = {text, false};
    PutHexBytes(&w, bytes + at, count);
    EndLine(text);
  }
}

void PutHexWord(std::string* text, uint16_t value) {
  PutHexDigits(text, static_cast<uint8_t>(value >> 8));
  PutHexDigits(text, static_cast<uint8_t>(value & 0xFF));
}

// The header's directives: every field, the name as short as the padding allows.
void PutHeader(const uint8_t* bytes, BasicDialect dialect, std::string* text) {
  const CMTHeaderStr* header = reinterpret_cast<const CMTHeaderStr*>(bytes);
  DialectDefaults defaults = DefaultsOf(dialect);
  int length = NameLength(header->Name, kNameLength);
  bool padded = true;
  for (int i = length + 1; i < kNameLength; ++i) padded = padded && header->Name[i] == defaults.namePadding;
  if (!padded) length = kNameLength;
  text->append("#name \"");
  LineWriter w = {text, false};
  for (int i = 0; i < length; ++i) {
    uint8_t b = header->Name[i];
    if (b == '"') {
      PutHexByte(&w, b);
    } else {
      PutTextByte(&w, b);
    }
  }
  text->append("\"");
  EndLine(text);
  text->append("#type ");
  LineWriter t = {text, false};
  PutDecimal(&t, header->Attribute);
  EndLine(text);
  text->append("#load ");
  PutHexWord(text, Get16(header->LoadAddress));
  EndLine(text);
  text->append("#exec ");
  PutHexWord(text, Get16(header->ExecAddress));
  EndLine(text);
  size_t used = sizeof header->Comment;
  while (used > 0 && header->Comment[used - 1] == 0) --used;
  if (used > 0) {
    text->append("#comment");
    for (size_t i = 0; i < used; ++i) {
      text->push_back(' ');
      PutHexDigits(text, header->Comment[i]);
    }
    EndLine(text);
  }
}

}  // namespace

std::string ExactLineText(BasicDialect dialect, const uint8_t* bytes, size_t size, bool* escaped) {
  std::vector<uint8_t> scratch;
  static const Plainness kTries[] = {Plainness::Natural, Plainness::PlainEscaped,
                                     Plainness::AllEscaped};
  *escaped = false;
  for (Plainness plainness : kTries) {
    std::string text = LineTextAt(dialect, bytes, size, plainness);
    if (ReadsBack(dialect, text, bytes, size, &scratch)) return text;
    *escaped = true;
  }
  return std::string();  // never: all in escapes always reads back
}

ExactListingCounts ListExact(const uint8_t* header, const uint8_t* program, size_t length,
                             BasicDialect dialect, std::string* text) {
  ExactListingCounts counts = {0, 0, 0};
  if (header != nullptr) PutHeader(header, dialect, text);
  text->append("#dialect ");
  text->append(DialectName(dialect));
  EndLine(text);

  uint8_t lineEnd = BasicLineEnd(dialect);
  size_t at = 0;
  long lastNumber = -1;
  while (at + 2 <= length) {
    size_t recordLength = Get16(program + at);
    if (recordLength == 0) break;
    if (at + recordLength > length) break;  // runs past the end: kept below as raw bytes
    uint16_t number = BasicWordAt(program, length, at + 2);
    bool line = recordLength >= 5 && program[at + recordLength - 1] == lineEnd &&
                static_cast<long>(number) > lastNumber;
    std::string lineText;
    bool escaped = false;
    if (line) {
      lineText = ExactLineText(dialect, program + at + 4, recordLength - 5, &escaped);
      // A line that reads back only empty but holds bytes cannot be: kept raw to be safe.
      line = !(lineText.empty() && recordLength > 5);
    }
    if (line) {
      LineWriter w = {text, false};
      PutDecimal(&w, number);
      text->push_back(' ');
      text->append(lineText.empty() ? "{}" : lineText);
      EndLine(text);
      lastNumber = number;
      ++counts.lines;
      if (escaped) ++counts.escaped;
    } else {
      PutRawLines(text, program + at, recordLength);
      ++counts.raw;
    }
    at += recordLength;
  }
  if (at + 2 <= length && Get16(program + at) == 0) {
    // The end marker, and what the program carries behind it.
    if (at + 2 < length) {
      text->append("#tail");
      EndLine(text);
      PutRawLines(text, program + at + 2, length - at - 2);
    }
  } else {
    text->append("#noend");
    EndLine(text);
    PutRawLines(text, program + at, length - at);
  }
  return counts;
}
