#include "hostio/names.h"

#include <cstdio>

const bool kHostChangesNames = true;

const char* PathFileName(const char* path) {
  const char* name = path;
  // A drive letter's colon ends the drive part as a separator does ("C:name").
  if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':') {
    name = path + 2;
  }
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\') name = c + 1;
  }
  return name;
}

void MakeHostFileName(char* name) { MakeWindowsFileName(name); }

// The zip carries each manual page as a text file beside the programs.
void FormatManualPlace(const char* command, char* text, size_t size) {
  (void)std::snprintf(text, size, "%s.txt, beside %s.exe", command, command);
}
