// mztape decode and scan: each recording through a decode session, its lines printed, every
// sound file written as an MZF file (decode), and the report (decode --report, scan).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "cassette/audio.h"
#include "cassette/mztape_commands.h"
#include "cassette/tape_lines.h"
#include "cassette/tape_report.h"
#include "cassette/tape_session.h"
#include "cli/options.h"
#include "formats/names.h"
#include "hostio/files.h"
#include "hostio/infile.h"
#include "hostio/names.h"
#include "hostio/outfile.h"
#include "hostio/outnames.h"

namespace {

// The output names of one run: every name written (and every name passed over because it is an
// input), MZF files and reports alike.
constexpr uint32_t kNameSlots = 1u << 14;
constexpr uint32_t kNameText = 1u << 19;

constexpr int kPendingLines = 256;
constexpr size_t kReadFrames = 4096;

struct DecodeRun {
  bool keepDamaged;
  bool keepLoader;           // a turbo tape's loader written too
  bool scan;                 // no MZF file written, a report of every recording
  const char* reportName;    // the one report of the run, or null
  ReportOutput reportOutput;
  bool reportOpen;
  TapeReport* report;        // of the recording being read; null without a report
  char** inputs;
  int inputCount;
  bool failed;  // an output could not be written, or a recording not read
  OutputNames names;
  OutputNameSlot nameSlots[kNameSlots];
  char nameText[kNameText];

