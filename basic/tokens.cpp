/*
 * Maps token bytes of the tape, disk and MZ-700 dialects to their spellings, and typed text back
 * to token bytes. Each entry list is turned at compile time into a 256-slot table indexed by code
 * byte. The name functions choose a table by dialect and, for two-byte tokens, by the prefix byte.
 * A code without a spelling is formatted into the shared ScratchText, which the next unassigned
 * lookup overwrites. For the way back, the same entry lists are grouped per dialect with their
 * prefix: MatchBasicToken keeps the longest spelling that starts the text, and ForEachBasicToken
 * hands every token's bytes and spelling to a visitor.
 */
#include "basic/tokens.h"

#include "basic/basicfloat.h"
#include "basic/scratch.h"

namespace {

// One list entry: the code byte (or the second byte behind a prefix) and the text a listing shows
// for it.
struct TokenSpelling {
  uint8_t code;
  const char* spelling;
};

// One dialect's codes (or second bytes behind one prefix), indexed by the byte: null where the
// code is unassigned.
struct TokenTable {
  // 256 slots, so any uint8_t indexes it directly and Lookup needs no range check.
  const char* spelling[256];
};

// Runs only in the constexpr initializers below, so a throw there makes the initializer
// non-constant and the compiler rejects it.
template <int N>
constexpr TokenTable MakeTable(const TokenSpelling (&entries)[N]) {
  // The empty braces set all 256 pointers to null; the duplicate check and Lookup both read null
  // as unassigned.
  TokenTable table{};
  for (const TokenSpelling& entry : entries) {
    // A code listed twice is a typing error in the table; this stops the build.
    if (table.spelling[entry.code] != nullptr) throw "code listed twice";
    table.spelling[entry.code] = entry.spelling;
  }
  return table;
}

// Tape BASIC, one byte each.
constexpr TokenSpelling kTapeTokens[] = {
    {0x80, "REM"}, {0x81, "DATA"}, {0x82, "LIST"}, {0x83, "RUN"},
    {0x84, "NEW"}, {0x85, "PRINT"}, {0x86, "LET"}, {0x87, "FOR"},
    {0x88, "IF"}, {0x89, "GOTO"}, {0x8A, "READ"}, {0x8B, "GOSUB"},
    {0x8C, "RETURN"}, {0x8D, "NEXT"}, {0x8E, "STOP"}, {0x8F, "ENT"},
    {0x90, "ON"}, {0x91, "LOAD"}, {0x92, "SAVE"}, {0x93, "VERIFY"},
    {0x94, "POKE"}, {0x95, "DIM"}, {0x96, "DEF FN"}, {0x97, "INPUT"},
    {0x98, "RESTORE"}, {0x99, "CLR"}, {0x9A, "MUSIC"}, {0x9B, "TEMPO"},
    {0x9C, "USR("}, {0x9D, "WOPEN"}, {0x9E, "ROPEN"}, {0x9F, "CLOSE"},
    {0xA0, "BYE"}, {0xA1, "LIMIT"}, {0xA2, "CONT"}, {0xA3, "SET"},
    {0xA4, "RESET"}, {0xA5, "GET"}, {0xA6, "INP#"}, {0xA7, "OUT#"},
    {0xAD, "THEN"}, {0xAE, "TO"}, {0xAF, "STEP"}, {0xB0, "><"},
    {0xB1, "<>"}, {0xB2, "=<"}, {0xB3, "<="}, {0xB4, "=>"},
    {0xB5, ">="}, {0xB6, "="}, {0xB7, ">"}, {0xB8, "<"},
    {0xB9, " AND"}, {0xBA, " OR"}, {0xBB, " NOT"}, {0xBC, "+"},
    {0xBD, "-"}, {0xBE, "*"}, {0xBF, "/"}, {0xC0, "LEFT$("},
    {0xC1, "RIGHT$("}, {0xC2, "MID$("}, {0xC3, "LEN$("}, {0xC4, "CHR$("},
    {0xC5, "STR$("}, {0xC6, "ASC("}, {0xC7, "VAL("}, {0xC8, "PEEK("},
    {0xC9, "TAB("}, {0xCA, "SPC("}, {0xCB, "SIZE"}, {0xCF, "^"},
    {0xD0, "RND("}, {0xD1, "SIN("}, {0xD2, "COS("}, {0xD3, "TAN("},
    {0xD4, "ATN("}, {0xD5, "EXP("}, {0xD6, "INT("}, {0xD7, "LOG("},
    {0xD8, "LN("}, {0xD9, "ABS("}, {0xDA, "SGN("}, {0xDB, "SQR("},
};

// Disk BASIC, one-byte codes. The five plain operator characters complete the lookup; the
// listing writer only asks for codes of 0x80 and above.
constexpr TokenSpelling kDiskTokens[] = {
    {0x2A, "*"}, {0x2B, "+"}, {0x2D, "-"}, {0x2F, "/"},
    {0x5E, "^"}, {0x83, "><"}, {0x84, "<>"}, {0x85, "=<"},
    {0x86, "<="}, {0x87, "=>"}, {0x88, ">="}, {0x89, "="},
    {0x8A, ">"}, {0x8B, "<"}, {0x9E, "TO"}, {0x9F, "STEP"},
    {0xA0, "LEFT$("}, {0xA1, "RIGHT$("}, {0xA2, "MID$("}, {0xA3, "LEN("},
    {0xA4, "CHR$("}, {0xA5, "STR$("}, {0xA6, "ASC("}, {0xA7, "VAL("},
    {0xA8, "PEEK("}, {0xA9, "TAB("}, {0xAA, "SPACE("}, {0xAB, "SIZE"},
    {0xAC, "ERL"}, {0xAD, "ERN"}, {0xAE, "EOF("}, {0xAF, "STRING$("},
    {0xB1, "CHARACTER$("}, {0xB2, "CSR"}, {0xC0, "RND("}, {0xC1, "SIN("},
    {0xC2, "COS("}, {0xC3, "TAN("}, {0xC4, "ATN("}, {0xC5, "EXP("},
    {0xC6, "INT("}, {0xC7, "LOG("}, {0xC8, "LN("}, {0xC9, "ABS("},
    {0xCA, "SGN("}, {0xCB, "SQR("},
};

// Disk BASIC statements, the second byte behind the prefix 0x80.
constexpr TokenSpelling kDiskStatements[] = {
    {0x80, "REM"}, {0x81, "DATA"}, {0x84, "READ"}, {0x85, "LIST"},
    {0x86, "RUN"}, {0x87, "NEW"}, {0x88, "PRINT"}, {0x89, "LET"},
    {0x8A, "FOR"}, {0x8B, "IF"}, {0x8C, "THEN"}, {0x8D, "GOTO"},
    {0x8E, "GOSUB"}, {0x8F, "RETURN"}, {0x90, "NEXT"}, {0x91, "STOP"},
    {0x92, "END"}, {0x93, "ON ERROR GOTO"}, {0x94, "ON"}, {0x95, "LOAD"},
    {0x96, "SAVE"}, {0x97, "VERIFY"}, {0x98, "POKE"}, {0x99, "DIM"},
    {0x9A, "DEF FN"}, {0x9B, "INPUT"}, {0x9C, "RESTORE"}, {0x9D, "CLR"},
    {0x9E, "MUSIC"}, {0x9F, "TEMPO"}, {0xA0, "USR("}, {0xA1, "WOPEN"},
    {0xA2, "ROPEN"}, {0xA3, "CLOSE"}, {0xA4, "MON"}, {0xA5, "LIMIT"},
    {0xA6, "CONT"}, {0xA7, "GET"}, {0xA8, "INP@"}, {0xA9, "OUT@"},
    {0xAA, "CURSOR"}, {0xAB, "SET"}, {0xAC, "RESET"}, {0xB3, "AUTO"},
    {0xB6, "COPY/P"}, {0xB7, "PAGE/P"}, {0xC0, "DIR"}, {0xC1, "DELETE"},
    {0xC2, "SWAP"}, {0xC3, "KILL"}, {0xC4, "RENAME"}, {0xC5, "LOCK"},
    {0xC6, "CHAIN"}, {0xC7, "UNLOCK"}, {0xC8, "RESUME"}, {0xC9, "XOPEN"},
};

// MZ-700 BASIC, one-byte codes.
constexpr TokenSpelling kGraphicsTokens[] = {
    {0x80, "GOTO"}, {0x81, "GOSUB"}, {0x83, "RUN"}, {0x84, "RETURN"},
    {0x85, "RESTORE"}, {0x86, "RESUME"}, {0x87, "LIST"}, {0x89, "DELETE"},
    {0x8A, "RENUM"}, {0x8B, "AUTO"}, {0x8C, "EDIT"}, {0x8D, "FOR"},
    {0x8E, "NEXT"}, {0x8F, "PRINT"}, {0x91, "INPUT"}, {0x93, "IF"},
    {0x94, "DATA"}, {0x95, "READ"}, {0x96, "DIM"}, {0x97, "REM"},
    {0x98, "END"}, {0x99, "STOP"}, {0x9A, "CONT"}, {0x9B, "CLS"},
    {0x9D, "ON"}, {0x9E, "LET"}, {0x9F, "NEW"}, {0xA0, "POKE"},
    {0xA1, "OFF"}, {0xA2, "PMODE"}, {0xA3, "PSKIP"}, {0xA4, "PLOT"},
    {0xA5, "PLINE"}, {0xA6, "RLINE"}, {0xA7, "PMOVE"}, {0xA8, "RMOVE"},
    {0xA9, "TRON"}, {0xAA, "TROFF"}, {0xAB, "INP@"}, {0xAC, "DEFAULT"},
    {0xAD, "GET"}, {0xAE, "PCOLOR"}, {0xAF, "PHOME"}, {0xB0, "HSET"},
    {0xB1, "GPRINT"}, {0xB2, "KEY"}, {0xB3, "AXIS"}, {0xB4, "LOAD"},
    {0xB5, "SAVE"}, {0xB6, "MERGE"}, {0xB7, "CHAIN"}, {0xB8, "CONSOLE"},
    {0xB9, "SEARCH"}, {0xBA, "OUT@"}, {0xBB, "PCIRCLE"}, {0xBC, "PTEST"},
    {0xBD, "PAGE"}, {0xBE, "WAIT"}, {0xBF, "SWAP"}, {0xC1, "ERROR"},
    {0xC2, "ELSE"}, {0xC3, "USR"}, {0xC4, "BYE"}, {0xC7, "DEF"},
    {0xCA, "LABEL"}, {0xCE, "WOPEN"}, {0xCF, "CLOSE"}, {0xD0, "ROPEN"},
    {0xD1, "XOPEN"}, {0xD5, "DIR"}, {0xD8, "RENAME"}, {0xD9, "KILL"},
    {0xDA, "LOCK"}, {0xDB, "UNLOCK"}, {0xDC, "INIT"}, {0xE0, "TO"},
    {0xE1, "STEP"}, {0xE2, "THEN"}, {0xE3, "USING"}, {0xE4, "PI"},
    {0xE5, "ALL"}, {0xE6, "TAB"}, {0xE7, "SPC"}, {0xEA, ".XOR"},
    {0xEB, ".OR"}, {0xEC, ".AND"}, {0xED, ".NOT"}, {0xEE, "><"},
    {0xEF, "<>"}, {0xF0, "=<"}, {0xF1, "<="}, {0xF2, "=>"},
    {0xF3, ">="}, {0xF4, "="}, {0xF5, ">"}, {0xF6, "<"},
    {0xF7, "+"}, {0xF8, "-"}, {0xF9, "\\"}, {0xFA, ".MOD"},  // 0xF9: one backslash
    {0xFB, "/"}, {0xFC, "*"}, {0xFD, "^"},
};

// MZ-700 BASIC graphics, colour and sound statements, the second byte behind the prefix 0xFE.
constexpr TokenSpelling kGraphicsStatements[] = {
    {0x81, "CSET"}, {0x82, "CRESET"}, {0x83, "CCOLOR"}, {0x8A, "SOUND"},
    {0x8C, "NOISE"}, {0x8D, "BEEP"}, {0x8E, "VOICE"}, {0x90, "COLOR"},
    {0x91, "PRTY"}, {0x92, "SET"}, {0x93, "RESET"}, {0x94, "LINE"},
    {0x95, "BLINE"}, {0x96, "PAL"}, {0x97, "CIRCLE"}, {0x98, "BOX"},
    {0x99, "PAINT"}, {0x9A, "POSITION"}, {0x9B, "PATTERN"}, {0x9C, "HCOPY"},
    {0x9D, "KPATTERN"}, {0x9E, "FPRINT"}, {0xA0, "SYMBOL"}, {0xA2, "MUSIC"},
    {0xA3, "TEMPO"}, {0xA4, "CURSOR"}, {0xA5, "VERIFY"}, {0xA6, "CLR"},
    {0xA7, "LIMIT"}, {0xAE, "BOOT"},
};

// MZ-700 BASIC functions, the second byte behind the prefix 0xFF; spelled without "(".
constexpr TokenSpelling kGraphicsFunctions[] = {
    {0x80, "INT"}, {0x81, "ABS"}, {0x82, "SIN"}, {0x83, "COS"},
    {0x84, "TAN"}, {0x85, "LN"}, {0x86, "EXP"}, {0x87, "SQR"},
    {0x88, "RND"}, {0x89, "PEEK"}, {0x8A, "ATN"}, {0x8B, "SGN"},
    {0x8C, "LOG"}, {0x8D, "FRAC"}, {0x8E, "PAI"}, {0x8F, "RAD"},
    {0x9C, "STICK"}, {0x9D, "STRING"}, {0xA0, "CHR$"}, {0xA1, "STR$"},
    {0xA2, "HEX$"}, {0xA8, "SPACES$"}, {0xAA, "ASCCHR$"}, {0xAB, "ASC"},
    {0xAC, "LEN"}, {0xAD, "VAL"}, {0xB2, "HEXCHR$"}, {0xB3, "ERN"},
    {0xB4, "ERL"}, {0xB5, "SIZE"}, {0xB6, "CSRH"}, {0xB7, "CSRV"},
    {0xB8, "POSH"}, {0xB9, "POSV"}, {0xBA, "LEFT$"}, {0xBB, "RIGHT$"},
    {0xBC, "MID$"}, {0xBD, "FONT$"}, {0xC4, "TI$"}, {0xC5, "POINT"},
    {0xC6, "EOF"}, {0xC7, "FN"},
};

// Each table is a constexpr variable, which forces MakeTable to run during compilation. Only kDisk
// holds codes below 0x80 (the operator characters).
constexpr TokenTable kTape = MakeTable(kTapeTokens);
constexpr TokenTable kDisk = MakeTable(kDiskTokens);
constexpr TokenTable kDiskPrefixed = MakeTable(kDiskStatements);
constexpr TokenTable kGraphics = MakeTable(kGraphicsTokens);
constexpr TokenTable kGraphicsPrefixedFE = MakeTable(kGraphicsStatements);
constexpr TokenTable kGraphicsPrefixedFF = MakeTable(kGraphicsFunctions);

// 0x80 is also the tape REM code and a one-byte MZ-700 code; the dialect alone decides whether it
// acts as a prefix.
constexpr uint8_t kDiskPrefix = 0x80;
constexpr uint8_t kFirstTokenCode = 0x80;
constexpr uint8_t kGraphicsStatementPrefix = 0xFE;
constexpr uint8_t kGraphicsFunctionPrefix = 0xFF;

// The text for an unassigned code, "<label>xx?" with two lower-case hex digits, in ScratchText.
const char* UnassignedCode(const char* label, uint8_t code) {
  // The longest label here, "?ext80: ", takes 8 bytes, and with two hex digits, '?' and the end
  // zero the text uses 12 of the 64.
  int length = 0;
  while (label[length] != '\0') {
    ScratchText[length] = label[length];
    ++length;
  }
  // A uint8_t never needs more than two hex digits and minDigits pads to two, so exactly two are
  // written; the '?' below relies on that. For example, label "?comm: " with code 0xA8 gives
  // "?comm: a8?".
  WriteHexDigits(code, 2, ScratchText + length);
  ScratchText[length + 2] = '?';
  ScratchText[length + 3] = '\0';
  return ScratchText;
}

// Returns either a static spelling or ScratchText; the caller cannot tell which, so it copies
// before the next lookup.
const char* Lookup(const TokenTable& table, uint8_t code, const char* label) {
  const char* spelling = table.spelling[code];
  return spelling != nullptr ? spelling : UnassignedCode(label, code);
}

}  // namespace

