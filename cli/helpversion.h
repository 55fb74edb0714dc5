// The answers every program gives to a lone --help or --version.
#pragma once

struct ProgramInfo {
  const char* command;        // the program's file name: "velkor"
  const char* bannerName;     // the banner's words before its version, "Velkor ver."; nullptr
                              // for a program without a banner
  const char* bannerVersion;  // the banner's own version, "1.6"
  const char* help;           // the usage text: what the program does, its commands, switches
                              // and output files
};

// When the only argument is "--help" or "--version", prints the usage text or the version to
// standard output and returns true; the program then ends with status 0, touching no file.
// Any other command line prints nothing and returns false: in every other position the two
// words are what they always were.
bool AnswerHelpOrVersion(int argc, char* const* argv, const ProgramInfo& info);
