// mztape: the command line, decode's report and output files, encode's reading of MZF files.
#include "cassette/mztape.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cassette/audio.h"
#include "cassette/decoder.h"
#include "cassette/encoder.h"
#include "cassette/tape_lines.h"
#include "cassette/tape_report.h"
#include "cli/helpversion.h"
#include "formats/bytes.h"
#include "formats/mzf.h"
#include "formats/mzt.h"
#include "formats/names.h"
#include "hostio/files.h"
#include "hostio/infile.h"
#include "hostio/names.h"
#include "hostio/outfile.h"

namespace {

enum ExitStatus {
  kExitSound = 0,
  kExitFailure = 1,  // usage, an unreadable input, an output that cannot be written
  kExitDamaged = 2,
  kExitNoFile = 3
};

constexpr const char kUsage[] =
    "usage: mztape decode [-k] [--report REPORT.html] RECORDING...\n"
    "       mztape scan [--report REPORT.html] RECORDING...\n"
    "       mztape encode [-o OUT.wav] [-r RATE] [--bits 8|16] [--fast] [--invert] FILE...\n";

constexpr const char kHelp[] =
    "Reads Sharp MZ-700 cassette recordings (WAV, FLAC and every file libsndfile reads) into MZF\n"
    "files, and records MZF files as a WAV file that the machine loads.\n"
    "\n"
    "  decode         writes every sound file found as NAME.mzf into the current directory\n"
    "    -k           also writes a file that is not sound as NAME.damaged.mzf\n"
    "    --report REPORT.html\n"
    "                 also writes a picture of the recordings: where each block lies, how it\n"
    "                 was read, the level, the speed, the pulse lengths and close-ups of faults\n"
    "  scan           writes only that picture, BASE.html per recording unless --report is given\n"
    "  encode         records the MZF files (or MZT tapes) in order onto one WAV file, OUT.wav\n"
    "                 or the first FILE's name with .wav, in the current directory\n"
    "    -o OUT.wav   the recording's name\n"
    "    -r RATE      sample rate from 8000 to 192000 Hz (44100)\n"
    "    --bits 8|16  bits per sample (16)\n"
    "    --fast       each block once, not twice as the machine records\n"
    "    --invert     every pulse low first\n";

constexpr uint32_t kLowestRate = 8000;
constexpr uint32_t kHighestRate = 192000;
constexpr uint32_t kDefaultRate = 44100;

constexpr ProgramInfo kProgram = {"mztape", nullptr, nullptr, kUsage, kHelp};

int UsageError(const char* message, const char* detail) {
  return UsageError(kProgram, message, detail);
}

// ---------------------------------------------------------------------------------------------
// decode

// The output names of one run. Open addressing over a fixed table: every name written in the
// run (and every name passed over because it is an input) is kept, with the next number to try
// for a further file of that name.
constexpr uint32_t kNameSlots = 1u << 14;
constexpr uint32_t kNamesAllowed = kNameSlots / 4 * 3;

struct NameSlot {
  bool used;
  uint32_t nextNumber;
  char name[kOutputNameSize];
};

uint32_t HashName(const char* name) {
  uint32_t hash = 2166136261u;
  for (const char* c = name; *c != '\0'; ++c) {
    hash ^= static_cast<unsigned char>(*c);
    hash *= 16777619u;
  }
  return hash;
}

constexpr int kPendingLines = 256;
constexpr size_t kReadFrames = 4096;

struct DecodeRun {
  bool keepDamaged;
  bool scan;                 // no MZF file written, a report of every recording
  const char* reportName;    // the one report of the run, or null
  ReportOutput reportOutput;
  bool reportOpen;
  TapeReport* report;        // of the recording being read; null without a report
  char** inputs;
  int inputCount;
  bool failed;  // an output could not be written, or a recording not read
  uint32_t namesUsed;
  NameSlot names[kNameSlots];

