#include <cstdlib>
#include <cstring>

#include "cli/helpversion.h"
#include "extractor/velkor.h"
#include "hostio/infile.h"

namespace {

const char kUsage[] = "usage: velkor [-v | -V | -q | -Q | -t | -T] FILE...\n";

const char kHelp[] =
    "Lists Sharp MZ-700 QD images, MZT tapes and RAM-disk images and writes every file on them\n"
    "into the current directory; checks ROM-disk images.\n"
    "\n"
    "  (no switch)  each FILE is a RAM-disk image (08 to 0F at bytes 8 to 15) or else a ROM-disk\n"
    "               image, which is only checked\n"
    "  -v, -V       the same, with size, load and exec columns in RAM-disk listings\n"
    "  -q, -Q       each FILE is a QD image; -Q with the columns\n"
    "  -t, -T       each FILE is an MZT tape (MZF files back to back); -T with the columns\n"
    "Only the first of two or more arguments can be a switch; a lone argument is a file name.\n"
    "\n"
    "Writes, for every file listed, NAME.mzf (an MZF file), and for a BASIC program also NAME.btx\n"
    "(the raw program) and NAME.bas (its listing, lines ended by CR LF); files of those names\n"
    "are replaced, the run's own input files never.\n";

// The mode named by the first of several arguments; 0 when it is no switch.
int ParseSwitch(const char* arg) {
  // A switch's position gives its mode as i + 1: "-v" is 1, "-q" is 3, "-T" is 6.
  static const char* const kSwitches[] = {"-v", "-V", "-q", "-Q", "-t", "-T"};
  for (int i = 0; i < 6; ++i) {
    if (std::strcmp(arg, kSwitches[i]) == 0) return i + 1;
  }
  return kModePlain;
}

void ListImage(VelkorRun* run, FILE* file) {
  switch (run->mode) {
    case kModeQd:
    case kModeQdColumns:
      ListQdDirectory(run, file);
      break;
    case kModeMzt:
    case kModeMztColumns:
      ListMztDirectory(run, file);
      break;
    // Every other mode, the plain one included, goes to ListMemoryDisk, which tells a RAM disk
    // from a ROM disk by its header.
    default:
      ListMemoryDisk(run, file);
      break;
  }
}

}  // namespace

long ReadImageHead(VelkorRun* run, FILE* image, uint8_t* head, size_t headSize) {
  std::memset(head, 0, headSize);  // bytes a short file lacks read as 0
  ReadInput(image, head, headSize);
  long length = InputFileLength(image);
  // Only the first kWorkBufferSize bytes reach the work buffer, and callers get this clamped
  // length rather than the file's own; CheckRomDisk compares it with the size the image claims.
  if (length > static_cast<long>(kWorkBufferSize)) length = kWorkBufferSize;
  ReadInput(image, run->work, static_cast<size_t>(length));
  return length;
}

int VelkorMain(int argc, char** argv) {
  // The braces fill ProgramInfo in field order: command, bannerName, bannerVersion, usage, help. A
  // lone --help or --version ends before the banner.
  if (AnswerHelpOrVersion(argc, argv, {"velkor", "Velkor ver.", kVelkorVersion, kUsage, kHelp})) return 0;
  std::printf("\nVelkor ver. %s\n\n", kVelkorVersion);

  VelkorRun state;
  VelkorRun* run = &state;
  // entryNumber starts at zero here and is never reset between files, so kEntryCapacity is shared
  // by every file of the run.
  std::memset(run, 0, sizeof *run);
  // The output name table is set up once, so the -2, -3 numbering of clashing host names spans all
  // files of the run.
  StartOutputNames(&run->outputNames, run->outputNameSlots, kOutputNameSlots, run->outputNameText,
                   sizeof run->outputNameText);
  int first = 1;
  // A single argument is always a file name.
  if (argc > 2) {
    run->mode = ParseSwitch(argv[1]);
    // "velkor -q a.qd" gives mode 3 and first 2; if the first word is no switch, it is a file too
    // and first stays 1.
    if (run->mode != kModePlain) first = 2;
  }
  // IsRunInput checks output names against these words, so no output replaces a file named on the
  // command line.
  run->inputs = argv + first;
  run->inputCount = argc > first ? argc - first : 0;

  run->work = static_cast<uint8_t*>(std::malloc(kWorkBufferSize));
  if (run->work == nullptr) {
    (void)std::fflush(stdout);  // the banner first, then the reason
    (void)std::fputs("velkor: not enough memory\n", stderr);
    return 1;
  }
  // Filled once per run: bytes past the end of a short image hold 0xFF only until an earlier file
  // of the run has written over them.
  std::memset(run->work, 0xFF, kWorkBufferSize);

  for (int i = first; i < argc; ++i) {
    FILE* file = OpenInputFile(argv[i]);
    if (file == nullptr) {
      // A missing file is reported on standard output and skipped; the run goes on with the next
      // file.
      std::printf("ERROR: File '%s' not found!\n", argv[i]);
      continue;
    }
    std::printf("File: %s\n", argv[i]);
    ListImage(run, file);
    (void)std::fclose(file);
    std::printf("\n");
  }

  std::free(run->work);
  run->work = nullptr;
  // The status is 0 after the loop even when files were missing or could not be written.
  return 0;
}
