#include "cli/helpversion.h"

#include <cstdio>
#include <cstring>

namespace {

void PrintHelp(const ProgramInfo& info) {
  (void)std::fputs(info.help, stdout);
  std::printf("\n  %s --help      prints this text\n", info.command);
  std::printf("  %s --version   prints the version\n", info.command);
  std::printf("\nThe manual page: man %s (in the source tree: man -l docs/%s.1).\n", info.command,
              info.command);
}

void PrintVersion(const ProgramInfo& info) {
  std::printf("%s (%s) %s", info.command, MZ_PROJECT_NAME, MZ_PROJECT_VERSION);
  if (info.bannerName != nullptr) std::printf(", %s %s", info.bannerName, info.bannerVersion);
  std::printf("\n");
}

}  // namespace

bool AnswerHelpOrVersion(int argc, char* const* argv, const ProgramInfo& info) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    PrintHelp(info);
    return true;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    PrintVersion(info);
    return true;
  }
  return false;
}
