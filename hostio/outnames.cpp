/*
 * Hands out output names so no two outputs share one. Names sit in an open-addressing table of
 * caller-given slots, hashed with FNV-1a and probed linearly, with their text in a caller-given
 * buffer; StartOutputNames comes first, and the mask needs slotCount to be a power of two. One
 * rule numbers every repeat and passes over input files; the other gives the same name again to
 * outputs made from the same base and suffix.
 */
#include "hostio/outnames.h"

#include <cstdio>
#include <cstring>

#include "hostio/infile.h"
#include "hostio/names.h"

namespace {

uint32_t HashName(const char* name) {
  uint32_t hash = 2166136261u;
  for (const char* c = name; *c != '\0'; ++c) {
    hash ^= static_cast<unsigned char>(*c);
    hash *= 16777619u;
  }
  return hash;
}

// Offsets are stored plus one so that 0 marks an empty slot: text at offset 0 is kept as 1.
const char* TextAt(const OutputNames* names, uint32_t at) { return names->text + (at - 1); }

// The slot that holds `name`, or the empty slot where it would go.
OutputNameSlot* FindName(OutputNames* names, const char* name) {
  uint32_t mask = names->slotCount - 1;
  uint32_t index = HashName(name) & mask;
  // The probe ends because HasRoom keeps at least a quarter of the slots empty.
  while (names->slots[index].name != 0 &&
         std::strcmp(TextAt(names, names->slots[index].name), name) != 0) {
    index = (index + 1) & mask;
  }
  return &names->slots[index];
}

// Room for one more name, its text `bytes` long (with what it was made from, and the zeros).
bool HasRoom(const OutputNames* names, size_t bytes) {
  // With 8 slots a seventh name is refused: with six in use, (6+1)*4 = 28 exceeds 8*3 = 24.
  return (names->used + 1) * 4 <= names->slotCount * 3 && names->textUsed + bytes <= names->textSize;
}

uint32_t KeepText(OutputNames* names, const char* text) {
  size_t length = std::strlen(text);
  std::memcpy(names->text + names->textUsed, text, length + 1);
  uint32_t at = names->textUsed + 1;
  names->textUsed += static_cast<uint32_t>(length + 1);
  return at;
}

void Claim(OutputNames* names, OutputNameSlot* slot, const char* name, const char* made) {
  slot->name = KeepText(names, name);
  slot->made = made != nullptr ? KeepText(names, made) : 0;
  slot->nextNumber = 2;
  ++names->used;
}

// `base` + `suffix`, or with `number` from 2 on `base`-number + `suffix`, as the host holds it.
// False when that does not fit (the host may add a character).
bool MakeName(const char* base, unsigned number, const char* suffix, char* name, size_t capacity) {
  int length = number < 2 ? std::snprintf(name, capacity, "%s%s", base, suffix)
                          : std::snprintf(name, capacity, "%s-%u%s", base, number, suffix);
  // The extra byte kept free is room for the '_' that MakeHostFileName may insert behind a device
  // stem.
  if (length < 0 || static_cast<size_t>(length) + 1 >= capacity) return false;
  MakeHostFileName(name);
  return true;
}

bool EveryRepeat(OutputNames* names, const char* base, const char* suffix, const char* const* inputs,
                 int inputCount, char* name, size_t capacity) {
  if (!MakeName(base, 0, suffix, name, capacity)) return false;
  OutputNameSlot* first = FindName(names, name);
  // The bare name is claimed on first use. When it was already taken or is an input file,
  // numbering starts at the bare slot's nextNumber, so repeats of "out.wav" become "out-2.wav",
  // "out-3.wav".
  if (first->name == 0) {
    if (!HasRoom(names, std::strlen(name) + 1)) return false;
    Claim(names, first, name, nullptr);
    if (!IsOneOfFiles(name, inputs, inputCount)) return true;
  }
  for (uint32_t number = first->nextNumber;; ++number) {
    if (!MakeName(base, number, suffix, name, capacity)) return false;
    OutputNameSlot* slot = FindName(names, name);
    if (slot->name != 0) continue;
    if (!HasRoom(names, std::strlen(name) + 1)) return false;
    Claim(names, slot, name, nullptr);
    // An input's name stays claimed, so it is skipped later too; nextNumber moves past the name
    // returned.
    if (IsOneOfFiles(name, inputs, inputCount)) continue;
    first->nextNumber = number + 1;
    return true;
  }
}

bool MergedNames(OutputNames* names, const char* base, const char* suffix, char* name,
                 size_t capacity) {
  char made[256];
  int length = std::snprintf(made, sizeof made, "%s%s", base, suffix);
  if (length < 0 || static_cast<size_t>(length) >= sizeof made) return false;
  // Numbers go 0 (the bare name), then 2, 3 and on; 1 is never tried.
  for (unsigned number = 0;; number = number < 2 ? 2 : number + 1) {
    if (!MakeName(base, number, suffix, name, capacity)) return false;
    OutputNameSlot* slot = FindName(names, name);
    if (slot->name == 0) {
      if (!HasRoom(names, std::strlen(name) + 1 + static_cast<size_t>(length) + 1)) return false;
      Claim(names, slot, name, made);
      return true;
    }
    // A taken name whose stored made text equals base plus suffix came from the same parts and is
    // handed out again; any other owner sends the loop to the next number.
    if (slot->made != 0 && std::strcmp(TextAt(names, slot->made), made) == 0) return true;
  }
}

}  // namespace

void StartOutputNames(OutputNames* names, OutputNameSlot* slots, uint32_t slotCount, char* text,
                      uint32_t textSize) {
  *names = OutputNames{slots, slotCount, text, textSize, 0, 0};
  std::memset(slots, 0, sizeof *slots * slotCount);
}

bool ChooseOutputName(OutputNames* names, RepeatedNameRule rule, const char* base,
                      const char* suffix, const char* const* inputs, int inputCount, char* name,
                      size_t capacity) {
  if (rule == kNumberMergedNames) return MergedNames(names, base, suffix, name, capacity);
  return EveryRepeat(names, base, suffix, inputs, inputCount, name, capacity);
}
