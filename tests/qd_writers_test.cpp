// The two QD writers' own rules as functions: the QD tool's image, walked by its sync pairs and
// added to in place, and the packer's headers and image length; checked against images built by
// hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "formats/qd.h"
#include "formats/qd_pack.h"
#include "formats/qd_tool.h"
#include "tests/support/expect.h"
#include "tests/support/media.h"

namespace {

// An image held as the QD tool holds it: the first 61455 bytes of `bytes`, zero behind a shorter
// one.
struct HeldImage {
  // Zero-initialised, so HeldImage("") is an all-zero image that the seek cases mark by hand, and
  // a shorter image leaves its tail zero.
  uint8_t bytes[kQdImageSize] = {};
  explicit HeldImage(const std::string& image) {
    // The min keeps a longer string from writing past the array; only its first kQdImageSize bytes
    // are taken.
    std::memcpy(bytes, image.data(), std::min(image.size(), sizeof bytes));
  }
  // Always the whole array, so a comparison also covers the zero tail behind a shorter image.
  std::string Text() const { return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes); }
};

// Copies the first sizeof(CMTHeaderStr) bytes of the string into the record; the string must be at
// least that long.
CMTHeaderStr MzfHeaderRecord(const std::string& mzf) {
  CMTHeaderStr header;
  std::memcpy(&header, mzf.data(), sizeof header);
  return header;
}

// The header record's raw bytes, for a byte-by-byte comparison with StoredHeader.
std::string HeaderText(const QDHeaderStr& header) {
  return std::string(reinterpret_cast<const char*>(&header), sizeof header);
}

// The 64 header bytes of a file as the hand-built blocks hold them.
std::string StoredHeader(const QdFile& file) { return QdFileBlocks(file).substr(7, 64); }

// Type-1 files named E0, E1 and so on, with no data; each takes 84 bytes in an image (74 for the
// header block, 10 for the empty data block), and QdImage counts 2 blocks per file.
std::vector<QdFile> EmptyFiles(int count) {
  std::vector<QdFile> files;
  for (int i = 0; i < count; ++i) {
    std::string name = "E";  // appended, not "E" + ...: mingw's g++ 12 warns falsely on that
    name += std::to_string(i);
    files.push_back(DrasilStored(1, name, ""));
  }
  return files;
}

}  // namespace

// The 0x77 fill shows up as a difference wherever the formatter leaves a byte unwritten, the last
// one included.
TEST(QdToolImage, FormatGivesTheEmptyImageWithItsLastByteZero) {
  HeldImage image(Repeat(0x77, kQdImageSize));
  FormatQdToolImage(image.bytes);
  EXPECT_EQ(FirstDifference(image.Text(), EmptyQdImage()), "");
}

// SeekSync returns the offset just behind the first two adjacent kQdSync bytes at or after `from`,
// or kNoSync; a pair ending on the last byte yields kQdImageSize, one past the array.
TEST(QdToolImage, SeekSyncStopsBehindTheFirstPairAndNeverLeavesTheImage) {
  struct Case {
    const char* what;
    std::vector<int> at;  // offsets that hold 0x16 in a zero image
    uint16_t from;
    uint16_t found;
  };
  const Case cases[] = {
      {"a pair", {100, 101}, 0, 102},
      {"a lone byte, then a pair behind the next", {100, 102, 103}, 0, 104},
      {"three in a row: the first two", {100, 101, 102}, 0, 102},
      {"the search starts on the pair's second byte", {100, 101, 200, 201}, 101, 202},
      {"no pair", {100, 200}, 0, kNoSync},
      {"a pair in the last two bytes", {kQdLastByte - 1, kQdLastByte}, 0, kQdImageSize},
      {"one byte at the very end", {kQdLastByte}, 0, kNoSync},
      {"a start past the end", {}, 65535, kNoSync},
  };
  for (const Case& c : cases) {
    HeldImage image("");
    for (int at : c.at) image.bytes[at] = kQdSync;
    EXPECT_EQ(SeekSync(image.bytes, c.from), c.found) << c.what;
  }
  HeldImage formatted(EmptyQdImage());
  // In the formatted image the pairs sit at offsets 1–2 and 9–10, so the finds are 3 and 11.
  EXPECT_EQ(SeekSync(formatted.bytes, 0), 3);
  EXPECT_EQ(SeekSync(formatted.bytes, 4), 11);
  EXPECT_EQ(SeekSync(formatted.bytes, 12), kNoSync);  // the fill holds no sync byte
}

