// mzbasic as a user runs it: list and tokenize in a directory of their own, every file written
// and every message compared.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/media.h"
#include "tests/support/process.h"

namespace {

// "-o -" writes the file itself to standard output: its bytes, the same on every host.
const RunOptions kFileOnStdout = {.bytesOnStdout = true};

// 10 PRINT "Hi"{CLR}:GOTO 10, and 20 A=0.01, in MZ-700 BASIC.
const std::string kProgram = Bytes({0x12, 0x00, 0x0A, 0x00, 0x8F, 0x20, 0x22, 0x48, 0xA6, 0x16, 0x22,
                                    0x3A, 0x80, 0x20, 0x0B, 0x0A, 0x00, 0x00}) +
                             Bytes({0x0E, 0x00, 0x14, 0x00, 0x41, 0xF4, 0x15, 0x7A, 0x23, 0xD7, 0x0A,
                                    0x3E, 0x3A, 0x00}) +
                             Bytes({0x00, 0x00});
// "HELLO", its 0x0D and 11 spaces make 17 bytes, the same length as the 5 name codes plus 12
// spaces that tokenize derives from a file name further down.
const std::string kName = std::string("HELLO\x0D") + Repeat(' ', 11);
// kProgram is 18 + 14 + 2 = 34 bytes: two lines whose first words, 0x12 and 0x0E, are their own
// lengths, then the two zero bytes that end the program; every "34 bytes" message below counts
// exactly these.
const std::string kMzf = MzfHeader(5, kName, static_cast<int>(kProgram.size()), 0x6BCF, 0) + kProgram;
// Both lines end in CR LF, and the directives come before the program lines; tokenize turns this
// text back into kMzf byte for byte.
const std::string kListing =
    "#name \"HELLO\"\r\n#type 5\r\n#load 6BCF\r\n#exec 0000\r\n#dialect mz700\r\n"
    "10 PRINT \"Hi{CLR}\":GOTO 10\r\n20 A=0.01:\r\n";

// The listing is named after the program's name, lower-cased, not after in.mzf; comparing the
// whole map proves that no other file appeared.
TEST(MzbasicProgram, ListWritesTheExactListingUnderTheProgramsName) {
  TempDir dir;
  dir.Write("in.mzf", kMzf);
  RunResult run = RunProgram(MzbasicExe(), {"list", "in.mzf"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // "2 lines" are the two length-prefixed lines of kProgram; their 18 and 14 bytes plus the final
  // two zeros give the 34.
  EXPECT_EQ(run.out, "in.mzf: mz700 BASIC, 34 bytes, 2 lines -> hello.txt\n");
  std::map<std::string, std::string> expected = {{"in.mzf", kMzf}, {"hello.txt", kListing}};
  EXPECT_TRUE(dir.Files() == expected);
}

// The converse of the test above: the listing that list writes is tokenized back into the same
// MZF.
TEST(MzbasicProgram, TokenizeGivesBackTheSameFile) {
  TempDir dir;
  dir.Write("hello.txt", kListing);
  RunResult run = RunProgram(MzbasicExe(), {"tokenize", "-o", "back.mzf", "hello.txt"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "hello.txt: 34 bytes, type 5, load 6BCF, exec 0000 -> back.mzf\n");
  std::map<std::string, std::string> expected = {{"hello.txt", kListing}, {"back.mzf", kMzf}};
  EXPECT_TRUE(dir.Files() == expected);
}

// The load address of a stored file is only a field (BASIC loads a program into its own text
// area): one that runs past the end of memory comes back, with a warning.
TEST(MzbasicProgram, AFileWhoseAddressRunsPastTheEndOfMemoryComesBack) {
  // 0xFFF0 is 65520, and 65520 + 34 = 65554 runs past 65536; list still succeeds and writes
  // hello.txt, whose third line now reads "#load FFF0".
  TempDir dir;
  const std::string odd = MzfHeader(5, kName, static_cast<int>(kProgram.size()), 0xFFF0, 0) + kProgram;
  dir.Write("in.mzf", odd);
  RunResult run = RunProgram(MzbasicExe(), {"list", "in.mzf"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The warning points to hello.txt:3 because the address comes from the #load line; the file is
  // still written and equals the input exactly.
  run = RunProgram(MzbasicExe(), {"tokenize", "-o", "back.mzf", "hello.txt"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "hello.txt: 34 bytes, type 5, load FFF0, exec 0000 -> back.mzf\n");
  EXPECT_EQ(run.err, "hello.txt:3: warning: 34 bytes from FFF0 run past the end of memory (kept: "
                     "BASIC loads a program into its own text area)\n");
  EXPECT_EQ(dir.Read("back.mzf"), odd);
  // --load on the command line: the warning is for the file as a whole.
  run = RunProgram(MzbasicExe(), {"tokenize", "--load", "FFFF", "-o", "-", "hello.txt"}, dir.path(),
                   kFileOnStdout);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "hello.txt: warning: 34 bytes from FFFF run past the end of memory (kept: "
                     "BASIC loads a program into its own text area)\n");
  EXPECT_EQ(run.out, MzfHeader(5, kName, 34, 0xFFFF, 0) + kProgram);
}

// With no directives, the name comes from the file name in the machine's codes, the type defaults
// to 5 and the load address to 6BCF. LF line ends and a last line without a newline still give
// kProgram.
TEST(MzbasicProgram, TypedTextGetsTheMachinesHeaderAndOptionsOverrideIt) {
  TempDir dir;
  dir.Write("game.txt", "10 PRINT \"Hi{CLR}\":GOTO 10\n20 A=0.01:");
  RunResult run = RunProgram(MzbasicExe(), {"tokenize", "game.txt"}, dir.path());
  EXPECT_EQ(run.status, 0);
  const std::string name = Bytes({0x97, 0xA1, 0xB3, 0x92, 0x0D}) + Repeat(' ', 12);
  EXPECT_EQ(dir.Read("game.mzf"), MzfHeader(5, name, 34, 0x6BCF, 0) + kProgram);

  // Every option wins over the defaults; "$7001" is accepted as hex, and "HELLO" is padded to the
  // same 17 bytes as kName.
  run = RunProgram(MzbasicExe(), {"tokenize", "-n", "HELLO", "--type", "2", "--load", "7000",
                                   "--exec", "$7001", "-o", "-", "game.txt"},
                   dir.path(), kFileOnStdout);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, MzfHeader(2, kName, 34, 0x7000, 0x7001) + kProgram);

  // The tape dialect changes both the header (type 2, load 4806) and the program: each line ends
  // in 0x0D, and the lengths are 6 and 8, plus 2 zeros, so 16 bytes.
  dir.Write("tape.txt", "10 REM\n20 PRINT A\n");
  run = RunProgram(MzbasicExe(), {"tokenize", "-d", "tape", "-o", "-", "tape.txt"}, dir.path(),
                   kFileOnStdout);
  EXPECT_EQ(run.out, MzfHeader(2, Bytes({0x96, 0xA1, 0x9E, 0x92}), 16, 0x4806, 0) +
                         Bytes({6, 0, 10, 0, 0x80, 0x0D, 8, 0, 20, 0, 0x85, 0x20, 0x41, 0x0D, 0, 0}));
}

// An error skips only its own file; the status is still 1. A line out of order is a warning, and
// that file is sorted and written. good.txt is written as hello.mzf because of its #name.
TEST(MzbasicProgram, AFileWithAnErrorIsNotWrittenAndTheNextOneIs) {
  TempDir dir;
  dir.Write("bad.txt", "10 PRINT\n20 PRINT \"{NOPE}\"\n");
  dir.Write("good.txt", kListing);
  dir.Write("order.txt", "20 END\n10 PRINT\n");
  RunResult run = RunProgram(MzbasicExe(), {"tokenize", "bad.txt", "good.txt", "order.txt"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "bad.txt:2: column 11: unknown escape\n"
            "order.txt:2: warning: line 10 out of order: sorted in\n");
  EXPECT_EQ(run.out,
            "good.txt: 34 bytes, type 5, load 6BCF, exec 0000 -> hello.mzf\n"
            "order.txt: 14 bytes, type 5, load 6BCF, exec 0000 -> order.mzf\n");
  EXPECT_FALSE(dir.Exists("bad.mzf"));
  EXPECT_EQ(dir.Read("hello.mzf"), kMzf);
}

// Both files name SAME, so both map to same.mzf; the second is refused instead of overwriting the
// first, and the status is 1.
TEST(MzbasicProgram, TwoFilesOfOneNameDoNotOverwriteEachOther) {
  TempDir dir;
  dir.Write("a.txt", "#name \"SAME\"\n10 PRINT\n");
  dir.Write("b.txt", "#name \"SAME\"\n10 END\n");
  RunResult run = RunProgram(MzbasicExe(), {"tokenize", "a.txt", "b.txt"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "a.txt: 8 bytes, type 5, load 6BCF, exec 0000 -> same.mzf\n");
  EXPECT_EQ(run.err, "mzbasic: b.txt: 'same.mzf' was written for an earlier file; not replaced\n");
  EXPECT_EQ(dir.Read("same.mzf").substr(128), Bytes({6, 0, 10, 0, 0x8F, 0, 0, 0}));
}

// hello.txt already exists but is not an input, so list without -o replaces it; an -o naming an
// input is refused instead.
TEST(MzbasicProgram, AnInputIsNeverReplaced) {
  TempDir dir;
  dir.Write("hello.txt", kListing);
  dir.Write("in.mzf", kMzf);
  RunResult run = RunProgram(MzbasicExe(), {"list", "in.mzf"}, dir.path());
  // hello.txt exists but is no input: replaced only once the new listing is complete.
  EXPECT_EQ(run.status, 0);
  run = RunProgram(MzbasicExe(), {"list", "-o", "in.mzf", "in.mzf"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "mzbasic: in.mzf: 'in.mzf' is an input file; not replaced\n");
  EXPECT_EQ(dir.Read("in.mzf"), kMzf);
}

// Each input is reported on its own and the rest still run; none.mzf never exists, so the 3 files
// left are exactly the 3 written.
TEST(MzbasicProgram, FilesThatHoldNoBasicProgramAreRefused) {
  TempDir dir;
  dir.Write("code.mzf", Mzf(1, "CODE", Bytes({0xC9})));
  dir.Write("short.mzf", MzfHeader(5, "SHORT", 10, 0x6BCF, 0) + Bytes({1, 2}));
  dir.Write("tiny.mzf", Bytes({5, 1, 2}));
  RunResult run = RunProgram(MzbasicExe(), {"list", "code.mzf", "short.mzf", "tiny.mzf", "none.mzf"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "mzbasic: code.mzf: file type 1, not a BASIC program (2 or 5)\n"
            "mzbasic: short.mzf: 2 bytes of program, fewer than the 10 of its header\n"
            "mzbasic: tiny.mzf: 3 bytes, too short for an MZF header\n"
            "mzbasic: none.mzf: cannot be opened\n");
  EXPECT_EQ(dir.Files().size(), 3u);
}

// Program bytes with no MZF header give a listing with only the #dialect directive: there is no
// name, type or address to write.
TEST(MzbasicProgram, BareProgramBytesAreListedInTheDialectGiven) {
  TempDir dir;
  dir.Write("prog.btx", kProgram);
  RunResult run = RunProgram(MzbasicExe(), {"list", "-o", "-", "prog.btx"}, dir.path(),
                             kFileOnStdout);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "#dialect mz700\r\n10 PRINT \"Hi{CLR}\":GOTO 10\r\n20 A=0.01:\r\n");
}

// A name is split into folders as the host splits paths: on Linux a backslash is part of a file
// name, so `dir\prog.txt` is one file in this folder and its program is named after all of it;
// on Windows it is prog.txt in the folder dir.
TEST(MzbasicProgram, TheFileNameIsTakenAsTheHostSplitsPaths) {
  TempDir dir;
  const std::string text = "10 PRINT \"HI\"\n";
  std::map<std::string, std::string> expected;
  if (TestingWindowsPrograms()) {
    dir.MakeDir("dir");
    dir.Write("dir/prog.txt", text);
    // On Windows the folder appears in the map as "<dir>" and its prog.txt is not listed there;
    // the output lands in the working folder, not beside the input.
    expected = {{"dir", "<dir>"}};
  } else {
    dir.Write("dir\\prog.txt", text);
    expected = {{"dir\\prog.txt", text}};
  }
  RunResult run = RunProgram(MzbasicExe(), {"tokenize", "dir\\prog.txt"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string written = TestingWindowsPrograms() ? "prog.mzf" : "dir\\prog.mzf";
  // 13 bytes is "10 PRINT \"HI\"" tokenized, on both hosts.
  EXPECT_EQ(run.out, "dir\\prog.txt: 13 bytes, type 5, load 6BCF, exec 0000 -> " + written + "\n");
  std::map<std::string, std::string> files = dir.Files();
  ASSERT_EQ(files.count(written), 1u);
  // The program's name, in the machine's lower-case codes: "dir\prog" or "prog".
  const std::string name = TestingWindowsPrograms()
                               ? Bytes({0x9E, 0x9D, 0xB7, 0x97, 0x0D})
                               : Bytes({0x9C, 0xA6, 0x9D, 0x5C, 0x9E, 0x9D, 0xB7, 0x97, 0x0D});
  // Offset 1 skips the header's first byte, the file type, so only the name codes are compared.
  EXPECT_EQ(files[written].substr(1, name.size()), name);
  files.erase(written);
  EXPECT_TRUE(files == expected);
}

// Help and version go to standard output with status 0.
TEST(MzbasicProgram, HelpVersionAndUsageErrors) {
  TempDir dir;
  RunResult help = RunProgram(MzbasicExe(), {"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: mzbasic list", 0), 0u);
  EXPECT_EQ(help.err, "");
  RunResult version = RunProgram(MzbasicExe(), {"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("mzbasic ", 0), 0u);
  EXPECT_EQ(version.err, "");
  // Each is wrong: no command, an unknown command, list without an input, -n with list, an unknown
  // dialect, type 3, an address past 16 bits, one -o for two inputs, and -o without a value.
  const std::vector<std::vector<std::string>> wrong = {
      {}, {"print"}, {"list"}, {"list", "-n", "X", "a"}, {"tokenize", "-d", "msx", "a"},
      {"tokenize", "--type", "3", "a"}, {"tokenize", "--load", "10000", "a"},
      {"list", "-o", "x", "a", "b"}, {"tokenize", "-o"}};
  for (const std::vector<std::string>& args : wrong) {
    RunResult run = RunProgram(MzbasicExe(), args, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: mzbasic list"), std::string::npos);
  }
  // Not one usage error may leave a file behind.
  EXPECT_TRUE(dir.Files().empty());
}

}  // namespace
