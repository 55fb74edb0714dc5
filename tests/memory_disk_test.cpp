// RAM-disk and ROM-disk images as byte logic: the magic, the chain of entries walked step by
// step, and the two bit counts of a ROM disk; checked against images built by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "formats/ramdisk.h"
#include "formats/romdisk.h"
#include "tests/support/media.h"

namespace {

const uint8_t* At(const std::string& bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

std::string RecordText(const RamEntryStr& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// One walked entry: where it stood, its length word and its record.
struct Walked {
  uint16_t at;
  uint16_t length;
  RamEntryStr record;
};

// The chain from the first entry on, as far as it goes or `most` entries.
std::vector<Walked> Walk(const std::string& image, size_t most = 100) {
  std::vector<Walked> entries;
  uint16_t at = kRamDiskFirstEntry;
  Walked entry = {};
  while (entries.size() < most &&
         ReadRamEntry(At(image), static_cast<uint32_t>(image.size()), at, &entry.length,
                      &entry.record)) {
    entry.at = at;
    entries.push_back(entry);
    at = NextRamEntry(at, entry.length);
  }
  return entries;
}

}  // namespace

TEST(RamDiskImage, TheMagicTellsARamDiskFromARomDisk) {
  EXPECT_TRUE(IsRamDisk(At(RamHeader())));
  std::string header = RamHeader(0x1234, 0x0567);
  RamDiskHead head = ReadRamDiskHead(At(header));
  EXPECT_EQ(head.ramSize, 0x1234);
  EXPECT_EQ(head.dataLength, 0x0567);
  for (int at = 8; at < 16; ++at) {
    std::string changed = RamHeader();
    changed[static_cast<size_t>(at)] = 0x00;
    EXPECT_FALSE(IsRamDisk(At(changed))) << at;
  }
  EXPECT_FALSE(IsRamDisk(At(RomDisk(std::string(16, 'x'), 0x1200, 0x1200))));
}

TEST(RamDiskImage, EntriesAreWalkedByTheirLengthWordsToTheEnd) {
  const std::vector<RamFile> files = {{1, "ONE", "abc", 0x1200, 0x1234},
                                      {2, "PROGRAM", Repeat(0x41, 300), 0x6BCF, 0},
                                      {5, "ABCDEFGHIJKLMNOPQ", "", 0xC000, 0xC003}};
  std::string image = RamDisk(0x4000, 0x0C00, files);
  std::vector<Walked> entries = Walk(image);
  ASSERT_EQ(entries.size(), files.size());
  size_t at = 16;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].name);
    std::string entry = RamEntry(files[i]);
    EXPECT_EQ(entries[i].at, at);
    EXPECT_EQ(entries[i].length, entry.size() - 2);
    EXPECT_EQ(RecordText(entries[i].record), entry.substr(2, 35));
    EXPECT_EQ(entries[i].record.Attribute, files[i].attribute);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entries[i].record.Name), 17),
              Name17(files[i].name));
    EXPECT_EQ(Get16(entries[i].record.Size), files[i].data.size());
    EXPECT_EQ(Get16(entries[i].record.LoadAddress), files[i].load);
    EXPECT_EQ(Get16(entries[i].record.ExecAddress), files[i].exec);
    EXPECT_EQ(image.substr(RamEntryData(entries[i].at), files[i].data.size()), files[i].data);
    at += entry.size();
  }
}

TEST(RamDiskImage, TheChainEndsAtAZeroOrAtTheEndOfTheImage) {
  const RamFile file = {1, "ONE", "abc"};
  struct Case {
    const char* what;
    std::string image;
    size_t entries;
  };
  const std::string ended = RamDisk(0x4000, 0, {file});
  const std::string open = RamDisk(0x4000, 0, {file}, false);
  const Case cases[] = {
      {"no entry", RamDisk(0x4000, 0, {}), 0},
      {"ended by a zero", ended, 1},
      {"no zero behind the last entry", open, 1},
      {"half a length word behind it", open + Bytes({0x05}), 1},
      {"an image of its header only", RamHeader(), 0},
      {"an image shorter than its header", RamHeader().substr(0, 10), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.image).size(), c.entries) << c.what;
}

TEST(RamDiskImage, AnEntryCutShortReadsItsMissingBytesAsZero) {
  // The length word, 3 bytes, the attribute and "AB" of the name.
  std::string image = RamHeader(0x4000, 0) + Le16(100) + Repeat(0xEE, 3) + Bytes({1}) + "AB";
  std::vector<Walked> entries = Walk(image);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].length, 100);
  EXPECT_EQ(RecordText(entries[0].record), Repeat(0xEE, 3) + Bytes({1}) + "AB" + Repeat(0, 29));
}

TEST(RamDiskImage, OffsetsAreSixteenBitsSoAChainMayLoop) {
  // A length word of 65534 names the same entry again, 64 KiB on.
  std::string entry = RamEntry({1, "LOOP", "x"});
  entry.replace(0, 2, Le16(65534));
  std::vector<Walked> entries = Walk(RamHeader() + entry, 5);
  ASSERT_EQ(entries.size(), 5u);
  for (const Walked& walked : entries) EXPECT_EQ(walked.at, 16);

  EXPECT_EQ(NextRamEntry(0xFFF0, 0x20), 0x0012);
  EXPECT_EQ(RamEntryData(0xFFF0), 0x0038);
  // An entry at 0xFFFF takes its length word from 0xFFFF and 0x10000, its record from offset 1.
  std::string image = RamHeader() + Repeat(0x33, 0x10000 - 16) + Bytes({0x00});
  image[0xFFFF] = 0x07;
  uint16_t length = 0;
  RamEntryStr record;
  ASSERT_TRUE(ReadRamEntry(At(image), static_cast<uint32_t>(image.size()), 0xFFFF, &length, &record));
  EXPECT_EQ(length, 7);
  EXPECT_EQ(RecordText(record), image.substr(1, 35));
}

TEST(RomDiskImage, HeaderAndBitCounts) {
  const std::string program = Bytes({0x3E, 0x41, 0xCD, 0x12, 0x00, 0xC9, 0xFF});
  std::string image = RomDisk(program, 0x1200, 0x1234);
  RomDiskHead head = ReadRomDiskHead(At(image));
  EXPECT_EQ(head.size, program.size());
  EXPECT_EQ(head.load, 0x1200);
  EXPECT_EQ(head.exec, 0x1234);
  EXPECT_EQ(head.checkSum, Bits(program));
  EXPECT_EQ(head.headCheck, Bits(image.substr(0, 8)));
  EXPECT_EQ(RomDiskHeadBits(At(image)), head.headCheck);
  EXPECT_EQ(RomDiskProgramBits(At(image), head.size), head.checkSum);
  EXPECT_EQ(RomDiskProgramBits(At(image), 0), 0);

  // The sum keeps 16 bits: 8193 bytes of 0xFF hold 65544 bits.
  std::string full = Repeat(0, 9) + Repeat(0xFF, 8193);
  EXPECT_EQ(RomDiskProgramBits(At(full), 8193), 8);
}
