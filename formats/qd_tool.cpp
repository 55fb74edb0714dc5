#include "formats/qd_tool.h"

#include <cstddef>

#include "formats/names.h"

#include <cstddef>
#include <cstring>

#include "formats/bytes.h"

namespace {

// A file added at p may reach 61469 - p bytes with its MZF header: stored, it takes 44 bytes
// fewer (its blocks' 84 bytes instead of the header's 128) and ends at offset 61425 at most.
constexpr int kSpaceLimit = 61469;
constexpr long kMzfFileLimit = 65536;  // the data length has 16 bits
// A block count of 254 or 255 would wrap with the next file's two blocks.
constexpr uint8_t kFullBlockCount = 254;

}  // namespace

void FormatQdToolImage(uint8_t* QDArray) {
  LayOutEmptyQdImage(QDArray);
  QDArray[kQdLastByte] = 0x00;
}

uint16_t SeekSync(const uint8_t* QDArray, uint16_t Ptr) {
  while (Ptr < kQdImageSize) {
    if (QDArray[Ptr++] != kQdSync || Ptr >= kQdImageSize) continue;
    // A second 0x16 completes the pair; any other byte is looked at again as a first one.
    if (QDArray[Ptr] == kQdSync) return static_cast<uint16_t>(Ptr + 1);
  }
  return kNoSync;
}

bool QdMarkFits(uint16_t mark, int reach) { return mark + reach <= kQdLastByte; }

bool ReadQdBlockCount(const uint8_t* QDArray, uint16_t* mark, uint8_t* QDBlocks) {
  *mark = SeekSync(QDArray, 0);
  if (!QdMarkFits(*mark, 3)) return false;
  *QDBlocks = QDArray[*mark + 1];
  return true;
}

bool SeekQdBlock(const uint8_t* QDArray, uint16_t from, uint16_t* mark, QdBlock* block) {
  *mark = SeekSync(QDArray, from);
  if (!QdMarkFits(*mark, kQdMarkToPayload - 1)) return false;
  *block = ReadQdBlock(QDArray, *mark);
  return true;
}

bool WalkQdToolDirectory(const uint8_t* QDArray, uint16_t headMark, uint8_t QDBlocks,
                         QdDirEntry entry, void* context) {
  uint16_t QDPtr = static_cast<uint16_t>(headMark + 1);
  for (uint16_t Counter = 0; Counter < QDBlocks; ++Counter) {
    uint16_t mark = 0;
    QdBlock block;
    if (!SeekQdBlock(QDArray, QDPtr, &mark, &block)) return false;
    if (block.type == kQdHeaderBlockType) {
      if (!QdMarkFits(mark, kQdMarkToPayload)) return false;
      entry(context, block);
    }
    QDPtr = QdDirResume(mark, block);
  }
  return true;
}

int QdToolNameLength(const uint8_t* QDArray, const QdBlock& block) {
  uint32_t nameAt = block.payload + offsetof(QDHeaderStr, Name);
  return NameLength(QDArray + nameAt, kQdImageSize - static_cast<int>(nameAt));
}

bool FindQdAppendPosition(const uint8_t* QDArray, uint16_t* append) {
  uint16_t mark = 0;
  uint8_t QDBlocks = 0;
  if (!ReadQdBlockCount(QDArray, &mark, &QDBlocks)) return false;
  // Behind the head's payload (the count) and its "CRC".
  uint16_t Ptr = static_cast<uint16_t>(mark + 1 + 1 + kQdCheckSize);
  for (uint16_t Counter = 0; Counter < QDBlocks; ++Counter) {
    QdBlock block;
    if (!SeekQdBlock(QDArray, Ptr, &mark, &block)) return false;
    uint32_t next = QdBlockEnd(block);
    if (next > UINT16_MAX) return false;
    Ptr = static_cast<uint16_t>(next);
  }
  *append = Ptr;
  return true;
}

QdAddRefusal CheckQdAdd(const uint8_t* QDArray, uint16_t append, long fileLength) {
  if (fileLength < kMzfHeaderSize) return QdAddRefusal::kNotMzf;
  if (fileLength >= kMzfFileLimit || fileLength > kSpaceLimit - static_cast<int>(append)) {
    return QdAddRefusal::kTooBig;
  }
  if (QDArray[kQdBlockCount] >= kFullBlockCount) return QdAddRefusal::kDirectoryFull;
  return QdAddRefusal::kNone;
}

unsigned QdFreeBytes(uint16_t append) {
  return append > kQdImageSize ? 0u : static_cast<unsigned>(kQdImageSize - append);
}

void BuildQdToolHeader(QDHeaderStr* header, const CMTHeaderStr* mzf) {
  std::memset(header, 0, sizeof *header);
  bool empty = Get16(mzf->Size) == 0;
  header->Attribute = mzf->Attribute;
  if (!empty && header->Attribute == 5) header->Attribute = 2;
  std::memcpy(header->Name, mzf->Name, kNameLength);
  if (empty) {
    // From Unknown on, which stands where the MZF header's Size does.
    constexpr size_t kFrom = offsetof(QDHeaderStr, Unknown);
    static_assert(kFrom == offsetof(CMTHeaderStr, Size), "the copy starts at the same offset");
    std::memcpy(reinterpret_cast<uint8_t*>(header) + kFrom,
                reinterpret_cast<const uint8_t*>(mzf) + kFrom, kQdHeaderSize - kFrom);
  } else {
    CopyQdHeaderNumbers(header, mzf);
  }
}

uint8_t* AddQdToolFile(uint8_t* QDArray, uint16_t append, const CMTHeaderStr* mzf, uint16_t length) {
  QDHeaderStr header;
  BuildQdToolHeader(&header, mzf);
  return StoreQdFile(QDArray, append, &header, length);
}
