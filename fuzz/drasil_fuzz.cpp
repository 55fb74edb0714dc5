// Drasil's image rules on a fuzzed image: the directory walk of "dir", and the append position,
// space rule and storing of "add". For "add" the input is split: its first byte chooses how much
// of the rest is the MZF file, the remainder is the image. The image is taken as Drasil loads it:
// its first 61455 bytes, zeros behind a shorter one.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/mzf.h"
#include "formats/qd.h"
#include "formats/qd_tool.h"

namespace {

uint8_t QDArray[kQdImageSize];

void LoadImage(const uint8_t* data, size_t size) {
  std::memset(QDArray, 0, sizeof QDArray);
  std::memcpy(QDArray, data, size < sizeof QDArray ? size : sizeof QDArray);
}

#ifndef DRASIL_ADD
// Every byte a directory line would print is read.
void ReadDirEntry(void* context, const QdBlock& block) {
  int length = QdToolNameLength(QDArray, block);
  unsigned* sum = static_cast<unsigned*>(context);
  const uint8_t* name = QDArray + block.payload + offsetof(QDHeaderStr, Name);
  for (int i = 0; i < length; ++i) *sum += name[i];
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef DRASIL_ADD
  if (size < 3) return 0;
  // The MZF file takes a share of the input in 1/255 steps, so both parts can grow large.
  size_t mzfSize = (size - 1) * data[0] / 255;
  const uint8_t* mzf = data + 1;
  LoadImage(data + 1 + mzfSize, size - 1 - mzfSize);
  uint16_t append = 0;
  if (!FindQdAppendPosition(QDArray, &append)) return 0;
  if (CheckQdAdd(QDArray, append, static_cast<long>(mzfSize)) != QdAddRefusal::kNone) return 0;
  CMTHeaderStr header;
  std::memcpy(&header, mzf, sizeof header);
  uint16_t length = static_cast<uint16_t>(mzfSize - kMzfHeaderSize);
  uint8_t* stored = AddQdToolFile(QDArray, append, &header, length);
  std::memcpy(stored, mzf + kMzfHeaderSize, length);
#else
  LoadImage(data, size);
  uint16_t mark = 0;
  uint8_t QDBlocks = 0;
  unsigned sum = 0;
  if (ReadQdBlockCount(QDArray, &mark, &QDBlocks)) {
    WalkQdToolDirectory(QDArray, mark, QDBlocks, ReadDirEntry, &sum);
  }
#endif
  return 0;
}
