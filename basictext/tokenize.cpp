/*
 * Builds an MZF file's bytes from a BASIC program's text. TokenizeText splits the text into lines
 * and reads each one as a '#' directive, a raw line of bytes in braces, or a numbered program
 * line. Program lines are tokenized at once by TokenizeLineText, which moves a LineState through
 * TakeNext: the current TextMode picks code handling or kept-text handling, and tokens, quotes,
 * ':' and line ends change the mode. Each line's record goes into an arena with an Entry that
 * points at it. At the end the entries are stable-sorted and the later line of a repeated number
 * wins. The end mark and the tail follow, and the header takes each value from the command line
 * first, then from a directive, then from the dialect's defaults.
 */
#include "basictext/tokenize.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "basic/basicnumber.h"
#include "basic/program.h"
#include "formats/bytes.h"
#include "formats/sharp.h"
#include "basictext/textform.h"

namespace {

// ---------------------------------------------------------------------------------------------
// One line's text

struct ByteSink {
  // A caller's fixed buffer holding `size` stored bytes out of `capacity`; nothing here ever grows
  // it.
  uint8_t* data;
  size_t size;
  size_t capacity;
};

// Returns false without writing when the buffer is full, so the bytes already stored stay as they
// are.
bool Put(ByteSink* out, uint8_t b) {
  if (out->size == out->capacity) return false;
  out->data[out->size++] = b;
  return true;
}

// Accepts both cases, so 'c' and 'C' both give 12; any other character gives -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Only upper-case letters count, so a lower-case letter in code does not mark the start of a name.
bool IsUpperOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Velkor's texts for codes it cannot spell: "?comm: xx?", "?ext80: xx?", "?ext1: xx?",
// "?ext2: xx?" and "?xx?" for a control byte. Returns the characters taken, or 0.
size_t ReadUnassignedText(const char* text, size_t length, uint8_t* bytes, int* size) {
  // The labels are tried in order with the bare "?" last, so each labelled form is tested before
  // it.
  static const struct {
    const char* label;
    // The byte stored in front of the value, or -1 when the value is stored alone.
    int prefix;  // -1: one byte
  } kLabels[] = {{"?comm: ", -1}, {"?ext80: ", 0x80}, {"?ext1: ", 0xFE}, {"?ext2: ", 0xFF},
                 {"?", -1}};
  for (const auto& entry : kLabels) {
    size_t n = std::strlen(entry.label);
    // The extra 3 characters are the two hex digits and the closing '?'; for example, "?ext1: 3f?"
    // takes 7 + 3 = 10 characters and stores FE 3F.
    if (length < n + 3 || std::memcmp(text, entry.label, n) != 0) continue;
    const char* hex = text + n;
    // Only lower-case hex letters are taken: a digit in A-F rejects the match, so "?4A?" is not
    // read here.
    bool lower = (hex[0] < 'A' || hex[0] > 'F') && (hex[1] < 'A' || hex[1] > 'F');
    int high = HexValue(hex[0]);
    int low = HexValue(hex[1]);
    if (high < 0 || low < 0 || !lower || hex[2] != '?') continue;
    uint8_t value = static_cast<uint8_t>(high * 16 + low);
    if (entry.prefix >= 0) {
      bytes[0] = static_cast<uint8_t>(entry.prefix);
      bytes[1] = value;
      *size = 2;
    } else {
      bytes[0] = value;
      *size = 1;
    }
    return n + 3;
  }
  return 0;
}

// The tokenizer's place in one line. `at` indexes the next character of `text`, `out` collects the
// stored bytes, and `error`/`errorAt` hold the failure that ends the line.
struct LineState {
  BasicDialect dialect;
  const char* text;
  size_t length;
  size_t at;
  TextMode mode;
  bool afterName;      // the last byte stored was a plain letter or digit of a name
  bool lineNumbers;    // numbers here are line numbers
  ByteSink out;
  const char* error;
  size_t errorAt;
};

// Lets callers write `return Fail(...)`. A later call overwrites the message, but a failure stops
// the line.
bool Fail(LineState* s, const char* message, size_t at) {
  s->error = message;
  s->errorAt = at;
  return false;
}

// A full buffer is reported as "line too long" at the current character.
bool PutOrFail(LineState* s, uint8_t b) {
  return Put(&s->out, b) || Fail(s, "line too long", s->at);
}

// The only characters an escape's braces may hold; braces around anything else are read as text.
bool IsEscapeCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ';
}