// The append position lies behind as many blocks as the count byte at offset 4 names, starting
// from 8. Each file takes a 74-byte header block plus 10 bytes and its data, so two files of 300
// and 3 bytes end at 8 + 384 + 87 = 479.
TEST(QdToolImage, FindsTheAppendPositionBehindTheBlocksTheHeadCounts) {
  const std::string second = "xyz";
  struct Case {
    const char* what;
    std::string image;
    bool found;
    uint16_t append;
  };
  std::string twoFiles = QdImage({DrasilStored(1, "A", Counting(300)), DrasilStored(2, "B", second)});
  // A block whose length word carries the position past 65535 would wrap into the image's start.
  std::string wrapping = QdImage({DrasilStored(1, "A", "")});
  // At 8 + 74 the data block begins 00 16 16 A5 05, so its length word sits 5 bytes further on.
  wrapping.replace(8 + 74 + 5, 2, Le16(0xFFF0));
  const Case cases[] = {
      {"empty", EmptyQdImage(), true, 8},
      {"two files", twoFiles, true, static_cast<uint16_t>(8 + 84 + 300 + 84 + 3)},
      {"an odd count stops behind a header block", QdImage({DrasilStored(1, "A", "ab")}, 1), true,
       8 + 74},
      {"a count beyond the blocks there", QdImage({DrasilStored(1, "A", "ab")}, 4), false, 0},
      {"no head", std::string(kQdImageSize, '\0'), false, 0},
      {"a length that wraps", wrapping, false, 0},
  };
  for (const Case& c : cases) {
    HeldImage image(c.image);
    uint16_t append = 0;
    // `append` is compared only when a position was found.
    EXPECT_EQ(FindQdAppendPosition(image.bytes, &append), c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(append, c.append) << c.what;
    }
  }
}

TEST(QdToolImage, DirectoryBlocksAreFoundByTheirPairsAndResumeInsideThePayload) {
  HeldImage image(QdImage({DrasilStored(1, "HELLO", Counting(20))}));
  uint16_t mark = 0;
  uint8_t blocks = 0;
  // Mark 3 is the offset behind the sync pair at 1–2, and the count byte at mark + 1 = 4 says 2
  // blocks for the one file.
  ASSERT_TRUE(ReadQdBlockCount(image.bytes, &mark, &blocks));
  EXPECT_EQ(mark, 3);
  EXPECT_EQ(blocks, 2);

  QdBlock block;
  // The search starts at mark + 1, past the count byte; the header block's pair at 9–10 gives mark
  // 11.
  ASSERT_TRUE(SeekQdBlock(image.bytes, static_cast<uint16_t>(mark + 1), &mark, &block));
  EXPECT_EQ(mark, 11);
  EXPECT_EQ(block.type, kQdHeaderBlockType);
  EXPECT_EQ(block.length, 64);
  EXPECT_EQ(QdDirResume(mark, block), 11 + 64);  // 4 bytes before the header's end
  // Resuming at 75 inside the header, the next pair found is the data block's at 83–84, so its
  // mark is 85.
  ASSERT_TRUE(SeekQdBlock(image.bytes, QdDirResume(mark, block), &mark, &block));
  EXPECT_EQ(mark, 8 + 74 + 3);
  EXPECT_EQ(block.type, kQdDataBlockType);
  EXPECT_EQ(block.length, 20);

  // Nothing found, or a mark whose type and length would lie past the end.
  EXPECT_FALSE(SeekQdBlock(image.bytes, 200, &mark, &block));
  // A pair this near the end gives a mark too close to the end for QdMarkFits, so the seek fails
  // although a pair was found.
  HeldImage late("");
  late.bytes[kQdLastByte - 3] = kQdSync;
  late.bytes[kQdLastByte - 2] = kQdSync;
  EXPECT_FALSE(SeekQdBlock(late.bytes, 0, &mark, &block));
  EXPECT_TRUE(QdMarkFits(kQdLastByte - 4, 4));
  EXPECT_FALSE(QdMarkFits(kQdLastByte - 3, 4));
  EXPECT_FALSE(QdMarkFits(kNoSync, 0));
}

