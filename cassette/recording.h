// The MZ-700's cassette recording: the blocks of a file and their checks. The pulses, gaps, marks
// and copies a file is recorded with are its form (tape_form.h).
//
// A file is two blocks: its 128-byte MZF header as it stands, then its body (Size bytes). A block
// is followed by its check: the number of 1 bits in the block's bytes, as a 16-bit number
// recorded high byte first.
#pragma once

#include <cstdint>

#include "cassette/tape_form.h"

constexpr int kTapeHeaderSize = 128;  // the MZF header, as it stands
constexpr int kTapeCheckSize = 2;     // a block's check, high byte first
constexpr uint32_t kTapeMaxBody = 0xFFFF;

// A block's check: the number of 1 bits in its bytes, kept to 16 bits.
uint16_t TapeBlockCheck(const uint8_t* data, uint32_t length);
