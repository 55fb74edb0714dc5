// mzbasic's command line, its files and its messages.
#include "basictext/mzbasic.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "basic/program.h"
#include "cli/helpversion.h"
#include "cli/options.h"
#include "formats/bytes.h"
#include "formats/mzf.h"
#include "formats/names.h"
#include "hostio/infile.h"
#include "hostio/names.h"
#include "hostio/outfile.h"
#include "basictext/exactlist.h"
#include "basictext/textform.h"
#include "basictext/tokenize.h"

namespace {

// Exit statuses: a run ends with 1 once any file fails, even when later files succeed.
enum ExitStatus { kExitDone = 0, kExitFailed = 1 };

constexpr const char kUsage[] =
    "usage: mzbasic list [-d tape|disk|mz700] [-o OUT] FILE...\n"
    "       mzbasic tokenize [-d tape|disk|mz700] [-n NAME] [-o OUT.mzf] [--load ADDR]\n"
    "                        [--exec ADDR] [--type 2|5] FILE...\n"
    "       mzbasic --help | --version\n";

constexpr const char kHelp[] =
    "Turns Sharp MZ BASIC programs (MZF files of type 2 or 5, or bare program bytes in a .btx\n"
    "file) into exact text and text back into programs, in the tape, disk and MZ-700 dialects.\n"
    "\n"
    "  list           writes each program as exact text, NAME.txt in the current directory;\n"
    "                 tokenize gives back the very same file\n"
    "  tokenize       writes each text (typed, listed by velkor or by mzbasic) as NAME.mzf in\n"
    "                 the current directory\n"
    "    -d DIALECT   tape, disk or mz700 (list: taken from the program; tokenize: mz700)\n"
    "    -o OUT       the output's name, for one FILE; -o - lists to standard output\n"
    "    -n NAME      the name in the header (tokenize; default from the file name)\n"
    "    --load ADDR  the load address, --exec ADDR the start address, in hex\n"
    "    --type 2|5   the file type in the header\n";

// The largest input read: far more than any listing of a 64 KiB program.
constexpr long kMaxInputSize = 64L << 20;

// The program's name, usage and help, handed to the shared helpers for help, version, usage
// requests and usage errors.
constexpr ProgramInfo kProgram = {"mzbasic", nullptr, nullptr, kUsage, kHelp};

// Prints a usage error with this program's texts; its return value is what RunCommand and
// MzbasicMain return.
int UsageError(const char* message, const char* detail) {
  return UsageError(kProgram, message, detail);
}

// What the command line gives, for either command.
struct Run {
  // Set only by the tokenize command; without it the options that only shape a header are refused.
  bool tokenize;
  // The -o value, or null when each file gets a name made from its program or its file name.
  const char* output;
  // Filled from -d, -n, --load, --exec and --type; list uses only the dialect, and each tokenized
  // file works on its own copy.
  TokenizeOptions options;
  // The words after the options, also checked so that no input file is overwritten.
  char** files;
  int fileCount;
  std::vector<std::string> written;  // output names of this run
};

// Reads a whole file, refusing more than kMaxInputSize bytes; each failure prints one message
// naming the file and returns false, and the file is closed on every path once it has opened.
bool ReadWholeFile(const char* name, std::vector<uint8_t>* bytes) {
  FILE* file = OpenInputFile(name);
  if (file == nullptr) {
    (void)std::fprintf(stderr, "mzbasic: %s: cannot be opened\n", name);
    return false;
  }
  long length = InputFileLength(file);
  if (length > kMaxInputSize) {
    (void)std::fprintf(stderr, "mzbasic: %s: %ld bytes, too large\n", name, length);
    (void)std::fclose(file);
    return false;
  }
  bytes->resize(static_cast<size_t>(length));
  size_t got = ReadInput(file, bytes->data(), bytes->size());
  (void)std::fclose(file);
  // A short read counts as a failure, so callers never work on part of a file.
  if (got != bytes->size()) {
    (void)std::fprintf(stderr, "mzbasic: %s: cannot be read\n", name);
    return false;
  }
  return true;
}

// The file's name without folders and without its extension, as the host splits paths.
std::string Stem(const char* path) {
  PathStem stem = PathStemOf(path);
  return std::string(stem.begin, stem.length);
}

// Only the text's tail is lowered before comparing, so `ending` must be given in lower case:
// "GAME.BTX" ends with ".btx", but nothing ends with ".BTX".
bool EndsWith(const char* text, const char* ending) {
  size_t n = std::strlen(text);
  size_t m = std::strlen(ending);
  if (n < m) return false;
  for (size_t i = 0; i < m; ++i) {
    char a = text[n - m + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != ending[i]) return false;
  }
  return true;
}

// The default output name: the program's name by the shared rule of output names, or the
// input's stem when that leaves nothing.
std::string DefaultOutput(const uint8_t* nameField, const char* input, const char* extension) {
  // With no name field, as for a bare program, or a name that makes nothing, the stem is used:
  // "dir/game.btx" with ".txt" gives "game.txt".
  std::string base;
  if (nameField != nullptr) {
    EntryName name;
    TakeEntryName(nameField, &name);
    char made[kShownNameSize];
    MakeBaseName(&name, made);
    base = made;
  }
  if (base.empty()) base = Stem(input);
  return base + extension;
}

// Writes `bytes` to `output` ("-": standard output) through an atomic output file, never over
// an input or a file this run has written already. False with a message when it cannot.
bool WriteResult(Run* run, const char* input, const std::string& output, const void* bytes,
                 size_t size) {
  // Standard output is neither recorded nor compared with the inputs.
  if (output == "-") {
    return WriteStandardOutputBytes(bytes, size);
  }
  // Two inputs whose names lead to the same output would otherwise overwrite each other; the
  // second one is refused.
  for (const std::string& done : run->written) {
    if (done == output) {
      (void)std::fprintf(stderr, "mzbasic: %s: '%s' was written for an earlier file; not replaced\n",
                         input, output.c_str());
      return false;
    }
  }
  if (IsOneOfFiles(output.c_str(), run->files, run->fileCount)) {
    (void)std::fprintf(stderr, "mzbasic: %s: '%s' is an input file; not replaced\n", input,
                       output.c_str());
    return false;
  }
  if (!WriteWholeFile(output.c_str(), bytes, size, false)) {
    (void)std::fprintf(stderr, "mzbasic: %s: cannot write '%s'\n", input, output.c_str());
    return false;
  }
  // Recorded only after a successful write, so a failed output does not block a later file from
  // that name.
  run->written.push_back(output);
  return true;
}

// ---------------------------------------------------------------------------------------------
// list

// Velkor's rule, except that a first record ending in 0x0D is always tape BASIC: the other two
// dialects end their records with a zero byte, so only a tape program's first line can end so,
// whether or not it is a REM line.
BasicDialect ListingDialect(const uint8_t* program, size_t length) {
  // The first record's length word; at least 5 leaves room for the length, the line number and the
  // end byte, so a first word of 0x0010 sends program[15] to the test.
  uint16_t first = BasicWordAt(program, length, 0);
  if (first >= 5 && first <= length && program[first - 1] == kBasicTapeLineEnd) {
    return BasicDialect::Tape;
  }
  return DetectBasicDialect(program, static_cast<uint32_t>(length));
}

// Lists one file: a name ending in .btx in any case is bare program bytes, any other an MZF whose
// type must be BASIC and whose size field must fit the file. The text goes to -o or to a name from
// the header or the file, and a summary line follows unless it went to standard output.
bool ListFile(Run* run, const char* input) {
  std::vector<uint8_t> file;
  if (!ReadWholeFile(input, &file)) return false;
  bool bare = EndsWith(input, ".btx");
  const uint8_t* header = nullptr;
  const uint8_t* program = file.data();
  size_t length = file.size();
  if (bare) {
    if (length > kMaxProgramSize) {
      (void)std::fprintf(stderr, "mzbasic: %s: %zu bytes, more than a program holds\n", input,
                         length);
      return false;
    }
  } else {
    if (length < static_cast<size_t>(kMzfHeaderSize)) {
      (void)std::fprintf(stderr, "mzbasic: %s: %zu bytes, too short for an MZF header\n", input,
                         length);
      return false;
    }
    header = file.data();
    const CMTHeaderStr* mzf = reinterpret_cast<const CMTHeaderStr*>(header);
    if (!IsBasicAttribute(mzf->Attribute)) {
      (void)std::fprintf(stderr, "mzbasic: %s: file type %u, not a BASIC program (2 or 5)\n",
                         input, mzf->Attribute);
      return false;
    }
    // The header's size field decides what is listed: a file of kMzfHeaderSize + 300 bytes whose
    // header says 280 lists 280 bytes and warns of 20, one saying 320 is refused.
    size_t size = Get16(mzf->Size);
    if (length - kMzfHeaderSize < size) {
      (void)std::fprintf(stderr, "mzbasic: %s: %zu bytes of program, fewer than the %zu of its header\n",
                         input, length - kMzfHeaderSize, size);
      return false;
    }
    if (length - kMzfHeaderSize > size) {
      (void)std::fprintf(stderr, "mzbasic: %s: warning: %zu bytes behind the program left out\n",
                         input, length - kMzfHeaderSize - size);
    }
    program = file.data() + kMzfHeaderSize;
    length = size;
  }
  // -d overrides detection of the dialect.
  BasicDialect dialect = run->options.setDialect ? run->options.dialect
                                                 : ListingDialect(program, length);
  std::string text;
  ExactListingCounts counts = ListExact(header, program, length, dialect, &text);
  // The header is passed from its second byte on as the name field; a bare program has none and
  // falls back to the input's stem.
  std::string output = run->output != nullptr
                           ? run->output
                           : DefaultOutput(header != nullptr ? header + 1 : nullptr, input, ".txt");
  if (!WriteResult(run, input, output, text.data(), text.size())) return false;
  // No summary when the listing went to standard output, so what is written there is only the
  // listing.
  if (output != "-") {
    std::printf("%s: %s BASIC, %zu bytes, %zu lines", input, DialectName(dialect), length,
                counts.lines);
    if (counts.escaped > 0) std::printf(" (%zu in escapes)", counts.escaped);
    if (counts.raw > 0) std::printf(", %zu records as raw bytes", counts.raw);
    std::printf(" -> %s\n", output.c_str());
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// tokenize

struct DiagnosticContext {
  const char* input;
};

void PrintDiagnostic(void* context, size_t line, bool warning, const char* message) {
  const DiagnosticContext* c = static_cast<const DiagnosticContext*>(context);
  const char* kind = warning ? "warning: " : "";
  if (line == 0) {
    (void)std::fprintf(stderr, "%s: %s%s\n", c->input, kind, message);
  } else {
    (void)std::fprintf(stderr, "%s:%zu: %s%s\n", c->input, line, kind, message);
  }
}

// Tokenizes one text file into an MZF image held in memory; when TokenizeText fails nothing is
// written, its diagnostics going to standard error through PrintDiagnostic.
bool TokenizeFile(Run* run, const char* input) {
  std::vector<uint8_t> text;
  if (!ReadWholeFile(input, &text)) return false;
  std::string stem = Stem(input);
  // A copy per file: fileName points into `stem`, which lives until TokenizeText returns, and the
  // shared options stay free of this file's name.
  TokenizeOptions options = run->options;
  options.fileName = stem.c_str();
  DiagnosticContext context = {input};
  std::vector<uint8_t> mzf;
  if (!TokenizeText(reinterpret_cast<const char*>(text.data()), text.size(), &options, &mzf,
                    PrintDiagnostic, &context)) {
    return false;
  }
  // The default name comes from the name field of the header just made, read from its second byte
  // on.
  std::string output = run->output != nullptr ? run->output : DefaultOutput(mzf.data() + 1, input, ".mzf");
  if (!WriteResult(run, input, output, mzf.data(), mzf.size())) return false;
  if (output != "-") {
    // The summary reads size, type, load and exec back from the made image, as tokenizing set
    // them.
    const CMTHeaderStr* header = reinterpret_cast<const CMTHeaderStr*>(mzf.data());
    std::printf("%s: %u bytes, type %u, load %04X, exec %04X -> %s\n", input,
                Get16(header->Size), header->Attribute, Get16(header->LoadAddress),
                Get16(header->ExecAddress), output.c_str());
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// the command line

bool ParseAddress(const char* text, uint16_t* value) {
  // Takes an optional "$" or "0x"/"0X" prefix and one or more hex digits in either case: "$C000",
  // "0xc000" and "C000" all give 0xC000, while "$", "12G" and "10000" are refused.
  if (text[0] == '$') {
    ++text;
  } else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text += 2;
  }
  uint32_t v = 0;
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    char c = *text;
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
    if (digit < 0) return false;
    v = v * 16 + static_cast<uint32_t>(digit);
    // Checked after each digit, so a long string of digits stops before v can overflow.
    if (v > 0xFFFF) return false;
  }
  *value = static_cast<uint16_t>(v);
  return true;
}

// Reads the options, then handles each remaining word as a file; a usage error returns before any
// file is touched.
int RunCommand(Run* run, int argc, char** argv) {
  OptionWords words = {argc, argv, 0};
  for (const char* option = TakeOption(&words); option != nullptr; option = TakeOption(&words)) {
    // These four only shape a header, so list refuses them as unknown options.
    bool tokenizeOnly = std::strcmp(option, "-n") == 0 || std::strcmp(option, "--load") == 0 ||
                        std::strcmp(option, "--exec") == 0 || std::strcmp(option, "--type") == 0;
    bool known = tokenizeOnly || std::strcmp(option, "-o") == 0 || std::strcmp(option, "-d") == 0;
    if (!known || (tokenizeOnly && !run->tokenize)) return UsageError("unknown option ", option);
    const char* value = TakeOptionValue(&words);
    if (value == nullptr) return UsageError("a value must follow ", option);
    if (std::strcmp(option, "-o") == 0) {
      run->output = value;
    } else if (std::strcmp(option, "-d") == 0) {
      if (!DialectByName(value, std::strlen(value), &run->options.dialect)) {
        return UsageError("-d takes tape, disk or mz700, not ", value);
      }
      run->options.setDialect = true;
    } else if (std::strcmp(option, "-n") == 0) {
      run->options.name = value;
    } else if (std::strcmp(option, "--type") == 0) {
      if (std::strcmp(value, "2") != 0 && std::strcmp(value, "5") != 0) {
        return UsageError("--type takes 2 or 5, not ", value);
      }
      run->options.setType = true;
      // The value is exactly "2" or "5" here, so its first character gives the type.
      run->options.type = static_cast<uint8_t>(value[0] - '0');
    } else {
      uint16_t address = 0;
      if (!ParseAddress(value, &address)) {
        return UsageError("an address is 0000 to FFFF in hexadecimal, not ", value);
      }
      // Only --load and --exec reach this branch; the conditionals pick the flag and the field of
      // the one given.
      bool load = std::strcmp(option, "--load") == 0;
      (load ? run->options.setLoad : run->options.setExec) = true;
      (load ? run->options.load : run->options.exec) = address;
    }
  }
  // The file names are the words from where option reading stopped.
  int i = words.at;
  if (i == argc) return UsageError("no file given", "");
  // One -o name for several files would make the later files collide with the first.
  if (run->output != nullptr && argc - i > 1) {
    return UsageError("-o names the output of a single file", "");
  }
  run->files = argv + i;
  run->fileCount = argc - i;
  int status = kExitDone;
  // Every file is tried even after a failure; the status turns to 1 and stays so.
  for (int f = 0; f < run->fileCount; ++f) {
    bool done = run->tokenize ? TokenizeFile(run, run->files[f]) : ListFile(run, run->files[f]);
    if (!done) status = kExitFailed;
  }
  return status;
}

}  // namespace

int MzbasicMain(int argc, char** argv) {
  // Help, version and usage requests are answered before the command word is looked at.
  if (AnswerHelpOrVersion(argc, argv, kProgram)) return kExitDone;
  if (AnswerUsageRequest(argc, argv, kProgram)) return kExitDone;
  if (argc < 2) return UsageError("no command given", "");
  // Zero-initialised: list mode, no -o, no option flags set and no files yet.
  Run run = {};
  if (std::strcmp(argv[1], "tokenize") == 0) {
    run.tokenize = true;
  } else if (std::strcmp(argv[1], "list") != 0) {
    return UsageError("unknown command ", argv[1]);
  }
  // The program name and the command word are dropped, so RunCommand sees only options and files.
  return RunCommand(&run, argc - 2, argv + 2);
}
