/*
 * fopen in "rb" mode can open a directory, so fstat on the new stream refuses one and closes it.
 */
#include <sys/stat.h>

#include "hostio/infile.h"

FILE* OpenInputFile(const char* name) {
  FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return nullptr;
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    (void)std::fclose(file);
    return nullptr;
  }
  return file;
}