// Tape tokens are always one byte; only token[0] is read.
const char* TapeTokenName(const uint8_t* token) { return Lookup(kTape, token[0], "?comm: "); }

// With the 0x80 prefix the second byte picks the statement, so the caller must supply two bytes
// (see BasicTokenLength). For example, bytes 80 88 give "PRINT", and 80 B0 gives "?ext80: b0?".
const char* DiskTokenName(const uint8_t* token) {
  if (token[0] == kDiskPrefix) return Lookup(kDiskPrefixed, token[1], "?ext80: ");
  return Lookup(kDisk, token[0], "?comm: ");
}

// FE selects statements and FF selects functions, both read from token[1]; for example, FF 80
// gives "INT". Any other byte is a one-byte code.
const char* GraphicsTokenName(const uint8_t* token) {
  if (token[0] == kGraphicsStatementPrefix) return Lookup(kGraphicsPrefixedFE, token[1], "?ext1: ");
  if (token[0] == kGraphicsFunctionPrefix) return Lookup(kGraphicsPrefixedFF, token[1], "?ext2: ");
  return Lookup(kGraphics, token[0], "?comm: ");
}

// Graphics breaks out of the switch to the shared return, so a dialect value outside the three
// enumerators is also looked up as MZ-700.
const char* BasicTokenName(BasicDialect dialect, const uint8_t* token) {
  switch (dialect) {
    case BasicDialect::Tape:
      return TapeTokenName(token);
    case BasicDialect::Disk:
      return DiskTokenName(token);
    case BasicDialect::Graphics:
      break;
  }
  return GraphicsTokenName(token);
}

