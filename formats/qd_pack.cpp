/*
 * Sizes the packer's image and builds its QD headers from MZF headers.
 */
#include "formats/qd_pack.h"

#include <cstring>

#include "formats/names.h"

uint32_t QdPackImageLength(uint32_t end) {
  // An end of 61000 gives 61471, and an end of 61500 gives 61502.
  return end < kQdPackImageSize ? kQdPackImageSize : end + kQdPackTail;
}

void BuildQdPackHeader(QDHeaderStr* header, const CMTHeaderStr* mzf) {
  std::memset(header, 0, sizeof *header);
  std::memset(header->Name, kNameEnd, sizeof header->Name);
  std::memset(header->Unknown, kNameEnd, sizeof header->Unknown);
  // Only type 5 is changed; every other type is copied as it stands.
  header->Attribute = mzf->Attribute == 5 ? 2 : mzf->Attribute;
  int length = NameLength(mzf->Name, kNameLength);
  std::memcpy(header->Name, mzf->Name, static_cast<size_t>(length));  // the CR behind stays
  CopyQdHeaderNumbers(header, mzf);
}