// CheckQdAdd weighs the given append position, the MZF's total length and the count byte. A file
// fits while its length is at most 61469 minus the append position, so at 8 the limit is 61461.
// The directory images pass append 8 regardless of where their files end, so only the count
// decides those cases; the last case shows that the size refusal comes first.
TEST(QdToolImage, AddRefusesShortBigAndCountWrappingFiles) {
  struct Case {
    const char* what;
    std::string image;
    uint16_t append;
    long fileLength;
    QdAddRefusal refusal;
  };
  const std::string empty = EmptyQdImage();
  const Case cases[] = {
      {"a whole header", empty, 8, 128, QdAddRefusal::kNone},
      {"shorter than a header", empty, 8, 127, QdAddRefusal::kNotMzf},
      {"61469 - p bytes fit", empty, 8, 61461, QdAddRefusal::kNone},
      {"one more does not", empty, 8, 61462, QdAddRefusal::kTooBig},
      {"further on", empty, 61341, 128, QdAddRefusal::kNone},
      {"p past 61469 refuses everything", empty, 61470, 128, QdAddRefusal::kTooBig},
      {"65536 bytes", empty, 8, 65536, QdAddRefusal::kTooBig},
      {"count 252 takes one more", QdImage(EmptyFiles(126)), 8, 200, QdAddRefusal::kNone},
      {"count 254", QdImage(EmptyFiles(127)), 8, 200, QdAddRefusal::kDirectoryFull},
      {"count 255", QdImage(EmptyFiles(128), 255), 8, 200, QdAddRefusal::kDirectoryFull},
      {"size before count", QdImage(EmptyFiles(127)), 8, 65536, QdAddRefusal::kTooBig},
  };
  for (const Case& c : cases) {
    HeldImage image(c.image);
    EXPECT_EQ(CheckQdAdd(image.bytes, c.append, c.fileLength), c.refusal) << c.what;
  }
  // Free space is the image size minus the position, 61455 − 8 = 61447, and it stops at zero for
  // positions at or past the end rather than wrapping.
  EXPECT_EQ(QdFreeBytes(8), 61447u);
  EXPECT_EQ(QdFreeBytes(kQdImageSize), 0u);
  EXPECT_EQ(QdFreeBytes(65535), 0u);
}

TEST(QdToolImage, HeadersKeepTheNameAsItStandsAndCopyAHeaderOfSizeZero) {
  // Seventeen bytes with a CR, more text and a sync pair inside; the tool copies all of them,
  // whereas the packer cuts the name at the CR.
  const std::string name = "PIC\rJUNK\x16\x16\xA5\r\r\r\r\r\r";
  // Size 0: bytes 18 to 63 of the MZF header go over unchanged, and type 5 stays 5.
  std::string raw = Bytes({5}) + Name17("RAW") + Le16(0) + Counting(108, 20);
  // With no data the type stays 5, and the other 46 bytes come from the MZF rather than from the
  // stored layout.
  std::string rawHeader = StoredHeader(DrasilStored(5, "RAW", ""));
  rawHeader.replace(18, 46, raw.substr(18, 46));
  struct Case {
    const char* what;
    std::string mzf;
    std::string header;
  };
  const Case cases[] = {
      {"type 5 with data becomes 2", MzfHeader(5, "RB", 3, 0x6BCF, 0),
       StoredHeader(DrasilStored(2, "RB", "abc", 0x6BCF, 0))},
      {"the name's 17 bytes", MzfHeader(10, name, 1, 0xC000, 0xC003, Counting(104, 0x40)),
       StoredHeader(DrasilStored(10, name, "x", 0xC000, 0xC003, Counting(104, 0x40)))},
      {"size 0", raw, rawHeader},
  };
  for (const Case& c : cases) {
    CMTHeaderStr mzf = MzfHeaderRecord(c.mzf);
    QDHeaderStr header;
    // Filled with 0x77 so that any byte BuildQdToolHeader leaves unwritten shows as a difference.
    std::memset(&header, 0x77, sizeof header);
    BuildQdToolHeader(&header, &mzf);
    EXPECT_EQ(FirstDifference(HeaderText(header), c.header), "") << c.what;
  }
}

