/*
 * On Linux only '/' separates folders, MakeHostFileName changes nothing, and the manual is pointed
 * to with man.
 */
#include <cstdio>
#include <cstring>

#include "hostio/names.h"

const bool kHostChangesNames = false;

const char* PathFileName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

void MakeHostFileName(char* /*name*/) {}

void FormatManualPlace(const char* command, char* text, size_t size) {
  (void)std::snprintf(text, size, "man %s (in the source tree: man -l docs/%s.1)", command, command);
}
