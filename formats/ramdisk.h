// RAM-disk images: a memory dump of the MZ-700's RAM disk. A 16-byte header (the disk's size,
// the length of the data it holds, four bytes no reader looks at, then the magic bytes 0x08 to
// 0x0F), then a chain of entries, each a file: a 16-bit entry length, the file's header and its
// data. A length of 0 ends the chain.
#pragma once

#include <cstdint>

#include "formats/mzf.h"

constexpr int kRamDiskHeaderSize = 16;
constexpr int kRamDiskMagicAt = 8;  // the bytes 8, 9, ... 15 at offsets 8 to 15
constexpr int kRamDiskMagicLength = 8;
constexpr uint16_t kRamDiskFirstEntry = kRamDiskHeaderSize;

// What the header says about the disk.
struct RamDiskHead {
  uint16_t ramSize;     // the RAM disk's size
  uint16_t dataLength;  // the length of the data it holds
};

// Whether the 16 header bytes carry the RAM disk's magic; any other image is a ROM disk.
bool IsRamDisk(const uint8_t* header);

RamDiskHead ReadRamDiskHead(const uint8_t* header);

// An entry's record as the readers keep it: the 35 bytes from the entry's third byte, behind its
// length word. The first 72 bytes of an entry, length word included, come before its data.
struct RamEntryStr {
  uint8_t Unread[3];
  uint8_t Attribute;
  uint8_t Name[kNameLength];
  uint8_t Unread2[2];
  uint8_t Size[2];
  uint8_t LoadAddress[2];
  uint8_t ExecAddress[2];
  uint8_t Unread3[6];  // the first 6 of 41 bytes before the data
};
static_assert(sizeof(RamEntryStr) == 35, "RamEntryStr must be packed");

constexpr uint16_t kRamEntryLengthSize = 2;
constexpr uint16_t kRamEntryDataAt = 72;  // from the entry's length word to its data

// One step of the chain: the entry at `at` of an image of `length` bytes. False at the end of the
// chain: a length word of 0, or one that does not lie wholly in the image. Otherwise `entryLength`
// gets the length word and `record` the entry's record, bytes past the end of the image read as 0.
// Offsets are 16-bit, as on the machine: the record of an entry at 0xFFFF is read from offset 1.
bool ReadRamEntry(const uint8_t* image, uint32_t length, uint16_t at, uint16_t* entryLength,
                  RamEntryStr* record);

// Where the data of the entry at `at` lies, in 16 bits.
inline uint16_t RamEntryData(uint16_t at) { return static_cast<uint16_t>(at + kRamEntryDataAt); }

// Where the entry behind the one at `at` begins: behind its length word and `entryLength` bytes,
// in 16 bits, so a chain may loop.
inline uint16_t NextRamEntry(uint16_t at, uint16_t entryLength) {
  return static_cast<uint16_t>(at + entryLength + kRamEntryLengthSize);
}
