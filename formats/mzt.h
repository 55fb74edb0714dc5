// MZT tapes: MZF files back to back, each header followed by its Size bytes of data, nothing
// between them. Velkor lists a tape file by file; mztape tells a tape from a single MZF file by
// the same chain.
#pragma once

#include <cstdint>

// The bytes a file whose header is `header` takes on a tape, header and data: the next file's
// header follows them.
uint32_t MztFileLength(const uint8_t* header);

// Reads the 128-byte header at `offset` of the tape into `header`; false when it cannot.
typedef bool (*MztHeaderReader)(void* context, uint64_t offset, uint8_t* header);

// The chain of a tape of `length` bytes, followed from its first header.
struct MztChain {
  int files;     // whole files in the chain
  uint64_t end;  // where the last whole file ends
};

// Follows the chain while a whole header and its data lie within `length` and each header
// after the first has a type other than 0 (a zero there is filler, not a file). The first
// header's file is counted only when its data lie within `length` too.
MztChain FollowMztChain(uint64_t length, MztHeaderReader read, void* context);

// Whether bytes whose chain is `chain` are a tape of several files: two or more whole files,
// the last ending exactly at the end of the bytes. Anything else is one MZF file, perhaps with
// bytes behind its data.
bool IsMztTape(const MztChain& chain, uint64_t length);