// Each file goes where FindQdAppendPosition points after the previous add, so the count byte that
// AddQdToolFile leaves must let the next search step over the new blocks.
TEST(QdToolImage, AddedFilesStandWhereTheHandBuiltImageHasThem) {
  const QdFile files[] = {DrasilStored(1, "FIRST", Counting(300), 0x1200, 0x1234, "note"),
                          DrasilStored(2, "ONE", "1"), DrasilStored(5, "ABCDEFGHIJKLMNOPQ", "xyz")};
  HeldImage image("");
  FormatQdToolImage(image.bytes);
  for (const QdFile& file : files) {
    uint16_t append = 0;
    ASSERT_TRUE(FindQdAppendPosition(image.bytes, &append));
    // Every MZF carries "note" as its comment whatever the QdFile holds, which is why every
    // expected file takes "note".
    std::string mzf = Mzf(file.attribute, file.name, file.data, file.load, file.exec, "note");
    ASSERT_EQ(CheckQdAdd(image.bytes, append, static_cast<long>(mzf.size())), QdAddRefusal::kNone);
    CMTHeaderStr header = MzfHeaderRecord(mzf);
    uint16_t length = static_cast<uint16_t>(file.data.size());
    uint8_t* data = AddQdToolFile(image.bytes, append, &header, length);
    // The data goes 81 bytes in: 74 for the header block, then 00 16 16 A5 05 and the data block's
    // length word; the test copies the data itself.
    ASSERT_EQ(data, image.bytes + append + 81);
    std::memcpy(data, file.data.data(), length);
  }
  // Type 5 with data is stored as 2, and the comment's first 38 bytes go with every file.
  std::vector<QdFile> expected;
  for (const QdFile& file : files) {
    expected.push_back(DrasilStored(file.attribute == 5 ? 2 : file.attribute, file.name, file.data,
                                    file.load, file.exec, "note"));
  }
  EXPECT_EQ(FirstDifference(image.Text(), QdImage(expected)), "");
}

// Unlike the tool, the packer cuts the name at its first CR, refills it with CR, writes CR CR into
// the two bytes after the name, and stores type 5 as 2 even with no data.
TEST(QdPackImage, HeadersEndTheNameAtItsCrAndFillWithCr) {
  struct Case {
    const char* what;
    std::string mzf;
    QdFile stored;
  };
  const Case cases[] = {
      {"a short name", MzfHeader(1, "HELLO", 3, 0x1200, 0x1234, "c"),
       PandrelStored(1, "HELLO", "abc", 0x1200, 0x1234, "c")},
      {"what follows the CR is not taken", MzfHeader(2, "AB\rJUNK", 0, 0, 0),
       PandrelStored(2, "AB", "", 0, 0)},
      {"type 5 always becomes 2", MzfHeader(5, "RB", 0, 0x6BCF, 0),
       PandrelStored(2, "RB", "", 0x6BCF, 0)},
      {"17 characters, no CR", MzfHeader(1, "ABCDEFGHIJKLMNOPQ", 1, 0, 0),
       PandrelStored(1, "ABCDEFGHIJKLMNOPQ", "x", 0, 0)},
  };
  for (const Case& c : cases) {
    CMTHeaderStr mzf = MzfHeaderRecord(c.mzf);
    QDHeaderStr header;
    std::memset(&header, 0x77, sizeof header);
    BuildQdPackHeader(&header, &mzf);
    EXPECT_EQ(FirstDifference(HeaderText(header), StoredHeader(c.stored)), "") << c.what;
  }
}

// Up to a last file end of 61470 the image keeps the standard packer length; beyond that it is the
// end plus two, so 61471 gives 61473.
TEST(QdPackImage, LengthIsTheStandardOneOrTheLastFilesEndAndTwoBytes) {
  EXPECT_EQ(QdPackImageLength(8), kPackerImageSize);
  EXPECT_EQ(QdPackImageLength(61470), kPackerImageSize);
  EXPECT_EQ(QdPackImageLength(61471), 61473u);
  EXPECT_EQ(QdPackImageLength(0x1FF00), 0x1FF02u);
}