// An escape, or a brace that is text: a '{' whose braces hold anything but letters, digits and
// blanks (Velkor's listings show the machine's brace characters as they are). A brace that is
// text is the machine's own brace character in kept text, the ASCII one in code.
bool TakeBrace(LineState* s) {
  const char* here = s->text + s->at;
  bool code = s->mode == TextMode::Code;
  // A '}' outside an escape is text: the ASCII brace in code, and the machine's brace in every
  // other mode.
  if (here[0] == '}') {
    ++s->at;
    return PutOrFail(s, code ? '}' : AsciiToSharpBrace('}'));
  }
  // The escape's characters up to its closing brace; the search stops at the first other one, so
  // that a line of braces is read in linear time.
  size_t end = 1;
  while (s->at + end < s->length && IsEscapeCharacter(here[end])) ++end;
  // For example, "{CLR}" reaches its '}' and is an escape, while in "{a,b}" the scan stops at ',',
  // so the '{' is stored as text and the rest is read afterwards.
  bool escape = s->at + end < s->length && here[end] == '}';
  if (!escape) {
    ++s->at;
    return PutOrFail(s, code ? '{' : AsciiToSharpBrace('{'));
  }
  // The span includes both braces. ReadEscape writes at most one byte per character, so a buffer
  // of span bytes is enough.
  size_t span = end + 1;
  uint8_t bytes[256];
  std::vector<uint8_t> wide;  // for a long run of bytes
  uint8_t* into = bytes;
  // An escape longer than 256 characters goes into a heap buffer instead of the stack one.
  if (span > sizeof bytes) {
    wide.resize(span);
    into = wide.data();
  }
  size_t count = 0;
  // Braces that look like an escape must be read whole. A span ReadEscape rejects, such as
  // "{C1C2}" with no blank between its bytes, is an error and is not taken as text.
  if (ReadEscape(here, span, into, &count) != span) return Fail(s, "unknown escape", s->at);
  for (size_t i = 0; i < count; ++i) {
    if (!PutOrFail(s, into[i])) return false;
  }
  s->at += span;
  // An escape ends any name, so a digit after it may start a number constant.
  s->afterName = false;
  return true;
}

// What Velkor's listing writes where it decodes code: a text for a code it cannot spell, and
// the blank it puts before a comment mark. True when one was taken.
bool TakeListingText(LineState* s, bool* ok) {
  const char* here = s->text + s->at;
  size_t rest = s->length - s->at;
  // Only for the dialect and mode pairs in which the listing writes these texts; anywhere else a
  // '?' or a blank is ordinary text.
  if (!ReadsListingTexts(s->dialect, s->mode)) return false;
  // Only the blank is skipped; the quote is read on the next step, and in code it switches to
  // Comment mode.
  if (here[0] == ' ' && rest > 1 && here[1] == '\'') {
    ++s->at;  // the blank of " '"
    *ok = true;
    return true;
  }
  uint8_t bytes[2];
  int size = 0;
  size_t consumed = here[0] == '?' ? ReadUnassignedText(here, rest, bytes, &size) : 0;
  if (consumed == 0) return false;
  *ok = true;
  // If the line fills up this still returns true, with *ok false, so the caller stops with that
  // error and does not read the text again as characters.
  for (int i = 0; i < size && *ok; ++i) *ok = PutOrFail(s, bytes[i]);
  s->at += consumed;
  s->afterName = false;
  // A listing text ends a list of line numbers, as other code does.
  s->lineNumbers = false;
  return true;
}

// One character of text kept as typed.
bool TakeTextCharacter(LineState* s) {
  char c = s->text[s->at];
  if (c == '{' || c == '}') return TakeBrace(s);
  bool ok = true;
  if (TakeListingText(s, &ok)) return ok;
  // Tabs and bytes outside printable ASCII cannot appear as typed text; such codes must be written
  // as escapes.
  if (c < 0x20 || c > 0x7E) return Fail(s, "character outside printable ASCII", s->at);
  if (!PutOrFail(s, AsciiToSharp(c))) return false;
  ++s->at;
  return true;
}

