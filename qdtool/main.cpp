// Drasil, the QD tool: formats a QD image "MZ700.qd", lists its directory, adds MZF files to it,
// one command per run. This file holds the commands: the image file, the MZF file and what the
// user is told. The whole image is held in QDArray and written back whole; how it is walked, what
// may be added and how a file is stored are the QD tool's image rules (formats/qd_tool.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cli/helpversion.h"
#include "formats/mzf.h"
#include "formats/names.h"
#include "formats/qd.h"
#include "formats/qd_tool.h"
#include "hostio/arguments.h"
#include "hostio/filelock.h"
#include "hostio/infile.h"
#include "hostio/outfile.h"

namespace {

const char kProgramName[] = "Drasil";
const char kVersion[] = "0.30";

// "format" writes the lower-case name and "dir" reads it first; "add" reads the upper-case name
// first. Either command falls back to the other name, so the two agree on a file system that
// tells case apart.
const char kImageName[] = "MZ700.qd";
const char kImageNameUpper[] = "MZ700.QD";

constexpr int kStatusOk = 0;
constexpr int kStatusUsage = 1;
constexpr int kStatusNoFileToAdd = 2;
constexpr int kStatusNoImage = 3;
constexpr int kStatusCannotWrite = 4;
constexpr int kStatusNoMzfFile = 5;
constexpr int kStatusDamaged = 6;

const char kUsage[] = "usage: drasil [format] [dir] [add filename]\n";

const char kHelp[] =
    "Keeps one Sharp MZ-700 Quick Disk image in the current directory, one command per run.\n"
    "\n"
    "  format         writes an empty image to MZ700.qd, replacing one that is there\n"
    "  dir            lists the files on MZ700.qd (or MZ700.QD)\n"
    "  add FILE.mzf   appends the MZF file to MZ700.QD (or MZ700.qd) and writes the image back\n"
    "\n"
    "Writes no other file. A refused or missing file, a damaged image, or one that cannot be\n"
    "written leaves the image as it was.\n";

// The tool's own type names, indexed by Attribute; codes above 11 show entry 0.
constexpr uint8_t kLastKnownType = 11;
const char QDFileTypes[kLastKnownType + 1][4] = {"???", "OBJ", "BTX", "BSD", "BRD", "RB ",
                                                 "???", "LIB", "???", "???", "SYS", "GR "};

uint8_t QDArray[kQdImageSize];

int ReportDamaged(const char* imageName) {
  std::printf("error: %s is damaged\n", imageName);
  return kStatusDamaged;
}

// Opens the image under its first name, or under the second when the first cannot be opened;
// `opened` gets the name that worked.
FILE* OpenImage(const char* first, const char* second, const char** opened) {
  *opened = first;
  FILE* image = OpenInputFile(first);
  if (image != nullptr) return image;
  *opened = second;
  return OpenInputFile(second);
}

// Reads at most the first 61455 bytes of the image under `first`, or `second` when the first
// cannot be opened, into QDArray; a shorter file leaves the rest zero. `opened` gets the name
// that worked. False, with the message, when neither can be opened.
bool LoadImage(const char* first, const char* second, const char** opened) {
  FILE* image = OpenImage(first, second, opened);
  if (image == nullptr) {
    std::printf("file %s not found\n", first);
    return false;
  }
  ReadInput(image, QDArray, kQdImageSize);
  (void)std::fclose(image);
  return true;
}

bool WriteImage(const char* imageName) {
  if (WriteWholeFile(imageName, QDArray, kQdImageSize, true)) return true;
  std::printf("error: cannot write %s\n", imageName);
  return false;
}

int QDFormat() {
  std::printf("Format\n");
  FormatQdToolImage(QDArray);
  FileLock lock = LockFile(kImageName, nullptr);  // an add under way finishes first
  bool written = WriteImage(kImageName);
  UnlockFile(lock);
  return written ? kStatusOk : kStatusCannotWrite;
}

// One directory line for a header block: the type, then the name as its bytes stand, up to its
// CR or the end of the image.
void PrintDirEntry(void* /*context*/, const QdBlock& block) {
  const uint8_t* header = QDArray + block.payload;
  uint8_t QDFileType = header[offsetof(QDHeaderStr, Attribute)];
  if (QDFileType > kLastKnownType) QDFileType = 0;
  std::printf(" %s  \"", QDFileTypes[QDFileType]);
  int length = QdToolNameLength(QDArray, block);
  (void)std::fwrite(QDArray + block.payload + offsetof(QDHeaderStr, Name), 1,
                    static_cast<size_t>(length), stdout);
  std::printf("\"\n");
}

int QDDir() {
  const char* imageName;
  if (!LoadImage(kImageName, kImageNameUpper, &imageName)) return kStatusNoImage;

  uint16_t mark = 0;
  uint8_t QDBlocks = 0;
  if (!ReadQdBlockCount(QDArray, &mark, &QDBlocks)) return ReportDamaged(imageName);
  std::printf("DIRECTORY OF QD:\n");
  if (!WalkQdToolDirectory(QDArray, mark, QDBlocks, PrintDirEntry, nullptr)) {
    return ReportDamaged(imageName);
  }
  std::printf("Ready\n");
  return kStatusOk;
}

// Prints why the file cannot go in at `append`, or returns false when it can.
bool RefuseFile(const char* MZFileName, long fileLength, uint16_t append) {
  switch (CheckQdAdd(QDArray, append, fileLength)) {
    case QdAddRefusal::kNone:
      return false;
    case QdAddRefusal::kNotMzf:
      std::printf("file %s is not a MZF file\n", MZFileName);
      break;
    case QdAddRefusal::kTooBig:
      std::printf("file %s is to big, only %u bytes free\n", MZFileName, QdFreeBytes(append));
      break;
    case QdAddRefusal::kDirectoryFull:
      std::printf("file %s not added, directory full\n", MZFileName);
      break;
  }
  return true;
}

// Stores the MZF file at `append`; the space rule has made sure that it fits. The data length is
// the file's length behind its header, whatever the header's Size says.
void StoreFile(FILE* mzf, uint16_t append, uint16_t MZFFileSize) {
  CMTHeaderStr CMTHeader;
  std::memset(&CMTHeader, 0, sizeof CMTHeader);
  ReadInput(mzf, &CMTHeader, sizeof CMTHeader);
  uint16_t length = static_cast<uint16_t>(MZFFileSize - kMzfHeaderSize);
  uint8_t* data = AddQdToolFile(QDArray, append, &CMTHeader, length);
  ReadInput(mzf, data, length);
}

// Reads the image, appends the file and writes the image back.
int AddToImage(const char* MZFileName) {
  const char* imageName;
  if (!LoadImage(kImageNameUpper, kImageName, &imageName)) return kStatusNoImage;

  uint16_t append = 0;
  if (!FindQdAppendPosition(QDArray, &append)) return ReportDamaged(imageName);

  FILE* mzf = OpenInputFile(MZFileName);
  if (mzf == nullptr) {
    std::printf("file %s not found\n", MZFileName);
    return kStatusNoMzfFile;
  }
  long fileLength = InputFileLength(mzf);
  // A refused file leaves the image file as it is.
  if (RefuseFile(MZFileName, fileLength, append)) {
    (void)std::fclose(mzf);
    return kStatusOk;
  }
  StoreFile(mzf, append, static_cast<uint16_t>(fileLength));
  (void)std::fclose(mzf);
  return WriteImage(imageName) ? kStatusOk : kStatusCannotWrite;
}

// Adds to one image run one after the other, so that none of them drops another's file.
int AddFileToQD(const char* MZFileName) {
  std::printf("try to add %s\n", MZFileName);
  FileLock lock = LockFile(kImageNameUpper, kImageName);
  int status = AddToImage(MZFileName);
  UnlockFile(lock);
  return status;
}

// One command per run.
int DrasilMain(int argc, char** argv) {
  const ProgramInfo program = {"drasil", "Drasil V", kVersion, kUsage, kHelp};
  if (AnswerHelpOrVersion(argc, argv, program)) return kStatusOk;
  std::printf("\n%s V %s\n\n", kProgramName, kVersion);
  if (argc < 2) {
    PrintUsage(program, stdout);
    std::printf("\n");
    return kStatusUsage;
  }
  const char* command = argv[1];
  if (std::strcmp(command, "format") == 0) return QDFormat();
  if (std::strcmp(command, "dir") == 0) return QDDir();
  if (std::strcmp(command, "add") == 0) {
    if (argc < 3) {
      std::printf("error: no file to add\n");
      return kStatusNoFileToAdd;
    }
    return AddFileToQD(argv[2]);
  }
  return kStatusOk;
}

}  // namespace

int main(int argc, char** argv) {
  TakeHostArguments(&argc, &argv);
  return DrasilMain(argc, argv);
}
