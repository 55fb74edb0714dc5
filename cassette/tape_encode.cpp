// mztape encode: MZF files and MZT tapes recorded onto one WAV file, in the machine's form, the
// fast one, or the turbo form (each machine-code program behind a loader of ours).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cassette/audio.h"
#include "cassette/encoder.h"
#include "cassette/mztape_commands.h"
#include "cassette/tape_lines.h"
#include "cassette/turbo.h"
#include "cli/options.h"
#include "formats/bytes.h"
#include "formats/mzf.h"
#include "formats/mzt.h"
#include "formats/names.h"
#include "hostio/files.h"
#include "hostio/infile.h"
#include "hostio/names.h"
#include "hostio/outfile.h"

namespace {

constexpr uint32_t kLowestRate = 8000;
constexpr uint32_t kHighestRate = 192000;
constexpr uint32_t kDefaultRate = 44100;

struct EncodeOptions {
  const char* output;
  uint32_t sampleRate;
  int bits;
  const TapeForm* form;
  int turbo;  // the turbo form's speed factor; 0 for the form above
  bool invert;
  char** files;
  int fileCount;
};

// What one FILE holds: MZF files back to back, and bytes left out behind the first one.
struct FileContents {
  int fileCount;
  long leftOut;
};

bool ReadHeaderAt(FILE* file, long offset, uint8_t* header) {
  if (std::fseek(file, offset, SEEK_SET) != 0) return false;
  return ReadInput(file, header, kMzfHeaderSize) == static_cast<size_t>(kMzfHeaderSize);
}

bool ReadChainHeader(void* context, uint64_t offset, uint8_t* header) {
  return ReadHeaderAt(static_cast<FILE*>(context), static_cast<long>(offset), header);
}

// A FILE is an MZT tape or one MZF file by its bytes alone (formats/mzt.h); of one MZF file
// the bytes behind its Size are left out.
bool ScanFile(const char* name, FileContents* contents, bool warn) {
  FILE* file = OpenInputFile(name);
  if (file == nullptr) {
    (void)std::fprintf(stderr, "mztape: %s: cannot be opened\n", name);
    return false;
  }
  long length = InputFileLength(file);
  uint8_t header[kMzfHeaderSize];
  if (length < kMzfHeaderSize || !ReadHeaderAt(file, 0, header)) {
    (void)std::fprintf(stderr, "mztape: %s: %ld bytes, too short for an MZF header\n", name, length);
    (void)std::fclose(file);
    return false;
  }
  uint16_t size = Get16(header + kMzfSizeAt);
  long end = static_cast<long>(MztFileLength(header));
  if (length < end) {
    (void)std::fprintf(stderr, "mztape: %s: %ld bytes of data, fewer than the %u of its header's size\n",
                 name, length - kMzfHeaderSize, size);
    (void)std::fclose(file);
    return false;
  }
  MztChain chain = FollowMztChain(static_cast<uint64_t>(length), ReadChainHeader, file);
  (void)std::fclose(file);
  bool tape = IsMztTape(chain, static_cast<uint64_t>(length));
  contents->fileCount = tape ? chain.files : 1;
  contents->leftOut = tape ? 0 : length - end;
  if (warn && contents->leftOut > 0) {
    (void)std::fprintf(stderr, "mztape: %s: warning: %ld bytes behind the %u of data left out\n", name,
                 contents->leftOut, size);
  }
  return true;
}

struct EncodeRun {
  AudioOutput output;
  TapeEncoder encoder;
  uint8_t header[kMzfHeaderSize];
  uint8_t body[kTapeMaxBody];
};

EncodeRun gEncode;

void SendSamples(void* context, const float* samples, size_t count) {
  WriteAudioSamples(static_cast<AudioOutput*>(context), samples, count);
}

// Every MZF file of one FILE, as ScanFile found them, against what the turbo loader can serve;
// each one it cannot is named with the reason. The number of such files.
int RefusedForTurbo(const char* name, const FileContents* contents) {
  FILE* file = OpenInputFile(name);
  if (file == nullptr) {
    (void)std::fprintf(stderr, "mztape: %s: cannot be opened\n", name);
    return 1;
  }
  int refused = 0;
  long offset = 0;
  uint8_t header[kMzfHeaderSize];
  for (int i = 0; i < contents->fileCount && ReadHeaderAt(file, offset, header); ++i) {
    TurboLoader loader;
    const char* problem = MakeTurboLoader(header, kTurboMonitorAddress, &loader);
    if (problem != nullptr) {
      char quoted[kQuotedNameSize];
      QuoteHeaderName(header, quoted);
      (void)std::fprintf(stderr, "mztape: %s: %s cannot be recorded in the turbo form: %s\n", name,
                         quoted, problem);
      ++refused;
    }
    offset += static_cast<long>(MztFileLength(header));
  }
  (void)std::fclose(file);
  return refused;
}

// The first FILE's name, without its folders, with its extension (if any) replaced by .wav: the
// recording goes into the current directory, as every output of these tools does.
bool DefaultOutputName(const char* file, char* name) {
  PathStem stem = PathStemOf(file);
  if (stem.length + 5 > static_cast<size_t>(kPathCapacity)) return false;
  (void)std::snprintf(name, kPathCapacity, "%.*s.wav", static_cast<int>(stem.length), stem.begin);
  return true;
}

// Encodes one FILE's MZF files, as ScanFile found them; the silence before each file is
// already recorded. False when the FILE no longer holds what the scan found.
bool EncodeFile(EncodeRun* run, const EncodeOptions* options, const char* name,
                const FileContents* contents, uint64_t* filesDone) {
  FILE* file = OpenInputFile(name);
  if (file == nullptr) return false;
  bool ok = true;
  for (int i = 0; i < contents->fileCount && ok; ++i) {
    ok = ReadInput(file, run->header, kMzfHeaderSize) == static_cast<size_t>(kMzfHeaderSize);
    uint16_t size = Get16(run->header + kMzfSizeAt);
    ok = ok && ReadInput(file, run->body, size) == size;
    if (!ok) break;
    if (*filesDone > 0) EncodeSilence(&run->encoder, 1000000);
    TurboFileLayout turbo = {0, 0, 0};
    uint64_t mark = 0;
    if (options->turbo == 0) {
      mark = EncodeTapeFile(&run->encoder, *options->form, run->header, run->body, size);
    } else {
      // Checked before anything was written; refused now only if the FILE changed since.
      ok = EncodeTurboFile(&run->encoder, run->header, run->body, size, options->turbo, &turbo) ==
           nullptr;
      if (!ok) break;
      mark = turbo.loaderMark;
    }
    char position[24];
    FormatTime(mark, options->sampleRate, position, sizeof position);
    const CMTHeaderStr* header = reinterpret_cast<const CMTHeaderStr*>(run->header);
    char quoted[kQuotedNameSize];
    QuoteHeaderName(run->header, quoted);
    char columns[96];
    FormatFileColumns(columns, sizeof columns, position, header->Attribute, quoted, size,
                      Get16(header->LoadAddress), Get16(header->ExecAddress));
    if (options->turbo == 0) {
      std::printf("%s  %s\n", columns, name);
    } else {
      char turboStart[24];
      FormatTime(turbo.turboStart, options->sampleRate, turboStart, sizeof turboStart);
      std::printf("%s  %s  turbo %d from %s, loader at %04X\n", columns, name, options->turbo,
                  turboStart, turbo.loaderOrigin);
    }
    ++*filesDone;
  }
  (void)std::fclose(file);
  return ok;
}

int EncodeFiles(const EncodeOptions* options) {
  EncodeRun* run = &gEncode;
  // Every FILE is checked before anything is written; in the turbo form every file of it too.
  int refused = 0;
  for (int i = 0; i < options->fileCount; ++i) {
    FileContents scan;
    if (!ScanFile(options->files[i], &scan, true)) return kExitFailure;
    if (options->turbo != 0) refused += RefusedForTurbo(options->files[i], &scan);
  }
  if (refused > 0) return kExitFailure;
  char defaultName[kPathCapacity];
  const char* output = options->output;
  if (output == nullptr) {
    if (!DefaultOutputName(options->files[0], defaultName)) {
      (void)std::fprintf(stderr, "mztape: %s: name too long\n", options->files[0]);
      return kExitFailure;
    }
    output = defaultName;
  }
  if (IsOneOfFiles(output, options->files, options->fileCount)) {
    (void)std::fprintf(stderr, "mztape: %s is an input file, not replaced\n", output);
    return kExitFailure;
  }
  if (!OpenAudioOutput(&run->output, output, options->sampleRate, options->bits)) {
    (void)std::fprintf(stderr, "mztape: cannot write '%s'\n", output);
    return kExitFailure;
  }

  StartTapeEncoder(&run->encoder, options->sampleRate, options->invert, SendSamples, &run->output);
  EncodeSilence(&run->encoder, 500000);
  uint64_t filesDone = 0;
  for (int i = 0; i < options->fileCount; ++i) {
    FileContents scan;
    // Scanned again just before it is read: a FILE that changed meanwhile is caught.
    bool ok = ScanFile(options->files[i], &scan, false) &&
              EncodeFile(run, options, options->files[i], &scan, &filesDone);
    if (!ok) {
      (void)std::fprintf(stderr, "mztape: %s changed while being read; '%s' not written\n",
                   options->files[i], output);
      DiscardAudioOutput(&run->output);
      return kExitFailure;
    }
  }
  EncodeSilence(&run->encoder, 500000);
  FinishTapeEncoder(&run->encoder);
  if (!CommitAudioOutput(&run->output)) {
    (void)std::fprintf(stderr, "mztape: cannot write '%s'\n", output);
    return kExitFailure;
  }
  char length[24];
  FormatTime(run->encoder.samplesDone, options->sampleRate, length, sizeof length);
  char form[24];
  if (options->turbo == 0) {
    (void)std::snprintf(form, sizeof form, "%s", options->form->name);
  } else {
    (void)std::snprintf(form, sizeof form, "turbo %d", options->turbo);
  }
  std::printf("%s: %u Hz, %d-bit, 1 channel, %s; %s form, polarity %s\n", output,
              options->sampleRate, options->bits, length, form,
              options->invert ? "inverted" : "normal");
  return kExitSound;
}

// A decimal number from `low` to `high`; false for anything else.
bool ParseNumber(const char* text, uint32_t low, uint32_t high, uint32_t* value) {
  uint32_t number = 0;
  if (*text == '\0') return false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || number > high) return false;
    number = number * 10 + static_cast<uint32_t>(*c - '0');
  }
  if (number < low || number > high) return false;
  *value = number;
  return true;
}

}  // namespace