bool TakeNumber(LineState* s) {
  const char* start = s->text + s->at;
  size_t rest = s->length - s->at;
  size_t digits = 0;
  while (digits < rest && start[digits] >= '0' && start[digits] <= '9') ++digits;
  // Whole means a run of digits not followed by '.' or 'E'. So after GOTO, "100" is a line number,
  // while "10.5" or "1E3" is a float constant.
  bool whole = digits > 0 && (digits == rest || (start[digits] != '.' && start[digits] != 'E'));
  if (s->lineNumbers && whole) {
    uint32_t value = 0;
    // The loop stops once the value passes 65535, so a long run of digits cannot overflow. Such a
    // number falls through and becomes a float constant.
    for (size_t i = 0; i < digits && value <= 65535; ++i) {
      value = value * 10 + static_cast<uint32_t>(start[i] - '0');
    }
    if (value <= 65535) {
      // The marker, then the low byte, then the high byte: 1000 is 0x03E8 and is stored as the
      // marker, E8, 03.
      bool ok = PutOrFail(s, kBasicDecimalConstant) && PutOrFail(s, value & 0xFF) &&
                PutOrFail(s, static_cast<uint8_t>(value >> 8));
      // lineNumbers stays set, so the numbers after the commas in ON X GOTO 10,20 are stored as
      // line numbers too.
      s->at += digits;
      return ok;
    }
  }
  uint8_t bytes[5];
  size_t consumed = 0;
  // Every other number becomes the float marker plus the five bytes from ReadBasicNumber, which
  // also reports how many characters it took.
  if (ReadBasicNumber(start, rest, &consumed, bytes) != BasicNumberResult::Stored) {
    return Fail(s, "constant out of the five-byte range", s->at);
  }
  if (!PutOrFail(s, kBasicFloatConstant)) return false;
  for (uint8_t b : bytes) {
    if (!PutOrFail(s, b)) return false;
  }
  s->at += consumed;
  s->lineNumbers = false;
  return true;
}

// The '$' is skipped. The caller has already checked that a hex digit follows, and the value is
// stored as the marker, low byte, high byte.
bool TakeHexNumber(LineState* s) {
  size_t i = s->at + 1;
  uint32_t value = 0;
  for (; i < s->length && HexValue(s->text[i]) >= 0; ++i) {
    value = value * 16 + static_cast<uint32_t>(HexValue(s->text[i]));
    // Checked after every digit: $10000 fails at its fifth digit, before the value can overflow.
    if (value > 0xFFFF) return Fail(s, "hexadecimal constant above $FFFF", s->at);
  }
  s->at = i;
  s->lineNumbers = false;
  return PutOrFail(s, kBasicHexConstant) && PutOrFail(s, value & 0xFF) &&
         PutOrFail(s, static_cast<uint8_t>(value >> 8));
}

bool TakeToken(LineState* s, const uint8_t* bytes, int size, size_t consumed) {
  for (int i = 0; i < size; ++i) {
    if (!PutOrFail(s, bytes[i])) return false;
  }
  s->at += consumed;
  s->afterName = false;
  // A token decides whether the numbers after it are line numbers, and which mode the rest of the
  // line is read in.
  s->lineNumbers = TakesLineNumbers(s->dialect, bytes, size);
  s->mode = ModeAfterToken(s->dialect, bytes, size);
  // MZ-700 BASIC's listing puts a blank of its own behind DATA: of two blanks there, one is it.
  if (IsGraphicsData(s->dialect, bytes, size) && s->at + 1 < s->length &&
      s->text[s->at] == ' ' && s->text[s->at + 1] == ' ') {
    ++s->at;
  }
  return true;
}

bool TakeCode(LineState* s) {
  const char* here = s->text + s->at;
  size_t rest = s->length - s->at;
  char c = here[0];
  if (c == '{' || c == '}') return TakeBrace(s);
  bool ok = true;
  if (TakeListingText(s, &ok)) return ok;
  // The opening quote or comment mark is stored as typed; TakeNext finds the closing quote.
  if (c == '"' || c == '\'') {
    s->mode = c == '"' ? TextMode::String : TextMode::Comment;
    s->afterName = false;
    s->lineNumbers = false;
    ++s->at;
    return PutOrFail(s, static_cast<uint8_t>(c));
  }
  // Constants are stored only in MZ-700 BASIC, and only outside a name, so the 1 of A1 stays a
  // plain digit.
  bool numbers = StoresConstants(s->dialect) && !s->afterName;
  bool digit = c >= '0' && c <= '9';
  // A number may start with '.' when a digit follows it, as in ".5".
  if (numbers && (digit || (c == '.' && rest > 1 && here[1] >= '0' && here[1] <= '9'))) {
    s->afterName = false;
    return TakeNumber(s);
  }
  if (numbers && c == '$' && rest > 1 && HexValue(here[1]) >= 0) return TakeHexNumber(s);
  // A match reports how many characters the keyword took and the bytes it is stored as; zero
  // consumed means no keyword starts here.
  BasicTokenMatch match = MatchBasicToken(s->dialect, here, rest);
  if (match.consumed > 0) {
    return TakeToken(s, match.bytes, match.size, static_cast<size_t>(match.consumed));
  }
  if (c < 0x20 || c > 0x7E) return Fail(s, "character outside printable ASCII", s->at);
  // Blanks and commas keep a list of line numbers going; any other plain character ends it.
  if (c != ' ' && c != ',') s->lineNumbers = false;
  // A letter or digit marks the following digits as part of a name, and any other character ends
  // the name.
  s->afterName = IsUpperOrDigit(c);
  ++s->at;
  return PutOrFail(s, static_cast<uint8_t>(c));
}