  // The recording being read.
  const char* recording;
  AudioInput input;
  TapeDecoder* decoder;
  uint64_t framesRead;
  bool finished;
  bool headLinePrinted;
  int pendingCount;
  int recordingIndex;
  int sound;
  int damaged;
  TapeFileLine pending[kPendingLines];
  float frames[kReadFrames * kTapeMaxChannels];
};

DecodeRun gDecode;

// The slot that holds `name`, or the empty slot where it would go.
NameSlot* FindName(DecodeRun* run, const char* name) {
  uint32_t index = HashName(name) & (kNameSlots - 1);
  while (run->names[index].used && std::strcmp(run->names[index].name, name) != 0) {
    index = (index + 1) & (kNameSlots - 1);
  }
  return &run->names[index];
}

void ClaimName(DecodeRun* run, NameSlot* slot, const char* name) {
  slot->used = true;
  slot->nextNumber = 2;
  (void)std::snprintf(slot->name, sizeof slot->name, "%s", name);
  ++run->namesUsed;
}

// The output name for a file of base name `base`: base + suffix, or base-2 + suffix and so on
// when the run has written that name already or it is one of the run's inputs. On Windows the
// names are kept as the host holds them, so that two names that only the host makes one are
// numbered too. False when the run has used up its table of names.
bool ChooseOutputName(DecodeRun* run, const char* base, const char* suffix, char* name) {
  if (run->namesUsed + 2 > kNamesAllowed) return false;
  (void)std::snprintf(name, kOutputNameSize - 1, "%s%s", base, suffix);
  MakeHostFileName(name);
  NameSlot* first = FindName(run, name);
  if (!first->used) {
    ClaimName(run, first, name);
    if (!IsOneOfFiles(name, run->inputs, run->inputCount)) return true;
  }
  for (uint32_t number = first->nextNumber;; ++number) {
    if (run->namesUsed + 1 > kNamesAllowed) return false;
    (void)std::snprintf(name, kOutputNameSize - 1, "%s-%u%s", base, number, suffix);
    MakeHostFileName(name);
    NameSlot* slot = FindName(run, name);
    if (slot->used) continue;
    ClaimName(run, slot, name);
    if (IsOneOfFiles(name, run->inputs, run->inputCount)) continue;
    first->nextNumber = number + 1;
    return true;
  }
}

// Writes the header as recorded, then the body, under the file's output name.
void WriteTapeFile(DecodeRun* run, TapeFileLine* line, const TapeFileRead* file, const char* suffix) {
  EntryName name;
  TakeEntryName(file->header + 1, &name);
  char base[kShownNameSize];
  MakeBaseName(&name, base);
  char output[kOutputNameSize];
  if (!ChooseOutputName(run, base, suffix, output)) {
    (void)std::fprintf(stderr, "mztape: too many output files in one run; '%s%s' not written\n", base,
                 suffix);
    run->failed = true;
    return;
  }
  // Replacing a file of an earlier session: its new bytes are on the disk before the rename.
  bool replacing = FileExists(output);
  OutputFile out;
  bool written = OpenOutput(&out, output);
  if (written) {
    WriteOutput(&out, file->header, kTapeHeaderSize);
    WriteOutput(&out, file->body, file->bodyLength);
    written = CommitOutput(&out, replacing);
  }
  if (!written) {
    (void)std::fprintf(stderr, "mztape: cannot write '%s'\n", output);
    run->failed = true;
    return;
  }
  (void)std::snprintf(line->output, sizeof line->output, "%s", output);
}

void PrintRecordingLine(DecodeRun* run) {
  TapeSignal signal;
  GetTapeSignal(run->decoder, &signal);
  static char line[kPathCapacity + 256];
  FormatRecordingLine(run->recording, &run->input, run->finished ? run->framesRead : run->input.frames,
                      &signal, line, sizeof line);
  (void)std::fputs(line, stdout);
}

void PrintFileLine(const DecodeRun* run, const TapeFileLine* line) {
  char text[kOutputNameSize + 160];
  FormatFileLine(line, run->input.sampleRate, text, sizeof text);
  (void)std::fputs(text, stdout);
}

// Prints the recording's line (once) and the files' lines kept so far. The recording's line
// waits for the end, so that it tells what the decoder found of the whole signal; a recording
// of very many files has it printed when the kept lines run out.
void PrintPending(DecodeRun* run) {
  if (!run->headLinePrinted) PrintRecordingLine(run);
  run->headLinePrinted = true;
  for (int i = 0; i < run->pendingCount; ++i) PrintFileLine(run, &run->pending[i]);
  run->pendingCount = 0;
}

void TakeTapeFile(void* context, const TapeFileRead* file) {
  DecodeRun* run = static_cast<DecodeRun*>(context);
  if (run->pendingCount == kPendingLines) PrintPending(run);
  TapeFileLine* line = &run->pending[run->pendingCount++];
  TakeFileLine(file, line);

  bool sound = file->sound && file->bodyLength == line->size;
  if (sound) {
    ++run->sound;
    if (!run->scan) WriteTapeFile(run, line, file, ".mzf");
  } else {
    ++run->damaged;
    if (run->keepDamaged) WriteTapeFile(run, line, file, ".damaged.mzf");
  }
  if (run->report != nullptr) AddReportFile(run->report, line, sound);
}

// The report's file: the run's one (opened with the first recording), or with scan and no
// --report, BASE.html of each recording. False when it cannot be opened.
bool OpenRecordingReport(DecodeRun* run, const char* recording, char* name) {
  if (run->reportName != nullptr) {
    if (run->reportOpen) return true;
    if (IsOneOfFiles(run->reportName, run->inputs, run->inputCount)) {
      (void)std::fprintf(stderr, "mztape: %s is an input file, not replaced\n", run->reportName);
      return false;
    }
    if (!OpenReportOutput(&run->reportOutput, run->reportName)) {
      (void)std::fprintf(stderr, "mztape: cannot write '%s'\n", run->reportName);
      return false;
    }
    run->reportOpen = true;
    return true;
  }
  const char* slash = std::strrchr(recording, '/');
  const char* base = slash == nullptr ? recording : slash + 1;
  const char* dot = std::strrchr(base, '.');
  size_t keep = dot == nullptr || dot == base ? std::strlen(base) : static_cast<size_t>(dot - base);
  char stem[kShownNameSize];
  (void)std::snprintf(stem, sizeof stem, "%.*s", static_cast<int>(keep), base);
  if (stem[0] == '\0') (void)std::snprintf(stem, sizeof stem, "report");
  if (!ChooseOutputName(run, stem, ".html", name) || !OpenReportOutput(&run->reportOutput, name)) {
    (void)std::fprintf(stderr, "mztape: cannot write '%s.html'\n", stem);
    return false;
  }
  run->reportOpen = true;
  return true;
}

// The recording's report into the report file; with scan and no --report, that file is done.
void WriteRecordingReport(DecodeRun* run, bool readFailed, const char* name) {
  TapeSignal signal;
  GetTapeSignal(run->decoder, &signal);
  static char line[kPathCapacity + 256];
  FormatRecordingLine(run->recording, &run->input, run->framesRead, &signal, line, sizeof line);
  FinishTapeReport(run->report, run->decoder, line, readFailed);
  WriteTapeReport(&run->reportOutput, run->report);
  if (run->reportName != nullptr) return;
  run->reportOpen = false;
  if (!CommitReportOutput(&run->reportOutput)) {
    (void)std::fprintf(stderr, "mztape: cannot write '%s'\n", name);
    run->failed = true;
  }
}

// One recording: its line, a line per file found, the count. Returns the recording's status.
int DecodeRecording(DecodeRun* run, const char* recording) {
  run->recording = recording;
  int opened = OpenAudioInput(&run->input, recording);
  if (opened != kAudioOpened) {
    (void)std::fprintf(stderr, "mztape: %s: %s\n", recording, AudioOpenMessage(opened, &run->input));
    return kExitFailure;
  }
  run->decoder = CreateTapeDecoder(run->input.sampleRate, run->input.channels, TakeTapeFile, run);
  if (run->decoder == nullptr) {
    (void)std::fprintf(stderr, "mztape: %s: out of memory\n", recording);
    CloseAudioInput(&run->input);
    return kExitFailure;
  }
  char reportName[kOutputNameSize];
  reportName[0] = '\0';
  if (run->report != nullptr) {
    if (!OpenRecordingReport(run, recording, reportName)) {
      run->failed = true;
      DestroyTapeDecoder(run->decoder);
      run->decoder = nullptr;
      CloseAudioInput(&run->input);
      return kExitFailure;
    }
    StartTapeReport(run->report, ++run->recordingIndex, recording, run->input.sampleRate,
                    run->input.channels, run->decoder);
  }
  run->framesRead = 0;
  run->finished = false;
  run->headLinePrinted = false;
  run->pendingCount = 0;
  run->sound = 0;
  run->damaged = 0;

  for (;;) {
    size_t count = ReadAudioFrames(&run->input, run->frames, kReadFrames);
    if (count == 0) break;
    if (run->report != nullptr) ReportFrames(run->report, run->frames, count);
    FeedTapeDecoder(run->decoder, run->frames, count);
    if (run->report != nullptr) ReportFramesFed(run->report);
    run->framesRead += count;
  }
  bool readFailed = AudioReadFailed(&run->input);
  FinishTapeDecoder(run->decoder);
  run->finished = true;
  PrintPending(run);
  std::printf("files: %d sound, %d damaged\n", run->sound, run->damaged);
  if (run->report != nullptr) WriteRecordingReport(run, readFailed, reportName);
  DestroyTapeDecoder(run->decoder);
  run->decoder = nullptr;
  CloseAudioInput(&run->input);

  if (readFailed) {
    char at[24];
    FormatTime(run->framesRead, run->input.sampleRate, at, sizeof at);
    (void)std::fprintf(stderr, "mztape: %s: cannot be read beyond %s\n", recording, at);
    return kExitFailure;
  }
  if (run->damaged > 0) return kExitDamaged;
  if (run->sound == 0) return kExitNoFile;
  return kExitSound;
}

// The run's status from its recordings': a failure first, then damage, then an empty recording.
int WorseStatus(int a, int b) {
  static const int kRank[] = {0, 3, 2, 1};  // by status 0, 1, 2, 3
  return kRank[b] > kRank[a] ? b : a;
}

// decode and scan: `scan` writes no MZF file and always a report.
int Decode(int argc, char** argv, bool scan) {
  DecodeRun* run = &gDecode;
  std::memset(run, 0, sizeof *run);
  run->scan = scan;
  const char* command = scan ? "scan: " : "decode: ";
  int first = 0;
  for (; first < argc && argv[first][0] == '-' && argv[first][1] != '\0'; ++first) {
    if (std::strcmp(argv[first], "--") == 0) {
      ++first;
      break;
    }
    if (std::strcmp(argv[first], "--report") == 0) {
      if (first + 1 == argc) return UsageError(command, "a value must follow --report");
      run->reportName = argv[++first];
    } else if (!scan && std::strcmp(argv[first], "-k") == 0) {
      run->keepDamaged = true;
    } else {
      char message[32];
      (void)std::snprintf(message, sizeof message, "%sunknown option ", command);
      return UsageError(message, argv[first]);
    }
  }
  if (first == argc) return UsageError(command, "no recording given");
  run->inputs = argv + first;
  run->inputCount = argc - first;
  if (scan || run->reportName != nullptr) {
    run->report = new (std::nothrow) TapeReport;
    if (run->report == nullptr) {
      (void)std::fprintf(stderr, "mztape: out of memory\n");
      return kExitFailure;
    }
  }

  int status = kExitSound;
  for (int i = first; i < argc; ++i) {
    status = WorseStatus(status, DecodeRecording(run, argv[i]));
    if (run->failed) status = WorseStatus(status, kExitFailure);
  }
  if (run->reportOpen) {
    run->reportOpen = false;
    if (!CommitReportOutput(&run->reportOutput)) {
      (void)std::fprintf(stderr, "mztape: cannot write '%s'\n", run->reportName);
      status = WorseStatus(status, kExitFailure);
    }
  }
  delete run->report;
  run->report = nullptr;
  return status;
}

// ---------------------------------------------------------------------------------------------
// encode

struct EncodeOptions {
  const char* output;
  uint32_t sampleRate;
  int bits;
  bool fast;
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
  const TapeForm& form = options->fast ? kFastForm : kConventionalForm;
  bool ok = true;
  for (int i = 0; i < contents->fileCount && ok; ++i) {
    ok = ReadInput(file, run->header, kMzfHeaderSize) == static_cast<size_t>(kMzfHeaderSize);
    uint16_t size = Get16(run->header + kMzfSizeAt);
    ok = ok && ReadInput(file, run->body, size) == size;
    if (!ok) break;
    if (*filesDone > 0) EncodeSilence(&run->encoder, 1000000);
    uint64_t markUs = run->encoder.elapsedUs +
                      static_cast<uint64_t>(form.longGapPulses) * kShortPulseUs;
    char position[24];
    FormatTime((markUs * options->sampleRate + 500000) / 1000000, options->sampleRate, position,
               sizeof position);
    const CMTHeaderStr* header = reinterpret_cast<const CMTHeaderStr*>(run->header);
    EntryName entry;
    TakeEntryName(header->Name, &entry);
    char quoted[kQuotedNameSize];
    QuoteName(entry.shown, '"', quoted);
    char columns[96];
    FormatFileColumns(columns, sizeof columns, position, header->Attribute, quoted, size,
                      Get16(header->LoadAddress), Get16(header->ExecAddress));
    std::printf("%s  %s\n", columns, name);
    EncodeTapeFile(&run->encoder, run->header, run->body, size, form);
    ++*filesDone;
  }
  (void)std::fclose(file);
  return ok;
}

int EncodeFiles(const EncodeOptions* options) {
  EncodeRun* run = &gEncode;
  // Every FILE is checked before anything is written.
  for (int i = 0; i < options->fileCount; ++i) {
    FileContents scan;
    if (!ScanFile(options->files[i], &scan, true)) return kExitFailure;
  }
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
  std::printf("%s: %u Hz, %d-bit, 1 channel, %s; %s form, polarity %s\n", output,
              options->sampleRate, options->bits, length, options->fast ? "fast" : "conventional",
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

int Encode(int argc, char** argv) {
  EncodeOptions options = {nullptr, kDefaultRate, 16, false, false, nullptr, 0};
  int i = 0;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
    const char* option = argv[i];
    if (std::strcmp(option, "--") == 0) {
      ++i;
      break;
    }
    if (std::strcmp(option, "--fast") == 0) {
      options.fast = true;
    } else if (std::strcmp(option, "--invert") == 0) {
      options.invert = true;
    } else if (std::strcmp(option, "-o") == 0 || std::strcmp(option, "-r") == 0 ||
               std::strcmp(option, "--bits") == 0) {
      if (i + 1 == argc) return UsageError("encode: a value must follow ", option);
      const char* value = argv[++i];
      uint32_t number = 0;
      if (option[1] == 'o') {
        options.output = value;
      } else if (option[1] == 'r') {
        if (!ParseNumber(value, kLowestRate, kHighestRate, &number)) {
          return UsageError("encode: -r takes a sample rate from 8000 to 192000 Hz, not ", value);
        }
        options.sampleRate = number;
      } else {
        if (!ParseNumber(value, 8, 16, &number) || (number != 8 && number != 16)) {
          return UsageError("encode: --bits takes 8 or 16, not ", value);
        }
        options.bits = static_cast<int>(number);
      }
    } else {
      return UsageError("encode: unknown option ", option);
    }
  }
  if (i == argc) return UsageError("encode: no file given", "");
  options.files = argv + i;
  options.fileCount = argc - i;
  return EncodeFiles(&options);
}

}  // namespace

int MztapeMain(int argc, char** argv) {
  if (AnswerHelpOrVersion(argc, argv, kProgram)) return kExitSound;
  if (AnswerUsageRequest(argc, argv, kProgram)) return kExitSound;
  if (argc < 2) return UsageError(nullptr, "");
  const char* command = argv[1];
  if (std::strcmp(command, "decode") == 0) return Decode(argc - 2, argv + 2, false);
  if (std::strcmp(command, "scan") == 0) return Decode(argc - 2, argv + 2, true);
  if (std::strcmp(command, "encode") == 0) return Encode(argc - 2, argv + 2);
  return UsageError("unknown command ", command);
}
