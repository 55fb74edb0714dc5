/*
 * Host-neutral helpers for input streams: the length found by seeking, plain reads, and whether a
 * name is the same file as one of the inputs.
 */
#include "hostio/infile.h"

#include "hostio/files.h"

long InputFileLength(FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  long length = std::ftell(file);
  if (std::fseek(file, 0, SEEK_SET) != 0) return 0;  // the start is out of reach: nothing to read
  return length < 0 ? 0 : length;
}

size_t ReadInput(FILE* file, void* to, size_t size) {
  // A zero size returns 0 without touching the stream.
  return size == 0 ? 0 : std::fread(to, 1, size, file);
}

bool IsOneOfFiles(const char* name, const char* const* files, int count) {
  for (int i = 0; i < count; ++i) {
    if (SameExistingFile(name, files[i])) return true;
  }
  return false;
}