bool TakeNext(LineState* s) {
  char c = s->text[s->at];
  // Only String and Data leave their mode here, on '"' and ':'. Comment and Remark run to the end
  // of the line.
  switch (s->mode) {
    case TextMode::Code:
      return TakeCode(s);
    case TextMode::String:
      if (c == '"') {
        s->mode = TextMode::Code;
        ++s->at;
        // The closing quote is stored as kBasicQuote, while TakeCode stores the opening one as the
        // typed character.
        return PutOrFail(s, kBasicQuote);
      }
      return TakeTextCharacter(s);
    case TextMode::Comment:
    case TextMode::Remark:
      return TakeTextCharacter(s);
    case TextMode::Data:
      // The ':' is stored as a data character, and code resumes after it.
      if (c == ':') s->mode = TextMode::Code;
      return TakeTextCharacter(s);
  }
  // Reached only for a mode value outside the enumerators.
  return TakeTextCharacter(s);
}

}  // namespace

size_t ReadEscape(const char* text, size_t length, uint8_t* out, size_t* count) {
  *count = 0;
  // The first '}' closes the escape. A text that does not start with '{', or has no '}', takes
  // nothing.
  const void* close = std::memchr(text, '}', length);
  if (length == 0 || text[0] != '{' || close == nullptr) return 0;
  size_t end = static_cast<size_t>(static_cast<const char*>(close) - text);
  const char* inner = text + 1;
  size_t innerLength = end - 1;
  // The whole inner text is looked up as a control-code name before it is read as hex bytes.
  int named = NamedControlCode(inner, innerLength);
  if (named >= 0) {
    out[(*count)++] = static_cast<uint8_t>(named);
    return end + 1;
  }
  // Hexadecimal bytes, two digits each, one blank between them.
  for (size_t i = 0; i < innerLength; i += 3) {
    // A last byte with only one digit makes the escape unknown.
    if (i + 2 > innerLength) return 0;
    int high = HexValue(inner[i]);
    int low = HexValue(inner[i + 1]);
    if (high < 0 || low < 0) return 0;
    if (i + 2 < innerLength && inner[i + 2] != ' ') return 0;
    if (i + 3 == innerLength) return 0;  // a blank at the end
    out[(*count)++] = static_cast<uint8_t>(high * 16 + low);
  }
  return end + 1;
}

LineResult TokenizeLineText(BasicDialect dialect, const char* text, size_t length, uint8_t* out,
                            size_t capacity) {
  // Each line starts in code, with no name or line-number list pending; errorAt counts from the
  // start of `text`.
  LineState s = {dialect, text, length, 0, TextMode::Code, false, false,
                 {out, 0, capacity}, nullptr, 0};
  while (s.at < s.length) {
    // On failure, `size` still reports the bytes stored before the error.
    if (!TakeNext(&s)) return {s.error, s.errorAt, s.out.size};
  }
  return {nullptr, 0, s.out.size};
}

DialectDefaults DefaultsOf(BasicDialect dialect) {
  switch (dialect) {
    case BasicDialect::Tape:
      return {2, 0x4806, kNameEnd};
    case BasicDialect::Disk:
      return {2, 0x6BCF, kNameEnd};
    // Graphics leaves the switch and takes the last return, as any other value would.
    case BasicDialect::Graphics:
      break;
  }
  return {5, 0x6BCF, ' '};
}

// ---------------------------------------------------------------------------------------------
// The whole text

namespace {

// A numbered line, or the raw bytes before the first one, with the raw lines given behind it.
struct Entry {
  // -1 sorts before every line number, so raw bytes given before the first line stay in front.
  long number;  // -1: the bytes before the first line
  size_t textLine;
  // For a number given alone, start equals end, so after sorting its empty entry replaces any
  // earlier line with that number.
  size_t start;  // in the arena: the record (none for a line given to be deleted), then raw bytes
  size_t end;
};

// All the state of one TokenizeText call. Directive values carry have* flags so that options and
// defaults can be weighed against them at the end.
struct Assembly {
  const TokenizeOptions* options;
  DiagnosticSink sink;
  void* context;
  // The current text line, counted from 1; the sink receives it with each message.
  size_t textLine;
  bool failed;

