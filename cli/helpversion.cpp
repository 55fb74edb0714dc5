/*
 * Answers a lone --help or --version, and prints the usage lines for -h requests and usage errors,
 * all from the texts of one ProgramInfo. Help is the usage lines, the help text, two lines on the
 * switches, and the place of the manual page; the version line adds the banner only when
 * bannerName is set.
 */
#include "cli/helpversion.h"

#include <cstring>

#include "hostio/names.h"

namespace {

void PrintHelp(const ProgramInfo& info) {
  PrintUsage(info, stdout);
  (void)std::fputs(info.help, stdout);
  // The leading line feed follows the help text, so a help text that ends in a line feed leaves
  // one blank line before these two.
  std::printf("\n  %s --help      prints this text\n", info.command);
  std::printf("  %s --version   prints the version\n", info.command);
  char manual[256];
  FormatManualPlace(info.command, manual, sizeof manual);
  std::printf("\nThe manual page: %s.\n", manual);
}

void PrintVersion(const ProgramInfo& info) {
  std::printf("%s (%s) %s", info.command, MZ_PROJECT_NAME, MZ_PROJECT_VERSION);
  if (info.bannerName != nullptr) std::printf(", %s %s", info.bannerName, info.bannerVersion);
  std::printf("\n");
}

}  // namespace

bool AnswerHelpOrVersion(int argc, char* const* argv, const ProgramInfo& info) {
  // Exactly one argument: with "velkor --help x" this returns false and "--help" is taken as a
  // file name.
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

void PrintUsage(const ProgramInfo& info, FILE* to) { (void)std::fputs(info.usage, to); }

bool AnswerUsageRequest(int argc, char* const* argv, const ProgramInfo& info) {
  if (argc < 2) return false;
  // Unlike AnswerHelpOrVersion, any words after "-h" or "--help" are ignored.
  if (std::strcmp(argv[1], "-h") != 0 && std::strcmp(argv[1], "--help") != 0) return false;
  PrintUsage(info, stdout);
  return true;
}

int UsageError(const ProgramInfo& info, const char* message, const char* detail) {
  // `detail` is printed right after `message` with no separator, so it must be a string whenever
  // `message` is set; pass "" when there is none.
  if (message != nullptr) (void)std::fprintf(stderr, "%s: %s%s\n", info.command, message, detail);
  PrintUsage(info, stderr);
  return 1;
}