int EncodeCommand(int argc, char** argv) {
  EncodeOptions options = {nullptr, kDefaultRate, 16, &kConventionalForm, 0, false, nullptr, 0};
  OptionWords words = {argc, argv, 0};
  for (const char* option = TakeOption(&words); option != nullptr; option = TakeOption(&words)) {
    if (std::strcmp(option, "--fast") == 0) {
      options.form = &kFastForm;
    } else if (std::strcmp(option, "--invert") == 0) {
      options.invert = true;
    } else if (std::strcmp(option, "--turbo") == 0) {
      const char* value = TakeOptionValue(&words);
      if (value == nullptr) return MztapeUsageError("encode: a value must follow ", option);
      uint32_t factor = 0;
      if (!ParseNumber(value, kTurboMinFactor, kTurboMaxFactor, &factor)) {
        return MztapeUsageError("encode: --turbo takes 2 or 3, not ", value);
      }
      options.turbo = static_cast<int>(factor);
    } else if (std::strcmp(option, "-o") == 0 || std::strcmp(option, "-r") == 0 ||
               std::strcmp(option, "--bits") == 0) {
      const char* value = TakeOptionValue(&words);
      if (value == nullptr) return MztapeUsageError("encode: a value must follow ", option);
      uint32_t number = 0;
      if (option[1] == 'o') {
        options.output = value;
      } else if (option[1] == 'r') {
        if (!ParseNumber(value, kLowestRate, kHighestRate, &number)) {
          return MztapeUsageError("encode: -r takes a sample rate from 8000 to 192000 Hz, not ", value);
        }
        options.sampleRate = number;
      } else {
        if (!ParseNumber(value, 8, 16, &number) || (number != 8 && number != 16)) {
          return MztapeUsageError("encode: --bits takes 8 or 16, not ", value);
        }
        options.bits = static_cast<int>(number);
      }
    } else {
      return MztapeUsageError("encode: unknown option ", option);
    }
  }
  // The turbo form records its loader in a form of its own, each block once.
  if (options.turbo != 0 && options.form == &kFastForm) {
    return MztapeUsageError("encode: --fast and --turbo cannot be combined", "");
  }
  int i = words.at;
  if (i == argc) return MztapeUsageError("encode: no file given", "");
  options.files = argv + i;
  options.fileCount = argc - i;
  return EncodeFiles(&options);
}


