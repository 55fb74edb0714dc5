/*
 * Follows an MZT chain header by header through a caller's reader and judges the result as a tape
 * or as one MZF file.
 */
#include "formats/mzt.h"

#include "formats/bytes.h"
#include "formats/mzf.h"

uint32_t MztFileLength(const uint8_t* header) {
  return static_cast<uint32_t>(kMzfHeaderSize) + Get16(header + kMzfSizeAt);
}

MztChain FollowMztChain(uint64_t length, MztHeaderReader read, void* context) {
  MztChain chain = {0, 0};
  uint8_t header[kMzfHeaderSize];
  while (chain.end + kMzfHeaderSize <= length && read(context, chain.end, header)) {
    // Type 0 stops the walk only after the first file, so a first header of type 0 still counts.
    if (chain.files > 0 && header[0] == 0) break;
    uint64_t next = chain.end + MztFileLength(header);
    if (next > length) break;
    chain.end = next;
    ++chain.files;
  }
  return chain;
}

bool IsMztTape(const MztChain& chain, uint64_t length) {
  return chain.files > 1 && chain.end == length;
}
