// What every program answers to a lone --help or --version, in a folder holding images and
// inputs that none of those runs may touch; and the two words in every other position.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/expect.h"
#include "tests/support/media.h"
#include "tests/support/process.h"

namespace {

struct Program {
  std::string command;
  std::string (*exe)();
  std::string version;  // the line --version prints
};

const Program kPrograms[] = {
    {"velkor", VelkorExe, "velkor (mztools) " MZ_PROJECT_VERSION ", Velkor ver. 1.6\n"},
    {"drasil", DrasilExe, "drasil (mztools) " MZ_PROJECT_VERSION ", Drasil V 0.30\n"},
    {"pandrel", PandrelExe, "pandrel (mztools) " MZ_PROJECT_VERSION ", Pandrel ver. 1.2\n"},
    {"mztape", MztapeExe, "mztape (mztools) " MZ_PROJECT_VERSION "\n"},
    {"mzbasic", MzbasicExe, "mzbasic (mztools) " MZ_PROJECT_VERSION "\n"},
};

// A folder as a user has it: images of both QD writers under every name the tools use, MZF
// files, a tape and a recording's name.
std::map<std::string, std::string> UserFolder(const TempDir& dir) {
  const std::string one = Mzf(1, "ONE", "one");
  const std::string two = Mzf(2, "TWO", "10 PRINT");
  std::map<std::string, std::string> files = {
      {"QDisk.mzq", PandrelImage({PandrelStored(1, "ONE", "one")})},
      {"MZ700.qd", QdImage({DrasilStored(2, "TWO", "10 PRINT")})},
      {"MZ700.QD", EmptyQdImage()},
      {"one.mzf", one},
      {"two.mzf", two},
      {"tape.mzt", one + two},
      {"tape.wav", "not a recording"},
      {"one.wav", "not a recording either"},
  };
  for (const auto& file : files) dir.Write(file.first, file.second);
  return files;
}

// Where --help sends the reader: the manual page on Linux, the text file that the Windows zip
// carries beside the program.
std::string ManualPlace(const std::string& command) {
  if (TestingWindowsPrograms()) return command + ".txt, beside " + command + ".exe";
  return "man " + command + " (in the source tree: man -l docs/" + command + ".1)";
}

}  // namespace

TEST(HelpAndVersion, ALoneWordAnswersAndTouchesNoFile) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.command);
    TempDir dir;
    const std::map<std::string, std::string> files = UserFolder(dir);

    RunResult version = RunProgram(program.exe(), {"--version"}, dir.path());
    ExpectRun(version, 0, program.version);
    ExpectFiles(dir, files);

    RunResult help = RunProgram(program.exe(), {"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // How it is used first; the two words and where the manual page is at the end.
    EXPECT_EQ(help.out.rfind("usage: " + program.command + " ", 0), 0u) << help.out;
    const std::string tail = "\n  " + program.command + " --help      prints this text\n  " +
                             program.command + " --version   prints the version\n\n" +
                             "The manual page: " + ManualPlace(program.command) + ".\n";
    ASSERT_GE(help.out.size(), tail.size());
    EXPECT_EQ(help.out.substr(help.out.size() - tail.size()), tail);
    ExpectFiles(dir, files);
  }
}

// Anywhere but alone the words are what they always were: a file name for Velkor and Pandrel,
// an unknown command for Drasil, mztape and mzbasic (--help followed by more, or -h, prints the
// usage of mztape and mzbasic).
TEST(HelpAndVersion, NotAloneTheWordsKeepTheirOldMeaning) {
  const std::string pandrelOne =
      " 1: 'ONE'                 000008   0003  1200  1200\n"
      "                     End: 00005f\n\n";
  const std::string mztapeUsage =
      "usage: mztape decode [-k] [--loader] [--report REPORT.html] RECORDING...\n"
      "       mztape scan [--report REPORT.html] RECORDING...\n"
      "       mztape encode [-o OUT.wav] [-r RATE] [--bits 8|16] [--fast | --turbo 2|3]\n"
      "                     [--invert] FILE...\n";
  const std::string mzbasicUsage =
      "usage: mzbasic list [-d tape|disk|mz700] [-o OUT] FILE...\n"
      "       mzbasic tokenize [-d tape|disk|mz700] [-n NAME] [-o OUT.mzf] [--load ADDR]\n"
      "                        [--exec ADDR] [--type 2|5] FILE...\n"
      "       mzbasic --help | --version\n";
  struct Case {
    std::string (*exe)();
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err = "";
    std::map<std::string, std::string> changed = {};  // files written, by name
  };
  const Case cases[] = {
      {VelkorExe, {"--help", "--version"}, 0,
       kVelkorBanner + "ERROR: File '--help' not found!\nERROR: File '--version' not found!\n"},
      {VelkorExe, {"-q", "--help"}, 0, kVelkorBanner + "ERROR: File '--help' not found!\n"},
      {VelkorExe, {"--Help"}, 0, kVelkorBanner + "ERROR: File '--Help' not found!\n"},
      {VelkorExe, {"-t", "--version", "nothing.mzt"}, 0,
       kVelkorBanner + "ERROR: File '--version' not found!\nERROR: File 'nothing.mzt' not found!\n"},
      {DrasilExe, {"--help", "dir"}, 0, kDrasilBanner},
      {DrasilExe, {"--version", "x"}, 0, kDrasilBanner},
      {DrasilExe, {"add", "--help"}, 5, kDrasilBanner + "try to add --help\nfile --help not found\n"},
      {DrasilExe, {"-h"}, 0, kDrasilBanner},
      {PandrelExe, {"--help", "one.mzf"}, 0,
       kPandrelHead + "WARNING: File '--help' not found!\n" + pandrelOne, "",
       {{"QDisk.mzq", PandrelImage({PandrelStored(1, "ONE", "one")})}}},
      {PandrelExe, {"-v", "--version"}, 2,
       kPandrelHead + "WARNING: File '--version' not found!\n                     End: 000008\n" +
           "ERROR: No file packed, 'QDisk.mzq' not replaced!\n"},
      {MztapeExe, {"--version", "x"}, 1, "", "mztape: unknown command --version\n" + mztapeUsage},
      {MztapeExe, {"--help", "x"}, 0, mztapeUsage},
      {MztapeExe, {"-h"}, 0, mztapeUsage},
      {MztapeExe, {"decode", "--help"}, 1, "", "mztape: decode: unknown option --help\n" + mztapeUsage},
      // The two programs of commands take -h alike.
      {MzbasicExe, {"-h"}, 0, mzbasicUsage},
      {MzbasicExe, {"--help", "x"}, 0, mzbasicUsage},
      {MzbasicExe, {"--version", "x"}, 1, "", "mzbasic: unknown command --version\n" + mzbasicUsage},
      {MzbasicExe, {}, 1, "", "mzbasic: no command given\n" + mzbasicUsage},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(c.exe() + " " + shown);
    TempDir dir;
    std::map<std::string, std::string> files = UserFolder(dir);
    RunResult run = RunProgram(c.exe(), c.args, dir.path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    for (const auto& file : c.changed) files[file.first] = file.second;
    ExpectFiles(dir, files);
  }
}
