// What every program says about its own use: the answers to a lone --help or --version, and
// the usage that a usage error and -h print. Each program keeps its usage lines once, here
// handed over in its ProgramInfo, and every one of those texts is made from them.
#pragma once

#include <cstdio>

struct ProgramInfo {
  const char* command;        // the program's file name: "velkor"
  const char* bannerName;     // the banner's words before its version, "Velkor ver."; nullptr
                              // for a program without a banner
  const char* bannerVersion;  // the banner's own version, "1.6"
  const char* usage;          // the usage lines, "usage: velkor ...\n", each ended by a line feed
  const char* help;           // what --help prints after the usage lines: what the program does,
                              // its commands, switches and output files
};

// When the only argument is "--help" or "--version", prints the help (the usage lines, then the
// help text) or the version to standard output and returns true; the program then ends with
// status 0, touching no file. Any other command line prints nothing and returns false: in every
// other position the two words are what they always were.
bool AnswerHelpOrVersion(int argc, char* const* argv, const ProgramInfo& info);

// The usage lines, to `to`.
void PrintUsage(const ProgramInfo& info, FILE* to);

// For the programs with commands (mztape, mzbasic): "-h" as the command, or "--help" with more
// behind it, prints the usage lines to standard output and returns true (status 0).
bool AnswerUsageRequest(int argc, char* const* argv, const ProgramInfo& info);

// A usage error: "<command>: <message><detail>" (when `message` is not null), then the usage
// lines, on standard error. Returns 1, the status of a usage error.
int UsageError(const ProgramInfo& info, const char* message, const char* detail);