  bool haveDialect;
  BasicDialect dialect;
  bool haveName;
  // The #name bytes, nameLength of them, without the end mark.
  uint8_t name[kNameLength];
  int nameLength;
  bool haveType;
  uint8_t type;
  bool haveLoad;
  uint16_t load;
  size_t loadLine;  // the text line of #load
  bool haveExec;
  uint16_t exec;
  // The header comment; each #comment zero-fills it first, so a shorter list leaves zeros behind
  // it.
  uint8_t comment[104];
  bool noEnd;
  // After #tail, raw lines go to `tail`, behind the end mark, and program lines are errors.
  bool inTail;
  // Lines are tokenized as they are read, so #dialect is refused once this is set.
  bool linesBegun;

  std::vector<Entry> entries;
  std::vector<uint8_t> arena;
  std::vector<uint8_t> tail;
  // One bit for each of the 65536 line numbers, set when that number is given.
  std::vector<uint8_t> seen;  // a bit per line number given so far
  // The highest number given so far, -1 before any line, used for the out-of-order warning.
  long lastNumber;
  // Sized once to kMaxProgramSize and reused for every line's tokens.
  std::vector<uint8_t> lineBuffer;
};

// `format` takes at most one %s, filled with `detail`. The message goes to the sink with the
// current text line, and the call is marked failed.
bool Error(Assembly* a, const char* format, const char* detail = "") {
  char message[256];
  (void)std::snprintf(message, sizeof message, format, detail);
  a->sink(a->context, a->textLine, false, message);
  a->failed = true;
  return false;
}

// A warning is only reported; reading goes on.
void Warn(Assembly* a, const char* message) { a->sink(a->context, a->textLine, true, message); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The word after a directive's name, blanks skipped.
const char* SkipBlanks(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  return p;
}

// The whole range must be hex digits, with no '$' or blanks, and empty fails. The limit is checked
// per digit, so 10000 against FFFF fails at the fifth digit.
bool ReadHexNumber(const char* p, const char* end, uint32_t limit, uint32_t* value) {
  uint32_t v = 0;
  if (p == end) return false;
  for (; p < end; ++p) {
    int digit = HexValue(*p);
    if (digit < 0) return false;
    v = v * 16 + static_cast<uint32_t>(digit);
    if (v > limit) return false;
  }
  *value = v;
  return true;
}

bool ReadDecimalNumber(const char* p, const char* end, uint32_t limit, uint32_t* value) {
  uint32_t v = 0;
  if (p == end) return false;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint32_t>(*p - '0');
    if (v > limit) return false;
  }
  *value = v;
  return true;
}

// Hexadecimal bytes separated by blanks, at most `capacity`.
bool ReadByteList(const char* p, const char* end, uint8_t* out, size_t capacity, size_t* count) {
  *count = 0;
  for (p = SkipBlanks(p, end); p < end; p = SkipBlanks(p, end)) {
    if (end - p < 2 || *count == capacity) return false;
    int high = HexValue(p[0]);
    int low = HexValue(p[1]);
    if (high < 0 || low < 0 || (end - p > 2 && !IsBlank(p[2]))) return false;
    out[(*count)++] = static_cast<uint8_t>(high * 16 + low);
    p += 2;
  }
  return true;
}

// #name "TEXT": the text kept as typed, escapes allowed, at most 17 bytes.
bool ReadNameDirective(Assembly* a, const char* p, const char* end) {
  // The value, with trailing blanks already trimmed, must begin and end with a quote; quotes
  // inside it are kept as characters.
  if (end - p < 2 || *p != '"' || end[-1] != '"') {
    return Error(a, "#name takes a name in double quotes");
  }
  ++p;
  --end;
  a->nameLength = 0;
  while (p < end) {
    uint8_t bytes[kNameLength + 1];
    size_t count = 1;
    if (*p == '{') {
      // A long rest is refused unless its '}' lies within 64 characters. ReadEscape writes at most
      // one byte per character, so `wide` cannot be overrun.
      if (static_cast<size_t>(end - p) > 64) {
        const void* close = std::memchr(p, '}', static_cast<size_t>(end - p));
        if (close == nullptr || static_cast<const char*>(close) - p > 64) {
          return Error(a, "unknown escape in #name");
        }
      }
      uint8_t wide[64];
      size_t taken = ReadEscape(p, static_cast<size_t>(end - p), wide, &count);
      if (taken == 0) return Error(a, "unknown escape in #name");
      // Checked before the copy into `bytes`, which holds kNameLength + 1 bytes.
      if (count > kNameLength) return Error(a, "#name longer than 17 bytes");
      std::memcpy(bytes, wide, count);
      p += taken;
    } else {
      // In a name a stray '}' is refused, and a '{' always has to begin a valid escape.
      if (*p == '}' || *p < 0x20 || *p > 0x7E) return Error(a, "#name: character %s", "not allowed");
      bytes[0] = AsciiToSharp(*p);
      ++p;
    }
    // The limit counts stored bytes, so each byte of a multi-byte escape counts.
    if (a->nameLength + static_cast<int>(count) > kNameLength) {
      return Error(a, "#name longer than 17 bytes");
    }
    std::memcpy(a->name + a->nameLength, bytes, count);
    a->nameLength += static_cast<int>(count);
  }
  a->haveName = true;
  return true;
}

bool ReadDirective(Assembly* a, const char* line, const char* end) {
  // line[0] is '#'. The word runs to the first blank, and the value is the rest with blanks
  // trimmed at both ends.
  const char* word = line + 1;
  const char* wordEnd = word;
  while (wordEnd < end && !IsBlank(*wordEnd)) ++wordEnd;
  std::string name(word, wordEnd);
  const char* value = SkipBlanks(wordEnd, end);
  while (end > value && IsBlank(end[-1])) --end;
  uint32_t number = 0;
  if (name == "dialect") {
    if (a->linesBegun) return Error(a, "#dialect after the first program line");
    BasicDialect dialect;
    if (!DialectByName(value, static_cast<size_t>(end - value), &dialect)) {
      return Error(a, "#dialect takes mz700, tape or disk");
    }
    // A dialect set on the command line wins, but the directive is still checked and must still
    // come before the first line.
    if (!a->options->setDialect) a->dialect = dialect;
    a->haveDialect = true;
    return true;
  }
  if (name == "name") return ReadNameDirective(a, value, end);
  if (name == "type") {
    if (!ReadDecimalNumber(value, end, 255, &number)) return Error(a, "#type takes 0 to 255");
    a->haveType = true;
    a->type = static_cast<uint8_t>(number);
    return true;
  }
  if (name == "load" || name == "exec") {
    if (!ReadHexNumber(value, end, 0xFFFF, &number)) {
      return Error(a, "#%s takes a hexadecimal address from 0000 to FFFF", name.c_str());
    }
    if (name == "load") {
      a->haveLoad = true;
      a->load = static_cast<uint16_t>(number);
      // Kept so that the warning about a load address running past memory can point at this line.
      a->loadLine = a->textLine;
    } else {
      a->haveExec = true;
      a->exec = static_cast<uint16_t>(number);
    }
    return true;
  }
  if (name == "comment") {
    size_t count = 0;
    std::memset(a->comment, 0, sizeof a->comment);
    if (!ReadByteList(value, end, a->comment, sizeof a->comment, &count)) {
      return Error(a, "#comment takes up to 104 hexadecimal bytes");
    }
    return true;
  }
  // #tail and #noend take no value; with one, they fall through to the unknown-directive error.
  if ((name == "tail" || name == "noend") && value == end) {
    if (name == "tail") {
      a->inTail = true;
    } else {
      a->noEnd = true;
    }
    return true;
  }
  return Error(a, "unknown directive #%s", name.c_str());
}

// A line of raw program bytes: one escape of hexadecimal bytes.
bool ReadRawLine(Assembly* a, const char* line, const char* end) {
  size_t length = static_cast<size_t>(end - line);
  // The line's length is enough, since ReadEscape writes at most one byte per character.
  std::vector<uint8_t> bytes(length);
  size_t count = 0;
  size_t taken = ReadEscape(line, length, bytes.data(), &count);
  if (taken == 0) return Error(a, "unknown escape");
  // Only blanks may follow the closing brace.
  if (SkipBlanks(line + taken, end) != end) return Error(a, "text behind a line of raw bytes");
  std::vector<uint8_t>& to = a->inTail ? a->tail : a->arena;
  if (to.size() + count > kMaxProgramSize) {
    return Error(a, "the program does not fit: longer than 65535 bytes");
  }
  to.insert(to.end(), bytes.begin(), bytes.begin() + static_cast<long>(count));
  if (!a->inTail) {
    // Raw bytes before the first numbered line get one entry numbered -1. Later raw lines extend
    // the last entry, so they stay behind that line after sorting and are dropped with it if its
    // number is given again.
    if (a->entries.empty()) a->entries.push_back({-1, a->textLine, 0, 0});
    a->entries.back().end = a->arena.size();
  }
  return true;
}

bool ReadProgramLine(Assembly* a, const char* line, const char* end) {
  const char* p = line;
  uint32_t number = 0;
  // The number is checked after every digit, so 65536 fails at its last digit.
  while (p < end && *p >= '0' && *p <= '9') {
    number = number * 10 + static_cast<uint32_t>(*p - '0');
    if (number > 65535) return Error(a, "line number above 65535");
    ++p;
  }
  if (a->inTail) return Error(a, "a program line after #tail");
  a->linesBegun = true;
  const char* text = SkipBlanks(p, end);
  size_t textLength = static_cast<size_t>(end - text);
  if (a->lineBuffer.size() < kMaxProgramSize) a->lineBuffer.resize(kMaxProgramSize);
  LineResult result = TokenizeLineText(a->dialect, text, textLength, a->lineBuffer.data(),
                                       kMaxProgramSize - 5);
  if (result.error != nullptr) {
    char message[200];
    (void)std::snprintf(message, sizeof message, "column %zu: %s",
                        static_cast<size_t>(text - line) + result.column + 1, result.error);
    return Error(a, "%s", message);
  }
  // A number given again, or one not above the highest so far, only draws a warning; the line is
  // still stored and sorted in later.
  bool given = (a->seen[number / 8] >> (number % 8) & 1) != 0;
  if (given) {
    char message[80];
    (void)std::snprintf(message, sizeof message,
                        "line %u given again: it replaces the earlier one", number);
    Warn(a, message);
  } else if (static_cast<long>(number) <= a->lastNumber) {
    char message[80];
    (void)std::snprintf(message, sizeof message, "line %u out of order: sorted in", number);
    Warn(a, message);
  }
  a->seen[number / 8] = static_cast<uint8_t>(a->seen[number / 8] | 1 << (number % 8));
  if (static_cast<long>(number) > a->lastNumber) a->lastNumber = static_cast<long>(number);

  Entry entry = {static_cast<long>(number), a->textLine, a->arena.size(), 0};
  // A number alone deletes that line, as typed at the prompt.
  if (text != end) {
    uint8_t head[4];
    // The length covers head, text and end byte, so 5 tokenized bytes give a length of 10; the
    // line number follows it.
    Put16(head, static_cast<uint16_t>(4 + result.size + 1));
    Put16(head + 2, static_cast<uint16_t>(number));
    a->arena.insert(a->arena.end(), head, head + 4);
    a->arena.insert(a->arena.end(), a->lineBuffer.begin(),
                    a->lineBuffer.begin() + static_cast<long>(result.size));
    a->arena.push_back(BasicLineEnd(a->dialect));
  }
  entry.end = a->arena.size();
  a->entries.push_back(entry);
  // Lines replaced later still count here: the arena is a bound, the program is checked at the end.
  if (a->arena.size() > 16 * kMaxProgramSize) {
    return Error(a, "the program does not fit: longer than 65535 bytes");
  }
  return true;
}

bool ReadTextLine(Assembly* a, const char* line, const char* end) {
  // A CR before the LF is dropped, so CRLF text reads like LF text.
  if (end > line && end[-1] == '\r') --end;
  const char* first = SkipBlanks(line, end);
  if (first == end) return true;  // a blank line
  if (*first == '#') return ReadDirective(a, first, end);
  if (*first == '{') return ReadRawLine(a, first, end);
  if (*first < '0' || *first > '9') return Error(a, "a line without a line number");
  return ReadProgramLine(a, first, end);
}

void SetName(Assembly* a, uint8_t* field, uint8_t padding) {
  const uint8_t* name = a->name;
  int length = a->nameLength;
  uint8_t fromOption[kNameLength];
  const char* text = a->options->name;
  // The name option comes first, then #name, then the file name. Option text is cut at kNameLength
  // characters, and characters outside printable ASCII become '?'.
  if (text == nullptr && !a->haveName) text = a->options->fileName;
  if (text != nullptr && (a->options->name != nullptr || !a->haveName)) {
    length = 0;
    for (; text[length] != '\0' && length < kNameLength; ++length) {
      char c = text[length];
      fromOption[length] = c >= 0x20 && c <= 0x7E ? AsciiToSharp(c) : '?';
    }
    name = fromOption;
  }
  std::memcpy(field, name, static_cast<size_t>(length));
  // A full-length name has no end mark; a shorter one gets kNameEnd, then the dialect's padding.
  if (length < kNameLength) {
    field[length] = kNameEnd;
    for (int i = length + 1; i < kNameLength; ++i) field[i] = padding;
  }
}

}  // namespace

