// ROM-disk images: one program behind a 9-byte header with two bit counts that check it.
#pragma once

#include <cstdint>

constexpr int kRomDiskHeaderSize = 9;
constexpr int kRomDiskHeadChecked = 8;  // the head check counts the bits of bytes 0 to 7

// What the header holds.
struct RomDiskHead {
  uint16_t size;      // of the program
  uint16_t load;
  uint16_t exec;
  uint16_t checkSum;  // the number of 1 bits in the program, in 16 bits
  uint8_t headCheck;  // the number of 1 bits in header bytes 0 to 7
};

RomDiskHead ReadRomDiskHead(const uint8_t* header);

// The two counts over an image as it stands: the 1 bits of its first 8 bytes, and those of the
// `size` program bytes behind the header, in 16 bits. The caller makes sure that all those bytes
// lie in `image`.
int RomDiskHeadBits(const uint8_t* image);
uint16_t RomDiskProgramBits(const uint8_t* image, uint16_t size);