// Agrees with the name functions: 2 exactly when they read token[1], so a caller can step over a
// token without looking it up.
int BasicTokenLength(BasicDialect dialect, uint8_t first) {
  switch (dialect) {
    case BasicDialect::Tape:
      return 1;
    case BasicDialect::Disk:
      return first == kDiskPrefix ? 2 : 1;
    case BasicDialect::Graphics:
      break;
  }
  return first == kGraphicsStatementPrefix || first == kGraphicsFunctionPrefix ? 2 : 1;
}

namespace {

// One table of a dialect for the way back from text: its entries and the prefix byte in front
// of them (0 for none).
struct TokenGroup {
  // Points into one of the constexpr entry lists; it does not own it.
  const TokenSpelling* entries;
  int count;
  // 0 means one-byte tokens, whose code goes into the first byte.
  uint8_t prefix;
};

// N is deduced from the array, so the count always matches the list.
template <int N>
constexpr TokenGroup Group(const TokenSpelling (&entries)[N], uint8_t prefix) {
  return TokenGroup{entries, N, prefix};
}

// The order of the groups matters: MatchBasicToken keeps the first of equally long matches, so
// earlier groups win ties.
constexpr TokenGroup kTapeGroups[] = {Group(kTapeTokens, 0)};
constexpr TokenGroup kDiskGroups[] = {Group(kDiskStatements, kDiskPrefix), Group(kDiskTokens, 0)};
constexpr TokenGroup kGraphicsGroups[] = {Group(kGraphicsTokens, 0),
                                          Group(kGraphicsStatements, kGraphicsStatementPrefix),
                                          Group(kGraphicsFunctions, kGraphicsFunctionPrefix)};

// The counts in GroupsOf must match the lengths of the arrays above: 1, 2 and 3.
struct DialectGroups {
  const TokenGroup* groups;
  int count;
};

DialectGroups GroupsOf(BasicDialect dialect) {
  switch (dialect) {
    case BasicDialect::Tape:
      return {kTapeGroups, 1};
    case BasicDialect::Disk:
      return {kDiskGroups, 2};
    case BasicDialect::Graphics:
      break;
  }
  return {kGraphicsGroups, 3};
}

// Characters of `text` that `spelling` takes when `text` begins with it, else 0.
int SpellingLength(const char* spelling, const char* text, size_t length) {
  // Returns 0 when a character differs or the text ends first; an empty spelling also gives 0. For
  // example, "TO" against "TOP" (length 3) gives 2, and against "T" (length 1) gives 0.
  size_t i = 0;
  for (; spelling[i] != '\0'; ++i) {
    if (i == length || text[i] != spelling[i]) return 0;
  }
  return static_cast<int>(i);
}

}  // namespace

