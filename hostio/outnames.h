// The output names of one run: every name a run has given out (and every input's name passed
// over), so that a later file of the run keeps clear of them. A tool whose names come from the
// media numbers a name that is taken, BASE-2, BASE-3, ...; which names count as taken is the
// tool's rule. The table lives in storage the tool gives it, of a fixed size.
#pragma once

#include <cstddef>
#include <cstdint>

struct OutputNameSlot {
  uint32_t name;        // where the name begins in the table's text, plus one; 0: slot empty
  uint32_t made;        // where the name it was made from begins, plus one (kNumberMergedNames)
  uint32_t nextNumber;  // the number to try first for a further file of this name
};

struct OutputNames {
  OutputNameSlot* slots;
  uint32_t slotCount;  // a power of two
  char* text;          // the names, each ended by a zero byte
  uint32_t textSize;
  uint32_t textUsed;
  uint32_t used;       // slots taken; at most three quarters of them are
};

enum RepeatedNameRule {
  // Every name given out before, or standing for one of the inputs, is numbered (mztape: two
  // files of one name are both kept).
  kNumberEveryRepeat,
  // The same name made again gets the name it got before (the later file replaces the
  // earlier, as where the host holds every name); only a name that the host's rule made out
  // of another one is numbered (Velkor: what Linux keeps apart, Windows does too).
  kNumberMergedNames
};

// An empty table over `slotCount` slots (a power of two) and `textSize` bytes of names.
void StartOutputNames(OutputNames* names, OutputNameSlot* slots, uint32_t slotCount, char* text,
                      uint32_t textSize);

// The name for a file made as `base` + `suffix`, as the host holds it (MakeHostFileName), into
// `name` (`capacity` bytes); when the rule says it is taken, `base`-N + `suffix` with the first
// free N from 2 on. `inputs` (may be null) are names never given out. False when the name does
// not fit `capacity` or the table is full: nothing is given out then.
bool ChooseOutputName(OutputNames* names, RepeatedNameRule rule, const char* base,
                      const char* suffix, const char* const* inputs, int inputCount, char* name,
                      size_t capacity);
