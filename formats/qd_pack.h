// The packer's image: built afresh from a list of MZF files, laid out as in qd.h over a buffer
// of 0xFF bytes, at least 61471 bytes long and longer when its files need the room.
#pragma once

#include <cstdint>

#include "formats/mzf.h"
#include "formats/qd.h"

// The image is at least 61471 bytes (0xF01F) long.
constexpr uint32_t kQdPackImageSize = 61471;
// Behind the last file's "CRC" the image carries two more bytes of 0xFF.
constexpr uint32_t kQdPackTail = 2;

// The image's length when its last file ends at `end`: the standard 61471 bytes, or the end of
// the last file and the two tail bytes when that is longer.
uint32_t QdPackImageLength(uint32_t end);

// The QD header as the packer builds it: the name up to and including its CR, the rest of the
// name and Unknown left at 0x0D, type 5 (RB) always stored as 2 (BTX).
void BuildQdPackHeader(QDHeaderStr* header, const CMTHeaderStr* mzf);
