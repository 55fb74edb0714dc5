/*
 * OpenSharedForReading reports the attributes it found, and a stream opened on a directory is
 * closed and refused.
 */
#include "hostio/infile.h"
#include "hostio/text_windows.h"

FILE* OpenInputFile(const char* name) {
  DWORD attributes = 0;
  FILE* file = OpenSharedForReading(name, &attributes);
  if (file != nullptr && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    (void)std::fclose(file);
    return nullptr;
  }
  return file;
}