BasicTokenMatch MatchBasicToken(BasicDialect dialect, const char* text, size_t length) {
  // consumed 0 with size 0 tells the caller that no token begins the text.
  BasicTokenMatch best = {0, 0, {0, 0}};
  // Stops before text[0] is read below when the text is empty.
  if (length == 0) return best;
  DialectGroups dialectGroups = GroupsOf(dialect);
  for (int g = 0; g < dialectGroups.count; ++g) {
    const TokenGroup& group = dialectGroups.groups[g];
    for (int i = 0; i < group.count; ++i) {
      const TokenSpelling& entry = group.entries[i];
      // The plain operator characters of disk BASIC are no tokens.
      if (group.prefix == 0 && entry.code < kFirstTokenCode) continue;
      const char* spelling = entry.spelling;
      // Comparing the first character first skips most entries without a call.
      int consumed = spelling[0] == text[0] ? SpellingLength(spelling, text, length) : 0;
      // " AND" and ".AND" are typed as AND too.
      if (consumed == 0 && (spelling[0] == ' ' || spelling[0] == '.') && spelling[1] == text[0]) {
        // The leading space or dot is matched optionally. For example, tape text "ANDX" fails "
        // AND" on its first character, but then matches "AND" with 3 characters taken, giving code
        // 0xB9.
        consumed = SpellingLength(spelling + 1, text, length);
      }
      // Only a strictly longer match replaces the best one. So for tape text "<>" the entry "<"
      // (1) gives way to "<>" (2, code 0xB1), and for "INPUT" the entry "INP#" fails at '#'.
      if (consumed <= best.consumed) continue;
      best.consumed = consumed;
      if (group.prefix != 0) {
        best.size = 2;
        best.bytes[0] = group.prefix;
        best.bytes[1] = entry.code;
      } else {
        best.size = 1;
        best.bytes[0] = entry.code;
        // Cleared so a one-byte result does not keep the second byte of an earlier two-byte best.
        best.bytes[1] = 0;
      }
    }
  }
  return best;
}

// Walks the entries in the same group order and with the same skip as MatchBasicToken, so every
// token it visits can also be matched.
void ForEachBasicToken(BasicDialect dialect, BasicTokenVisitor visit, void* context) {
  DialectGroups dialectGroups = GroupsOf(dialect);
  for (int g = 0; g < dialectGroups.count; ++g) {
    const TokenGroup& group = dialectGroups.groups[g];
    for (int i = 0; i < group.count; ++i) {
      const TokenSpelling& entry = group.entries[i];
      if (group.prefix == 0 && entry.code < kFirstTokenCode) continue;
      // For one-byte tokens the second slot also holds the code, but the size passed is 1. The
      // array is local, so a visitor must copy the bytes if it keeps them past its call.
      uint8_t bytes[2] = {group.prefix != 0 ? group.prefix : entry.code, entry.code};
      visit(context, bytes, group.prefix != 0 ? 2 : 1, entry.spelling);
    }
  }
}
