// mztape's command line: its usage and help, and which command runs. The commands are
// tape_decode.cpp (decode and scan) and tape_encode.cpp (encode).
#include "cassette/mztape.h"

#include <cstring>

#include "cassette/mztape_commands.h"
#include "cli/helpversion.h"

namespace {

// Shown with every usage error and usage request through kProgram; the encode form runs over two
// lines, its second indented to stand under the first's options.
constexpr const char kUsage[] =
    "usage: mztape decode [-k] [--loader] [--report REPORT.html] RECORDING...\n"
    "       mztape scan [--report REPORT.html] RECORDING...\n"
    "       mztape encode [-o OUT.wav] [-r RATE] [--bits 8|16] [--fast | --turbo 2|3]\n"
    "                     [--invert] FILE...\n";

// The --help text: each command, then its options indented beneath it, with each default in
// parentheses.
constexpr const char kHelp[] =
    "Reads Sharp MZ-700 cassette recordings (WAV, FLAC and every file libsndfile reads) into MZF\n"
    "files, and records MZF files as a WAV file that the machine loads.\n"
    "\n"
    "  decode         writes every sound file found as NAME.mzf into the current directory\n"
    "    -k           also writes a file that is not sound as NAME.damaged.mzf\n"
    "    --loader     also writes a turbo tape's loader as NAME.loader.mzf\n"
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
    "    --turbo 2|3  machine-code programs only: each as a loader of ours, which the\n"
    "                 monitor loads and starts, then the program at 2 or 3 times the speed\n"
    "    --invert     every pulse low first\n";

// The name, usage and help that the help, version and usage answers and every usage error share.
constexpr ProgramInfo kProgram = {"mztape", nullptr, nullptr, kUsage, kHelp};

}  // namespace

int MztapeUsageError(const char* message, const char* detail) {
  return UsageError(kProgram, message, detail);
}

int MztapeMain(int argc, char** argv) {
  // Help and version requests, then usage requests, are answered before any command is looked at,
  // and end with kExitSound.
  if (AnswerHelpOrVersion(argc, argv, kProgram)) return kExitSound;
  if (AnswerUsageRequest(argc, argv, kProgram)) return kExitSound;
  // No command given: a usage error without a message.
  if (argc < 2) return MztapeUsageError(nullptr, "");
  const char* command = argv[1];
  // Each command gets only the arguments after its name; decode and scan share DecodeCommand, told
  // apart by its last argument.
  if (std::strcmp(command, "decode") == 0) return DecodeCommand(argc - 2, argv + 2, false);
  if (std::strcmp(command, "scan") == 0) return DecodeCommand(argc - 2, argv + 2, true);
  if (std::strcmp(command, "encode") == 0) return EncodeCommand(argc - 2, argv + 2);
  // Any other first argument is named in the usage error as its detail.
  return MztapeUsageError("unknown command ", command);
}
