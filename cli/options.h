// The options in front of a command's files, as the programs of commands (mztape, mzbasic) take
// them: every word that starts with '-' and is more than a lone "-" (which names a file), up to
// the first other word. "--" ends them and is passed over, so a file may start with '-'.
#pragma once

struct OptionWords {
  int argc;
  char** argv;
  int at;  // the next word; once the options have ended, the first file
};

// The next option, or nullptr when the options end.
const char* TakeOption(OptionWords* words);

// The word behind an option that takes a value, or nullptr when the command line ends first.
const char* TakeOptionValue(OptionWords* words);
