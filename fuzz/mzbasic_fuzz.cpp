// mzbasic's text form on fuzzed input. MZBASIC_TEXT: the bytes are a text for the tokenizer,
// which must either report an error or give an MZF file whose header's size is its program's.
// Otherwise the bytes are a BASIC file as `mzbasic list` takes it: the first byte picks the
// dialect (its value modulo 3) and the type (5 when bit 2 is set, else 2), the next 127 bytes
// are the rest of the header (name, load and exec address, comment, whatever they hold; the size
// is set to the program's, zeros where the input ends first), the rest is the program. Its exact
// listing must tokenize back to the very same MZF file, without an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basictext/exactlist.h"
#include "basictext/tokenize.h"
#include "formats/bytes.h"
#include "formats/mzf.h"

namespace {

#ifdef MZBASIC_TEXT
void Ignore(void*, size_t, bool, const char*) {}
#else
struct Failed {
  bool any;
};

void Note(void* context, size_t, bool warning, const char*) {
  if (!warning) static_cast<Failed*>(context)->any = true;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TokenizeOptions options = {};
  options.fileName = "FUZZ";
  std::vector<uint8_t> mzf;
#ifdef MZBASIC_TEXT
  if (TokenizeText(reinterpret_cast<const char*>(data), size, &options, &mzf, Ignore, nullptr)) {
    if (mzf.size() < static_cast<size_t>(kMzfHeaderSize) ||
        Get16(mzf.data() + kMzfSizeAt) != mzf.size() - kMzfHeaderSize) {
      std::abort();
    }
  }
#else
  if (size == 0) return 0;
  const BasicDialect kDialects[] = {BasicDialect::Tape, BasicDialect::Disk, BasicDialect::Graphics};
  BasicDialect dialect = kDialects[data[0] % 3];
  const size_t headerSize = static_cast<size_t>(kMzfHeaderSize);
  std::vector<uint8_t> file(headerSize, 0);
  file[0] = (data[0] & 4) != 0 ? 5 : 2;
  size_t given = size < headerSize ? size : headerSize;
  std::memcpy(file.data() + 1, data + 1, given - 1);
  size_t length = size - given > kMaxProgramSize ? kMaxProgramSize : size - given;
  Put16(file.data() + kMzfSizeAt, static_cast<uint16_t>(length));
  file.insert(file.end(), data + given, data + given + length);
  std::string text;
  ListExact(file.data(), file.data() + kMzfHeaderSize, length, dialect, &text);
  Failed failed = {false};
  if (!TokenizeText(text.data(), text.size(), &options, &mzf, Note, &failed) || failed.any ||
      mzf != file) {
    std::abort();
  }
#endif
  return 0;
}
