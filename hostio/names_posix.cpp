#include <cstring>

#include "hostio/names.h"

const bool kHostChangesNames = false;

const char* PathFileName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

void MakeHostFileName(char* /*name*/) {}
