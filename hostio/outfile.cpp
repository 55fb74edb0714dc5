#include "hostio/outfile.h"

void WriteOutput(OutputFile* out, const void* data, size_t size) {
  // A short write sets the stream's error flag, which CommitOutput checks.
  if (size > 0) (void)std::fwrite(data, 1, size, out->stream);
}

bool WriteWholeFile(const char* name, const void* data, size_t size, bool sync) {
  OutputFile out;
  if (!OpenOutput(&out, name)) return false;
  WriteOutput(&out, data, size);
  return CommitOutput(&out, sync);
}