  // The recording being read.
  const char* recording;
  AudioInput input;
  TapeSession session;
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

// The output name for a file made as `base` + `suffix`: numbered when the run has written that
// name already or it is one of the run's inputs.
bool ChooseName(DecodeRun* run, const char* base, const char* suffix, char* name, size_t capacity) {
  return ChooseOutputName(&run->names, kNumberEveryRepeat, base, suffix, run->inputs,
                          run->inputCount, name, capacity);
}

// Writes `header` as recorded, then `length` bytes of `body`, under the output name of the
// header's file name and `suffix`; the name written goes to `written`.
void WriteTapeFile(DecodeRun* run, const uint8_t* header, const uint8_t* body, uint32_t length,
                   const char* suffix, char* written, size_t capacity) {
  EntryName name;
  TakeEntryName(header + 1, &name);
  char base[kShownNameSize];
  MakeBaseName(&name, base);
  char output[kOutputNameSize];
  if (!ChooseName(run, base, suffix, output, sizeof output)) {
    (void)std::fprintf(stderr, "mztape: too many output files in one run; '%s%s' not written\n", base,
                 suffix);
    run->failed = true;
    return;
  }
  // Replacing a file of an earlier session: its new bytes are on the disk before the rename.
  bool replacing = FileExists(output);
  OutputFile out;
  bool opened = OpenOutput(&out, output);
  if (opened) {
    WriteOutput(&out, header, kTapeHeaderSize);
    WriteOutput(&out, body, length);
  }
  if (!opened || !CommitOutput(&out, replacing)) {
    (void)std::fprintf(stderr, "mztape: cannot write '%s'\n", output);
    run->failed = true;
    return;
  }
  (void)std::snprintf(written, capacity, "%s", output);
}

// The recording's line as decode prints it, with what the decoder found of the signal.
void FormatRunRecordingLine(const DecodeRun* run, uint64_t frames, char* line, size_t capacity) {
  TapeSignal signal;
  GetSessionSignal(&run->session, &signal);
  FormatRecordingLine(run->recording, &run->input, frames, &signal, line, capacity);
}

void PrintRecordingLine(DecodeRun* run) {
  static char line[kPathCapacity + 256];
  FormatRunRecordingLine(run, run->finished ? run->session.frames : run->input.frames, line,
                         sizeof line);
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

// A file the session found: written when sound (unless scanning) and, with -k, when damaged;
// its line kept to be printed.
void TakeTapeFile(void* context, const TapeFileRead* file, TapeFileLine* line) {
  DecodeRun* run = static_cast<DecodeRun*>(context);
  if (run->pendingCount == kPendingLines) PrintPending(run);
  if (line->sound) {
    ++run->sound;
    if (!run->scan) {
      WriteTapeFile(run, file->header, file->body, file->bodyLength, ".mzf", line->output,
                    sizeof line->output);
    }
  } else {
    ++run->damaged;
    if (run->keepDamaged) {
      WriteTapeFile(run, file->header, file->body, file->bodyLength, ".damaged.mzf", line->output,
                    sizeof line->output);
    }
  }
  // A turbo tape's loader, read sound, only when asked for.
  if (file->form != kFilePlain && run->keepLoader && !run->scan) {
    WriteTapeFile(run, file->loaderHeader, file->loaderBody, file->loaderLength, ".loader.mzf",
                  line->loaderOutput, sizeof line->loaderOutput);
  }
  run->pending[run->pendingCount++] = *line;
}

// The report's file: the run's one (opened with the first recording), or with scan and no
// --report, STEM.html of each recording, STEM its whole name without folders and extension.
// `name` gets the name; false when it cannot be opened.
bool OpenRecordingReport(DecodeRun* run, const char* recording, char* name, size_t capacity) {
  if (run->reportName != nullptr) {
    (void)std::snprintf(name, capacity, "%s", run->reportName);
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
  PathStem path = PathStemOf(recording);
  static char stem[kPathCapacity];
  (void)std::snprintf(stem, sizeof stem, "%.*s", static_cast<int>(path.length), path.begin);
  if (stem[0] == '\0') (void)std::snprintf(stem, sizeof stem, "report");
  if (!ChooseName(run, stem, ".html", name, capacity)) {
    (void)std::fprintf(stderr, "mztape: cannot write '%s.html'\n", stem);
    return false;
  }
  if (!OpenReportOutput(&run->reportOutput, name)) {
    (void)std::fprintf(stderr, "mztape: cannot write '%s'\n", name);
    return false;
  }
  run->reportOpen = true;
  return true;
}

// Commits the report file and says where it went.
void CommitReport(DecodeRun* run, const char* name) {
  run->reportOpen = false;
  if (!CommitReportOutput(&run->reportOutput)) {
    (void)std::fprintf(stderr, "mztape: cannot write '%s'\n", name);
    run->failed = true;
    return;
  }
  std::printf("report: %s\n", name);
}

// The recording's report into the report file; with scan and no --report, that file is done.
void WriteRecordingReport(DecodeRun* run, const char* name) {
  WriteTapeReport(&run->reportOutput, run->report);
  if (run->reportName == nullptr) CommitReport(run, name);
}

// One recording: its line, a line per file found, the count. Returns the recording's status.
int DecodeRecording(DecodeRun* run, const char* recording) {
  run->recording = recording;
  int opened = OpenAudioInput(&run->input, recording);
  if (opened != kAudioOpened) {
    (void)std::fprintf(stderr, "mztape: %s: %s\n", recording, AudioOpenMessage(opened, &run->input));
    return kExitFailure;
  }
  if (!StartTapeSession(&run->session, run->input.sampleRate, run->input.channels, TakeTapeFile,
                        run, run->report, run->recordingIndex + 1, recording)) {
    (void)std::fprintf(stderr, "mztape: %s: out of memory\n", recording);
    CloseAudioInput(&run->input);
    return kExitFailure;
  }
  static char reportName[kPathCapacity];
  reportName[0] = '\0';
  if (run->report != nullptr) {
    if (!OpenRecordingReport(run, recording, reportName, sizeof reportName)) {
      run->failed = true;
      CloseTapeSession(&run->session, "", false);
      CloseAudioInput(&run->input);
      return kExitFailure;
    }
    ++run->recordingIndex;
  }
  run->finished = false;
  run->headLinePrinted = false;
  run->pendingCount = 0;
  run->sound = 0;
  run->damaged = 0;

  for (;;) {
    size_t count = ReadAudioFrames(&run->input, run->frames, kReadFrames);
    if (count == 0) break;
    FeedTapeSession(&run->session, run->frames, count);
  }
  bool readFailed = AudioReadFailed(&run->input);
  EndTapeSession(&run->session);
  run->finished = true;
  PrintPending(run);
  std::printf("files: %d sound, %d damaged\n", run->sound, run->damaged);
  static char line[kPathCapacity + 256];
  FormatRunRecordingLine(run, run->session.frames, line, sizeof line);
  uint64_t framesRead = run->session.frames;
  CloseTapeSession(&run->session, line, readFailed);
  if (run->report != nullptr) WriteRecordingReport(run, reportName);
  CloseAudioInput(&run->input);

  if (readFailed) {
    char at[24];
    FormatTime(framesRead, run->input.sampleRate, at, sizeof at);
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

}  // namespace

int DecodeCommand(int argc, char** argv, bool scan) {
  DecodeRun* run = &gDecode;
  std::memset(run, 0, sizeof *run);
  StartOutputNames(&run->names, run->nameSlots, kNameSlots, run->nameText, kNameText);
  run->scan = scan;
  const char* command = scan ? "scan: " : "decode: ";
  OptionWords words = {argc, argv, 0};
  for (const char* option = TakeOption(&words); option != nullptr; option = TakeOption(&words)) {
    if (std::strcmp(option, "--report") == 0) {
      run->reportName = TakeOptionValue(&words);
      if (run->reportName == nullptr) return MztapeUsageError(command, "a value must follow --report");
    } else if (!scan && std::strcmp(option, "-k") == 0) {
      run->keepDamaged = true;
    } else if (!scan && std::strcmp(option, "--loader") == 0) {
      run->keepLoader = true;
    } else {
      char message[32];
      (void)std::snprintf(message, sizeof message, "%sunknown option ", command);
      return MztapeUsageError(message, option);
    }
  }
  int first = words.at;
  if (first == argc) return MztapeUsageError(command, "no recording given");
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
    CommitReport(run, run->reportName);
    if (run->failed) status = WorseStatus(status, kExitFailure);
  }
  delete run->report;
  run->report = nullptr;
  return status;
}
