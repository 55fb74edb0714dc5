// The QD tool's image: exactly 61455 bytes, held whole and written back whole. Its blocks are
// found by searching for their sync pairs, the head's block count says how many there are, and a
// new file goes in behind the last of them. Positions are 16-bit, as on the machine; every search
// and every read behind a found block stays inside the image, so a damaged image is told apart
// instead of being followed out of it.
#pragma once

#include <cstdint>

#include "formats/mzf.h"
#include "formats/qd.h"

// What SeekSync returns when no sync pair lies before the end of the image.
constexpr uint16_t kNoSync = kQdImageSize + 1;

// The empty image of the QD tool: the layout of qd.h and 0x00 at offset 61454.
void FormatQdToolImage(uint8_t* QDArray);

// The position just behind the first sync pair from Ptr on: a block's mark byte in a sound image.
// kNoSync when the image ends first.
uint16_t SeekSync(const uint8_t* QDArray, uint16_t Ptr);

// A mark found at M is usable when the bytes read behind it, up to M + reach, lie in the image.
// A search that found nothing fails this too.
bool QdMarkFits(uint16_t mark, int reach);

// The head block: its mark is found like any other, and its payload is the block count. False
// when the image holds no usable head.
bool ReadQdBlockCount(const uint8_t* QDArray, uint16_t* mark, uint8_t* QDBlocks);

// The block whose sync pair comes first from `from` on: its mark, type and length. False when the
// search runs off the image or the type and length do not lie in it.
bool SeekQdBlock(const uint8_t* QDArray, uint16_t from, uint16_t* mark, QdBlock* block);

// Where a directory listing searches after the block at `mark`: at mark + length, 4 bytes before
// the end of the block's payload, in 16 bits.
inline uint16_t QdDirResume(uint16_t mark, const QdBlock& block) {
  return static_cast<uint16_t>(mark + block.length);
}

// A directory listing's walk: from behind the head's mark, as many blocks as the head counts,
// each found by its sync pair; `entry` hears of every header block. False when a search runs off
// the image or a header block's type lies beyond it (the entries before were heard of).
typedef void (*QdDirEntry)(void* context, const QdBlock& block);
bool WalkQdToolDirectory(const uint8_t* QDArray, uint16_t headMark, uint8_t QDBlocks,
                         QdDirEntry entry, void* context);

// A directory line's name: its bytes as they stand from the name field on, up to a CR or the end
// of the image (a 17-byte name runs on into the bytes behind it).
int QdToolNameLength(const uint8_t* QDArray, const QdBlock& block);

// Walks as many blocks as the head counts; `append` ends just behind the last one's "CRC". False
// when a search runs off the image, or when a block's length carries the 16-bit position past
// 65535: it would wrap back into the blocks already walked, and a new file would go over them.
bool FindQdAppendPosition(const uint8_t* QDArray, uint16_t* append);

// Why a file cannot be added.
enum class QdAddRefusal {
  kNone,           // it fits
  kNotMzf,         // shorter than an MZF header
  kTooBig,         // past the space rule, or beyond what 16 bits hold
  kDirectoryFull,  // the block count would wrap
};

// Whether an MZF file of `fileLength` bytes, header included, may go in at `append`. A file may
// reach 61469 - append bytes: it then ends before the image's closing "CRC".
QdAddRefusal CheckQdAdd(const uint8_t* QDArray, uint16_t append, long fileLength);

// The bytes from `append` to the end of the image, as a refusal counts them; 14 fewer than the
// space rule allows.
unsigned QdFreeBytes(uint16_t append);

// The QD header as this tool builds it: the name's 17 bytes as they stand, Unknown 0, type 5 (RB)
// stored as 2 (BTX). A header with Size 0 is taken over from byte 18 on as it stands instead,
// and its type 5 stays.
void BuildQdToolHeader(QDHeaderStr* header, const CMTHeaderStr* mzf);

// Adds a file of `length` data bytes, its header built from `mzf`, at `append`, where CheckQdAdd
// let it go in. Returns where its data goes; the caller puts it there.
uint8_t* AddQdToolFile(uint8_t* QDArray, uint16_t append, const CMTHeaderStr* mzf, uint16_t length);