bool TokenizeText(const char* text, size_t length, const TokenizeOptions* options,
                  std::vector<uint8_t>* mzf, DiagnosticSink sink, void* context) {
  // Value-initialized, so every have* flag starts false and the comment is all zeros.
  Assembly assembly = {};
  Assembly* a = &assembly;
  a->options = options;
  a->sink = sink;
  a->context = context;
  // Without a dialect option, lines are read as MZ-700 BASIC unless a #dialect comes first.
  a->dialect = options->setDialect ? options->dialect : BasicDialect::Graphics;
  // 8192 bytes: one bit for each possible line number.
  a->seen.assign(65536 / 8, 0);
  a->lastNumber = -1;
  size_t at = 0;
  // A byte order mark that an editor put in front of the text.
  if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) at = 3;
  while (at < length) {
    const void* newline = std::memchr(text + at, '\n', length - at);
    // The last line may have no newline.
    size_t end = newline == nullptr ? length : static_cast<size_t>(static_cast<const char*>(newline) - text);
    ++a->textLine;
    if (!ReadTextLine(a, text + at, text + end)) return false;
    at = end + 1;
  }

  // Sorted by number; of a number given twice the later line stands.
  std::stable_sort(a->entries.begin(), a->entries.end(),
                   [](const Entry& x, const Entry& y) { return x.number < y.number; });
  std::vector<uint8_t> program;
  for (size_t i = 0; i < a->entries.size(); ++i) {
    const Entry& entry = a->entries[i];
    if (i + 1 < a->entries.size() && entry.number >= 0 &&
        a->entries[i + 1].number == entry.number) {
      continue;
    }
    program.insert(program.end(), a->arena.begin() + static_cast<long>(entry.start),
                   a->arena.begin() + static_cast<long>(entry.end));
    if (program.size() > kMaxProgramSize) {
      // The error points at the text line of the entry that made the program too long.
      a->textLine = entry.textLine;
      return Error(a, "the program does not fit: longer than 65535 bytes");
    }
  }
  // Two zero bytes end the program unless #noend was given; the tail follows them.
  if (!a->noEnd) {
    program.push_back(0);
    program.push_back(0);
  }
  program.insert(program.end(), a->tail.begin(), a->tail.end());
  if (program.size() > kMaxProgramSize) {
    return Error(a, "the program does not fit: longer than 65535 bytes");
  }

  DialectDefaults defaults = DefaultsOf(a->dialect);
  // Each field is taken from the command-line option, then the directive, then the dialect
  // default; exec falls back to 0.
  uint8_t type = options->setType ? options->type : a->haveType ? a->type : defaults.type;
  uint16_t load = options->setLoad ? options->load : a->haveLoad ? a->load : defaults.load;
  uint16_t exec = options->setExec ? options->exec : a->haveExec ? a->exec : 0;
  // BASIC loads a program into its own text area, whatever the header says: the address is a
  // field like any other and is kept, with a word where it cannot be where the program lies.
  if (load + program.size() > 0x10000) {
    char message[160];
    (void)std::snprintf(message, sizeof message,
                        "%zu bytes from %04X run past the end of memory (kept: BASIC loads a "
                        "program into its own text area)",
                        program.size(), load);
    a->textLine = options->setLoad || !a->haveLoad ? 0 : a->loadLine;
    Warn(a, message);
  }
  // A zeroed header of kMzfHeaderSize bytes, its fields filled in place through CMTHeaderStr, with
  // the program bytes after it.
  mzf->assign(kMzfHeaderSize, 0);
  CMTHeaderStr* header = reinterpret_cast<CMTHeaderStr*>(mzf->data());
  header->Attribute = type;
  SetName(a, header->Name, defaults.namePadding);
  // The program size has already been checked to fit in 16 bits.
  Put16(header->Size, static_cast<uint16_t>(program.size()));
  Put16(header->LoadAddress, load);
  Put16(header->ExecAddress, exec);
  std::memcpy(header->Comment, a->comment, sizeof header->Comment);
  mzf->insert(mzf->end(), program.begin(), program.end());
  return true;
}
