// The options in front of a command's files: where they end, what "--" and a lone "-" do, and
// the values behind them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"

namespace {

// Takes every option, and the value behind each one named in `withValue`; returns what was taken,
// one word per entry ("<none>" for a missing value), then "| " and the words left as files.
std::string Taken(std::vector<std::string> args, const std::vector<std::string>& withValue) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  OptionWords words = {static_cast<int>(argv.size()), argv.data(), 0};
  std::string taken;
  for (const char* option = TakeOption(&words); option != nullptr; option = TakeOption(&words)) {
    taken += std::string(option) + " ";
    for (const std::string& name : withValue) {
      if (name != option) continue;
      const char* value = TakeOptionValue(&words);
      taken += value == nullptr ? "<none> " : std::string(value) + " ";
    }
  }
  taken += "|";
  for (int at = words.at; at < words.argc; ++at) taken += std::string(" ") + argv[static_cast<size_t>(at)];
  return taken;
}

}  // namespace

TEST(CommandOptions, EndAtTheFirstFileOrAfterTwoDashes) {
  struct Case {
    std::vector<std::string> args;
    std::string taken;
  };
  const std::vector<std::string> withValue = {"-o", "-d"};
  const Case cases[] = {
      {{}, "|"},
      {{"a.txt"}, "| a.txt"},
      {{"-x", "a.txt", "-y"}, "-x | a.txt -y"},
      {{"-o", "out", "a.txt"}, "-o out | a.txt"},
      {{"-o", "-d", "a.txt"}, "-o -d | a.txt"},  // a value may start with '-'
      {{"-o"}, "-o <none> |"},
      {{"--", "-o", "a.txt"}, "| -o a.txt"},
      {{"-x", "--", "--"}, "-x | --"},
      {{"-", "-x"}, "| - -x"},  // a lone "-" is a file
      {{"--fast", "-d", "tape", "b"}, "--fast -d tape | b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Taken(c.args, withValue), c.taken);
}
