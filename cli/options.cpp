#include "cli/options.h"

#include <cstring>

bool NextOption(int argc, char* const* argv, int* at, const char** option) {
  if (*at >= argc || argv[*at][0] != '-' || argv[*at][1] == '\0') return false;
  if (std::strcmp(argv[*at], "--") == 0) {
    ++*at;
    return false;
  }
  *option = argv[*at];
  return true;
}
