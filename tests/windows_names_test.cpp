// Names that Windows cannot hold, paths as Windows writes them, and names outside ASCII. The rule
// itself is checked here on every host; the programs follow it only on Windows, where these
// tests run them through wine, and keep their names exactly on Linux.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hostio/names.h"
#include "tests/support/expect.h"
#include "tests/support/media.h"
#include "tests/support/output.h"
#include "tests/support/process.h"

namespace {

std::string WindowsName(const std::string& name) {
  char made[64] = {};
  name.copy(made, sizeof made - 2);
  MakeWindowsFileName(made);
  return made;
}

}  // namespace

TEST(WindowsNameRule, EachRuleOnItsOwn) {
  struct Case {
    std::string name;
    std::string windows;
  };
  const Case cases[] = {
      // Characters Windows keeps out of names, and control codes, become '_'.
      {"a<b>c.mzf", "a_b_c.mzf"},
      {"a:b.mzf", "a_b.mzf"},
      {"say\"hi\".mzf", "say_hi_.mzf"},
      {"a/b\\c.mzf", "a_b_c.mzf"},
      {"p|q?r*.mzf", "p_q_r_.mzf"},
      {std::string("x\x01y\x1Fz.mzf"), "x_y_z.mzf"},
      // A device name before the first dot, in any case, gets '_' behind it.
      {"con", "con_"},
      {"CON.mzf", "CON_.mzf"},
      {"aux.x", "aux_.x"},
      {"Nul.tar.gz", "Nul_.tar.gz"},
      {"prn.bas", "prn_.bas"},
      {"com1.mzf", "com1_.mzf"},
      {"LPT9", "LPT9_"},
      // Not device names: other digits, longer or shorter stems, the name further on.
      {"com0.mzf", "com0.mzf"},
      {"com10.mzf", "com10.mzf"},
      {"console.mzf", "console.mzf"},
      {"xcon.mzf", "xcon.mzf"},
      {"co.mzf", "co.mzf"},
      {"a.con", "a.con"},
      // A trailing dot or blank, which Windows would cut, becomes '_'.
      {"abc.", "abc_"},
      {"abc ", "abc_"},
      {"prn.", "prn__"},
      // Names Windows holds stay.
      {"hello_world.mzf", "hello_world.mzf"},
      {"a=b-c-d-e.mzf", "a=b-c-d-e.mzf"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowsName(c.name), c.windows) << c.name;
}

// One QD image whose names meet every rule, and names that only the rule makes one: on Windows
// the later of them is numbered so that every file Linux keeps is kept; on Linux every name is
// the one it always was.
TEST(WindowsNameRule, VelkorKeepsEveryFileLinuxKeeps) {
  struct Entry {
    std::string name;     // on the medium
    std::string onLinux;   // the base name on Linux
    std::string onWindows;  // the base name on Windows
  };
  const std::vector<Entry> entries = {
      {"A:B", "a:b", "a_b"},
      {"A|B", "a|b", "a_b-2"},
      {"A_B", "a_b", "a_b-3"},  // a name Windows holds, taken by the rule already
      {"Q?", "q?", "q_"},
      {"B\\C", "b\\c", "b_c"},
      {"CON", "con", "con_"},
      {"AUX.X", "aux.x", "aux_.x"},
      {"LPT1", "lpt1", "lpt1_"},
      {"A:B", "a:b", "a_b"},  // the same name twice replaces its file on both hosts
  };
  std::vector<QdFile> files;
  for (size_t i = 0; i < entries.size(); ++i) {
    files.push_back({1, entries[i].name, std::string(1 + i, static_cast<char>('a' + i))});
  }
  TempDir dir;
  const std::string image = QdImage(files);
  dir.Write("disk.qd", image);
  RunResult run = RunProgram(VelkorExe(), {"-q", "disk.qd"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");

  std::map<std::string, std::string> expected = {{"disk.qd", image}};
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& base = TestingWindowsPrograms() ? entries[i].onWindows : entries[i].onLinux;
    expected[base + ".mzf"] = Mzf(1, entries[i].name, files[i].data);
  }
  ExpectFiles(dir, expected);
}

// mztape names its recording after the first file, without the folders in front of it: on
// Windows '\' separates folders as '/' does, and a drive letter may stand in front.
TEST(WindowsPaths, MztapeNamesTheRecordingWithoutTheFolders) {
  if (!TestingWindowsPrograms()) GTEST_SKIP() << "'\\' is part of a Linux file name";
  TempDir dir;
  dir.MakeDir("in");
  const std::string mzf = Mzf(1, "X", "data");
  dir.Write("in/x.mzf", mzf);
  dir.Write("in/y.mzf", mzf);
  RunResult relative = RunProgram(MztapeExe(), {"encode", "--fast", "in\\x.mzf"}, dir.path());
  EXPECT_EQ(relative.status, 0) << relative.err;
  EXPECT_TRUE(dir.Exists("x.wav"));
  // wine shows the Linux root as drive Z:.
  std::string drivePath = "Z:" + dir.Path("in/y.mzf");
  for (char& c : drivePath) c = c == '/' ? '\\' : c;
  RunResult absolute = RunProgram(MztapeExe(), {"encode", "--fast", drivePath}, dir.path());
  EXPECT_EQ(absolute.status, 0) << absolute.err;
  EXPECT_TRUE(dir.Exists("y.wav"));
}

// mztape scan names each report after its recording without the folders, and says so.
TEST(WindowsPaths, MztapeScanNamesTheReportWithoutTheFolders) {
  if (!TestingWindowsPrograms()) GTEST_SKIP() << "'\\' is part of a Linux file name";
  TempDir dir;
  dir.MakeDir("Tapes");
  dir.MakeDir("work");
  dir.Write("x.mzf", Mzf(1, "X", "data"));
  RunResult encode =
      RunProgram(MztapeExe(), {"encode", "--fast", "-r", "22050", "-o", "tape.wav", "x.mzf"}, dir.path());
  ASSERT_EQ(encode.status, 0) << encode.err;
  dir.Write("Tapes/side a.wav", dir.Read("tape.wav"));
  dir.Write("Tapes/side b.wav", dir.Read("tape.wav"));
  std::string drivePath = "Z:" + dir.Path("Tapes/side b.wav");
  for (char& c : drivePath) c = c == '/' ? '\\' : c;
  RunResult scan = RunProgram(MztapeExe(), {"scan", "..\\Tapes\\side a.wav", drivePath}, dir.Path("work"));
  EXPECT_EQ(scan.status, 0) << scan.err;
  EXPECT_TRUE(dir.Exists("work/side a.html"));
  EXPECT_TRUE(dir.Exists("work/side b.html"));
  EXPECT_NE(scan.out.find("report: side a.html\n"), std::string::npos) << scan.out;
  EXPECT_NE(scan.out.find("report: side b.html\n"), std::string::npos) << scan.out;
  EXPECT_EQ(dir.FilesIn("work").size(), 2u);
}

// File names outside ASCII reach the programs whole and are written as given (UTF-8 on Linux,
// through the wide-character calls on Windows).
TEST(WindowsPaths, NamesOutsideAscii) {
  TempDir dir;
  const std::string image = QdImage({{1, "HELLO", "hi"}});
  const std::string input = "Diskette \xC3\xA4\xC3\xB6 \xE2\x82\xAC.qd";  // "Diskette äö €.qd"
  dir.Write(input, image);
  RunResult velkor = RunProgram(VelkorExe(), {"-q", input}, dir.path());
  EXPECT_EQ(velkor.status, 0);
  EXPECT_NE(velkor.out.find("File: " + input + "\n"), std::string::npos) << velkor.out;

  const std::string mzf = "\xC3\xBC" "ber.mzf";  // "über.mzf"
  dir.Write(mzf, Mzf(1, "UBER", "u"));
  RunResult pandrel = RunProgram(PandrelExe(), {mzf}, dir.path());
  EXPECT_EQ(pandrel.status, 0);
  EXPECT_EQ(pandrel.err, "");
  const std::string wav = "\xC3\xBC" "ber.wav";
  RunResult mztape = RunProgram(MztapeExe(), {"encode", "--fast", mzf}, dir.path());
  EXPECT_EQ(mztape.status, 0) << mztape.err;
  EXPECT_TRUE(dir.Exists(wav));
  EXPECT_TRUE(dir.Exists("QDisk.mzq"));
  EXPECT_TRUE(dir.Exists("hello.mzf"));
}

// mztape decode numbers names that the rule makes one as it numbers a name written twice.
TEST(WindowsNameRule, MztapeDecodeKeepsEveryFileLinuxKeeps) {
  struct Entry {
    std::string name;
    std::string onLinux;
    std::string onWindows;
  };
  const std::vector<Entry> entries = {
      {"A:B", "a:b.mzf", "a_b.mzf"},
      {"A|B", "a|b.mzf", "a_b-2.mzf"},
      {"NUL", "nul.mzf", "nul_.mzf"},
      {"PRN.X", "prn.x.mzf", "prn_.x.mzf"},
  };
  TempDir dir;
  std::string tape;
  for (size_t i = 0; i < entries.size(); ++i) {
    tape += Mzf(1, entries[i].name, std::string(3 + i, static_cast<char>('k' + i)));
  }
  dir.Write("in.mzt", tape);
  RunResult encode =
      RunProgram(MztapeExe(), {"encode", "--fast", "-r", "22050", "-o", "tape.wav", "in.mzt"},
                 dir.path());
  ASSERT_EQ(encode.status, 0) << encode.err;
  RunResult decode = RunProgram(MztapeExe(), {"decode", "tape.wav"}, dir.path());
  EXPECT_EQ(decode.status, 0) << decode.err;
  EXPECT_EQ(decode.err, "");
  std::map<std::string, std::string> expected = {{"in.mzt", tape}, {"tape.wav", dir.Read("tape.wav")}};
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = TestingWindowsPrograms() ? entries[i].onWindows : entries[i].onLinux;
    expected[name] = Mzf(1, entries[i].name, std::string(3 + i, static_cast<char>('k' + i)));
    EXPECT_NE(decode.out.find("  " + name + "\n"), std::string::npos) << decode.out;
  }
  ExpectFiles(dir, expected);
}
