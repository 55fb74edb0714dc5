#include "packer/pandrel.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/helpversion.h"
#include "formats/bytes.h"
#include "formats/mzf.h"
#include "formats/names.h"
#include "formats/qd.h"
#include "formats/qd_pack.h"
#include "hostio/files.h"
#include "hostio/infile.h"
#include "hostio/outfile.h"

namespace {

const char kProgramName[] = "Pandrel";
const char kVersion[] = "1.2";
const char kImageName[] = "QDisk.mzq";

constexpr int kStatusOk = 0;
constexpr int kStatusNoMemory = 1;
constexpr int kStatusCannotWrite = 2;
constexpr int kStatusImageKept = 2;  // nothing packed, and an image of that name kept

// The image is built here; behind the standard image it may grow up to the buffer's end.
constexpr uint32_t kPackBufferSize = 0x20000;
// Past this the image no longer fits on a standard disk side, but it is written all the same.
constexpr uint32_t kStandardImageEnd = 0x10000;
// The most files an image takes: the run stops once this many are stored.
constexpr int kMostFiles = 33;

const char kUsage[] = "usage: pandrel [-v] FILE.mzf...\n";

const char kHelp[] =
    "Packs MZF files, in the order given, into a new Sharp MZ-700 Quick Disk image and prints\n"
    "where each file lies in it. At most 33 files are stored; a file that is missing, shorter\n"
    "than an MZF header or too big is reported and skipped.\n"
    "\n"
    "  -v   skipped when a file name follows; it has no other effect\n"
    "\n"
    "Writes the image QDisk.mzq into the current directory, replacing a file of that name; when\n"
    "no file was packed, an existing QDisk.mzq is left as it is (status 2).\n";

struct PackRun {
  uint8_t* PackBuffer;
  uint32_t PackPos;  // where the next file's header block goes
  int PackCount;     // files stored so far
};

// Stores one MZF file at PackPos and prints its directory line, or says why it is skipped.
void PackFile(PackRun* run, const char* fileName, FILE* file) {
  CMTHeaderStr mzf;
  uint16_t size = 0;
  bool fits = ReadInput(file, &mzf, sizeof mzf) == sizeof mzf;
  if (fits) {
    size = Get16(mzf.Size);
    // The blocks and the two closing bytes must stay inside the buffer.
    fits = run->PackPos + size + kQdFileOverhead + kQdPackTail <= kPackBufferSize;
  }
  if (!fits) {
    std::printf("ERROR: Wrong file size '%s' (Skip).\n", fileName);
    return;
  }
  if (run->PackPos + size > kStandardImageEnd) {
    std::printf("WARNING: The file exceeds the length of the standard image.\n");
  }

  uint32_t at = run->PackPos;
  QDHeaderStr header;
  BuildQdPackHeader(&header, &mzf);
  uint8_t* data = StoreQdFile(run->PackBuffer, at, &header, size);
  // A file that holds fewer bytes leaves the rest of the data area as the buffer had it.
  ReadInput(file, data, size);
  run->PackCount++;

  // The name as the directory shows it: up to its CR, in printable ASCII, in single quotes.
  char shown[kShownNameSize];
  ShowName(mzf.Name, NameLength(mzf.Name, kNameLength), shown);
  char quoted[kQuotedNameSize];
  QuoteName(shown, '\'', quoted);
  std::printf("%2d: %-19s   %06x   %04x  %04x  %04x\n", run->PackCount, quoted,
              static_cast<unsigned>(at), static_cast<unsigned>(size),
              static_cast<unsigned>(Get16(mzf.LoadAddress)),
              static_cast<unsigned>(Get16(mzf.ExecAddress)));
  run->PackPos = at + kQdFileOverhead + size;
}

void PackFiles(PackRun* run, int first, int argc, char** argv) {
  for (int arg = first; arg < argc; ++arg) {
    FILE* file = OpenInputFile(argv[arg]);
    if (file == nullptr) {
      std::printf("WARNING: File '%s' not found!\n", argv[arg]);
      continue;
    }
    PackFile(run, argv[arg], file);
    (void)std::fclose(file);
    if (run->PackCount >= kMostFiles) break;
  }
}

// An image is kept when no file went into the new one: an empty image never replaces it.
bool KeepsOldImage(const PackRun* run) { return run->PackCount == 0 && IsExistingFile(kImageName); }

}  // namespace

int PandrelMain(int argc, char** argv) {
  if (AnswerHelpOrVersion(argc, argv, {"pandrel", "Pandrel ver.", kVersion, kUsage, kHelp})) return 0;
  std::printf("\n%s ver. %s\n\n", kProgramName, kVersion);
  int first = argc >= 3 && std::strcmp(argv[1], "-v") == 0 ? 2 : 1;

  PackRun run;
  run.PackBuffer = static_cast<uint8_t*>(std::malloc(kPackBufferSize));
  if (run.PackBuffer == nullptr) {
    (void)std::fflush(stdout);  // the banner first, then the reason
    (void)std::fputs("pandrel: not enough memory\n", stderr);
    return kStatusNoMemory;
  }
  // Everything the empty image does not cover, offset 61454 included, reads 0xFF.
  std::memset(run.PackBuffer, 0xFF, kPackBufferSize);
  LayOutEmptyQdImage(run.PackBuffer);
  run.PackPos = kQdFirstFile;
  run.PackCount = 0;

  std::printf("Directory of MZQ:          Begin    Len Start  Exec\n");
  PackFiles(&run, first, argc, argv);
  std::printf("                     End: %06x\n", static_cast<unsigned>(run.PackPos));

  int status = kStatusOk;
  if (KeepsOldImage(&run)) {
    std::printf("ERROR: No file packed, '%s' not replaced!\n", kImageName);
    status = kStatusImageKept;
  } else if (WriteWholeFile(kImageName, run.PackBuffer, QdPackImageLength(run.PackPos), true)) {
    std::printf("\n");
  } else {
    std::printf("ERROR: Cannot write file '%s'!\n", kImageName);
    status = kStatusCannotWrite;
  }
  std::free(run.PackBuffer);
  return status;
}
