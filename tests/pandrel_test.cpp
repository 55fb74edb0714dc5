// Pandrel, the packer, run as a user runs it: MZF files in, "QDisk.mzq" and a directory out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/expect.h"
#include "tests/support/media.h"
#include "tests/support/process.h"

namespace {

RunResult Pandrel(const TempDir& dir, const std::vector<std::string>& args,
                  const RunOptions& options = {}) {
  return RunProgram(PandrelExe(), args, dir.path(), options);
}

// The packer's output around the lines of its files.
std::string PandrelOutput(const std::string& lines, int end) {
  // The packer's "End:" line carries the offset just past the last stored file, 8 when nothing is
  // stored, and the caller adds any further error line behind the final newline.
  return kPandrelHead + lines + PandrelEndLine(end) + "\n";
}

}  // namespace

TEST(Pandrel, WithoutFilesWritesAnEmptyImage) {
  TempDir dir;
  ExpectRun(Pandrel(dir, {}), 0, PandrelOutput("", 8));
  std::string image = PandrelImage({});
  // The empty image is 61471 bytes; its last 20 bytes, from offset 61451, are "CRC" and 17 bytes
  // of 0xFF.
  ASSERT_EQ(image.size(), 61471u);
  // Byte 4 counts the stored files twice over: 0 here, 10 for five files and 66 for 33 in the
  // tests below.
  EXPECT_EQ(image[4], 0);
  EXPECT_EQ(image.substr(61451), "CRC" + Repeat(0xFF, 17));
  ExpectFiles(dir, {{"QDisk.mzq", image}});
}

// Of every file type only 5 (RB) changes: it is stored as 2 (BTX), an empty one too.
TEST(Pandrel, StoresType5AsType2AndEveryOtherTypeAsItIs) {
  const int types[] = {5, 0, 1, 2, 3, 4, 6, 7, 10, 15, 0x85, 0xFF};
  TempDir dir;
  std::vector<std::string> args;
  std::vector<QdFile> stored;
  std::string lines;
  // Each record begins where the last ended: at 8 for the first, then 84 bytes plus its data, so
  // 8, 93 and so on for one-byte files.
  int at = 8;
  for (int type : types) {
    char name[8];
    std::snprintf(name, sizeof name, "T%02X", type);
    // Type 0x85 gets no data, so its record takes 84 bytes and its size column reads 0000.
    std::string data = type == 0x85 ? "" : "x";
    dir.Write(std::string(name) + ".mzf", Mzf(type, name, data));
    args.push_back(std::string(name) + ".mzf");
    stored.push_back(PandrelStored(type == 5 ? 2 : type, name, data));
    char line[80];
    // The listing line: position, quoted name padded to 19, record offset in six hex digits, data
    // size in four, then load and exec, which Mzf defaults to 1200H.
    std::snprintf(line, sizeof line, "%2zu: %-19s   %06x   %04zx  1200  1200\n", stored.size(),
                  ("'" + std::string(name) + "'").c_str(), at, data.size());
    lines += line;
    at += 84 + static_cast<int>(data.size());
  }
  ExpectRun(Pandrel(dir, args), 0, PandrelOutput(lines, at));
  EXPECT_EQ(FirstDifference(dir.Read("QDisk.mzq"), PandrelImage(stored)), "");
}

TEST(Pandrel, TakesALeadingDashVOnlyBeforeFurtherArguments) {
  const std::string mzf = Mzf(1, "ONE", "1");
  const std::string line = " 1: 'ONE'                 000008   0001  1200  1200\n";
  const std::string image = PandrelImage({PandrelStored(1, "ONE", "1")});
  struct Case {
    std::vector<std::string> args;
    std::string lines;
    int end;
    std::string image;
  };
  // "-v" is taken as an option only when it comes first and more arguments follow; alone, later or
  // as "-V" it is a name that is not found, and nothing else changes.
  const Case cases[] = {
      {{"-v"}, "WARNING: File '-v' not found!\n", 8, PandrelImage({})},
      {{"-v", "one.mzf"}, line, 8 + 85, image},
      {{"one.mzf", "-v"}, line + "WARNING: File '-v' not found!\n", 8 + 85, image},
      {{"-V", "one.mzf"}, "WARNING: File '-V' not found!\n" + line, 8 + 85, image},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("one.mzf", mzf);
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    ExpectRun(Pandrel(dir, c.args), 0, PandrelOutput(c.lines, c.end));
    ExpectFiles(dir, {{"QDisk.mzq", c.image}, {"one.mzf", mzf}});
  }
}

TEST(Pandrel, StoresFilesInOrderAndSkipsWhatItCannotUse) {
  TempDir dir;
  std::string comment = Counting(104, 0x30);
  std::map<std::string, std::string> files = {
      {"a.mzf", Mzf(5, "HELLO", "12345")},
      {"b.mzf", Mzf(1, "ABCDEFGHIJKLMNOPQ", Counting(300), 0xC000, 0xC003, comment)},
      // Behind the name's CR stand other bytes: the packer stops at the CR.
      {"c.mzf", Mzf(1, "AB\rXYZ\x16\x16\xA5QRSTUVWX", Counting(10), 0x0000, 0xFFFF)},
      {"d.mzf", Mzf(3, std::string("\xA1\x00\x7F\xC0Z", 5), "d", 0x8000, 0x8001)},
      {"e.mzf", MzfHeader(5, "EMPTY", 0, 0x1234, 0x5678)},
      {"short.mzf", Repeat(0x01, 127)},
      {"nothing.mzf", ""},
  };
  // The map writes the files in name order, but the argument list below sets the order in which
  // they are stored and numbered.
  for (const auto& file : files) dir.Write(file.first, file.second);
  dir.MakeDir("sub");

  // A missing name and a directory both give "not found"; the 127-byte and empty files are too
  // short for a header and are skipped, and none of them takes a number.
  RunResult run = Pandrel(dir, {"a.mzf", "missing.mzf", "b.mzf", "sub", "c.mzf", "short.mzf",
                                "d.mzf", "nothing.mzf", "e.mzf"});
  // Offsets traced: 8 + 84 + 5 = 0x61; 0x61 + 84 + 300 = 0x1e1; + 84 + 10 = 0x23f; + 85 = 0x294; +
  // 84 + 0 = 0x2e8, the End value.
  ExpectRun(run, 0,
            PandrelOutput(" 1: 'HELLO'               000008   0005  1200  1200\n"
                          "WARNING: File 'missing.mzf' not found!\n"
                          " 2: 'ABCDEFGHIJKLMNOPQ'   000061   012c  c000  c003\n"
                          "WARNING: File 'sub' not found!\n"
                          " 3: 'AB'                  0001e1   000a  0000  ffff\n"
                          "ERROR: Wrong file size 'short.mzf' (Skip).\n"
                          " 4: 'a _|Z'               00023f   0001  8000  8001\n"
                          "ERROR: Wrong file size 'nothing.mzf' (Skip).\n"
                          " 5: 'EMPTY'               000294   0000  1234  5678\n",
                          0x2e8));

  std::string image = PandrelImage({
      PandrelStored(2, "HELLO", "12345"),
      PandrelStored(1, "ABCDEFGHIJKLMNOPQ", Counting(300), 0xC000, 0xC003, comment.substr(0, 38)),
      PandrelStored(1, "AB", Counting(10), 0x0000, 0xFFFF),
      PandrelStored(3, std::string("\xA1\x00\x7F\xC0Z", 5), "d", 0x8000, 0x8001),
      PandrelStored(2, "EMPTY", "", 0x1234, 0x5678),
  });
  EXPECT_EQ(image[4], 10);
  files["QDisk.mzq"] = image;
  // ExpectFiles lists a directory as "<dir>"; the packer must leave the input files and "sub" as
  // they were.
  files["sub"] = "<dir>";
  ExpectFiles(dir, files);
}

TEST(Pandrel, StopsAfterThe33rdStoredFile) {
  TempDir dir;
  std::vector<std::string> args;
  std::vector<QdFile> stored;
  std::string lines;
  for (int i = 1; i <= 40; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "F%02d", i);
    dir.Write(std::string(name) + ".mzf", Mzf(1, name, std::string(1, static_cast<char>(i))));
    args.push_back(std::string(name) + ".mzf");
    // Files 34 to 40 exist and are named on the command line but are neither stored nor listed,
    // and no warning is printed for them.
    if (i > 33) continue;
    stored.push_back(PandrelStored(1, name, std::string(1, static_cast<char>(i))));
    char line[80];
    std::snprintf(line, sizeof line, "%2d: '%s'                 %06x   0001  1200  1200\n", i, name,
                  8 + 85 * (i - 1));
    lines += line;
  }
  RunResult run = Pandrel(dir, args);
  ExpectRun(run, 0, PandrelOutput(lines, 8 + 85 * 33));
  std::string image = dir.Read("QDisk.mzq");
  EXPECT_EQ(FirstDifference(image, PandrelImage(stored)), "");
  EXPECT_EQ(image[4], 66);
}

TEST(Pandrel, DataShorterThanSizeLeavesWhatTheImageHeld) {
  // Size 61400 and no data at all: the data area keeps the fill, the empty image's closing "CRC"
  // and the 0xFF behind it; the file's own "CRC" follows at 89 + 61400.
  std::string mzf = MzfHeader(1, "HOLLOW", 61400, 0x1200, 0x1200) + Counting(10, 0x80);
  // The file's data starts at offset 89 of the image, so its 10 real bytes fill 89 to 98, and from
  // 99 on the data area shows what the empty image already held there.
  std::string held = PandrelImage({}) + Repeat(0xFF, 100);
  std::string data = Counting(10, 0x80) + held.substr(99, 61390);
  TempDir dir;
  dir.Write("hollow.mzf", mzf);
  ExpectRun(Pandrel(dir, {"hollow.mzf"}), 0,
            PandrelOutput(" 1: 'HOLLOW'              000008   efd8  1200  1200\n", 8 + 84 + 61400));
  std::string image = dir.Read("QDisk.mzq");
  // 89 + 61400 data bytes + 3 for "CRC" reach 61492, and two bytes of 0xFF follow: 61494.
  EXPECT_EQ(image.size(), 61494u);
  EXPECT_EQ(FirstDifference(image, PandrelImage({PandrelStored(1, "HOLLOW", data)})), "");
}

TEST(Pandrel, ImageLengthFollowsTheEndOfTheLastFile) {
  struct Case {
    int size;
    size_t length;
  };
  // The last "CRC" ends at 92 + size; 61359 ends it just before the empty image's closing "CRC".
  const Case cases[] = {{61359, 61471}, {61378, 61471}, {61379, 61473}, {62000, 62094}};
  for (const Case& c : cases) {
    TempDir dir;
    std::string data = Counting(static_cast<size_t>(c.size), 3);
    dir.Write("f.mzf", Mzf(1, "F", data));
    SCOPED_TRACE(c.size);
    RunResult run = Pandrel(dir, {"f.mzf"});
    EXPECT_EQ(run.status, 0);
    std::string image = dir.Read("QDisk.mzq");
    EXPECT_EQ(image.size(), c.length);
    EXPECT_EQ(FirstDifference(image, PandrelImage({PandrelStored(1, "F", data)})), "");
    EXPECT_EQ(image.substr(89 + c.size, 3), "CRC");
    // Behind it: the empty image's closing "CRC" when the file ends before it, then 0xFF.
    std::string behind =
        c.size == 61359 ? "CRC" + Repeat(0xFF, 17) : Repeat(0xFF, c.length - 92 - c.size);
    EXPECT_EQ(image.substr(92 + c.size), behind);
  }
}

TEST(Pandrel, WarnsBeyondTheStandardImageAndSkipsWhatWouldLeaveTheBuffer) {
  struct Case {
    const char* what;
    std::vector<int> sizes;
    std::string lines;
    int end;
  };
  // Sizes 65528 and 65529 are the edge of the warning; the third case traces the image's limit: S0
  // ends at 8 + 84 + 65535 = 0x1005b, S1 would end at 131071 and is skipped, S2 ends at 131070,
  // and S3, even empty, would pass it.
  const Case cases[] = {
      {"data ending at 65536", {65528}, " 1: 'S0'                  000008   fff8  1200  1200\n",
       8 + 84 + 65528},
      {"data ending at 65537",
       {65529},
       kPandrelExceeds + " 1: 'S0'                  000008   fff9  1200  1200\n",
       8 + 84 + 65529},
      {"up to the end of the buffer",
       {65535, 65360, 65359, 0},
       kPandrelExceeds + " 1: 'S0'                  000008   ffff  1200  1200\n" +
           "ERROR: Wrong file size 's1.mzf' (Skip).\n" + kPandrelExceeds +
           " 2: 'S2'                  01005b   ff4f  1200  1200\n" +
           "ERROR: Wrong file size 's3.mzf' (Skip).\n",
       131070},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args;
    std::vector<QdFile> stored;
    std::map<std::string, std::string> files;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      std::string name = "S" + std::to_string(i);
      std::string data = Counting(static_cast<size_t>(c.sizes[i]), static_cast<int>(i));
      std::string file = "s" + std::to_string(i) + ".mzf";
      files[file] = Mzf(1, name, data);
      dir.Write(file, files[file]);
      args.push_back(file);
      // Only files whose name appears in the expected lines are in the expected image, so a
      // skipped file leaves no trace in it.
      if (c.lines.find("'" + name + "'") != std::string::npos) {
        stored.push_back(PandrelStored(1, name, data));
      }
    }
    SCOPED_TRACE(c.what);
    ExpectRun(Pandrel(dir, args), 0, PandrelOutput(c.lines, c.end));
    files["QDisk.mzq"] = PandrelImage(stored);
    ExpectFiles(dir, files);
    // Past the standard size the image ends two bytes after the last file, 131072 bytes in the
    // last case.
    EXPECT_EQ(dir.Read("QDisk.mzq").size(), static_cast<size_t>(c.end) + 2);
  }
}

// A failed write exits with status 2 after the full listing and the End line, and an existing
// image must survive it unchanged.
TEST(Pandrel, FailedWriteReportsAndLeavesTheOldImage) {
  const std::string mzf = Mzf(1, "ONE", "1");
  const std::string lines = " 1: 'ONE'                 000008   0001  1200  1200\n";
  const std::string failed = kPandrelHead + lines + PandrelEndLine(8 + 85) +
                             "ERROR: Cannot write file 'QDisk.mzq'!\n";
  {
    TempDir dir;
    dir.Write("one.mzf", mzf);
    // A directory at the image name cannot be written over.
    dir.MakeDir("QDisk.mzq");
    ExpectRun(Pandrel(dir, {"one.mzf"}), 2, failed);
    ExpectFiles(dir, {{"QDisk.mzq", "<dir>"}, {"one.mzf", mzf}});
  }
  {
    TempDir dir;
    dir.Write("one.mzf", mzf);
    std::string old = PandrelImage({PandrelStored(1, "OLD", "old")});
    dir.Write("QDisk.mzq", old);
    RunOptions small;
    // The limit is set far below any image's size, so the write fails while an old image is in
    // place; the old bytes must still be there afterwards, so the write must not truncate it
    // first.
    small.fileSizeLimit = 1000;
    ExpectRun(Pandrel(dir, {"one.mzf"}, small), 2, failed);
    ExpectFiles(dir, {{"QDisk.mzq", old}, {"one.mzf", mzf}});
  }
}

TEST(Pandrel, FollowsASymbolicLinkAtTheImageName) {
  // Windows programs replace the name itself rather than writing through a link, so this case
  // holds only for the Linux build.
  if (TestingWindowsPrograms()) {
    GTEST_SKIP() << "symbolic links of Linux: the Windows programs replace the name itself";
  }
  TempDir dir;
  dir.MakeDir("out");
  // The link points at a file not yet there; the packer must create the target through it and keep
  // the link.
  ASSERT_EQ(symlink("out/disk.mzq", dir.Path("QDisk.mzq").c_str()), 0);  // not there yet
  ExpectRun(Pandrel(dir, {}), 0, PandrelOutput("", 8));
  ExpectFiles(dir, {{"QDisk.mzq", "-> out/disk.mzq"}, {"out", "<dir>"}});
  EXPECT_EQ(FirstDifference(dir.Read("out/disk.mzq"), PandrelImage({})), "");
}

// A run that packs no file leaves an image that is there as it is, and says so; without one it
// writes the empty image. The image may be a file, a symbolic link to one, or a directory (which
// cannot be written over).
TEST(Pandrel, PackingNothingNeverReplacesAnImage) {
  const std::string kept = "ERROR: No file packed, 'QDisk.mzq' not replaced!\n";
  const std::string cannotWrite = "ERROR: Cannot write file 'QDisk.mzq'!\n";
  const std::string old = PandrelImage({PandrelStored(1, "OLD", "old")});
  const std::map<std::string, std::string> inputs = {
      {"short.mzf", Repeat(0x01, 127)},
      {"nothing.mzf", ""},
  };
  struct Run {
    std::string what;
    std::vector<std::string> args;
    std::string lines;
  };
  const Run runs[] = {
      {"no arguments", {}, ""},
      {"only missing files",
       {"a.mzf", "-v"},
       "WARNING: File 'a.mzf' not found!\nWARNING: File '-v' not found!\n"},
      {"only too-short files",
       {"-v", "short.mzf", "nothing.mzf"},
       "ERROR: Wrong file size 'short.mzf' (Skip).\nERROR: Wrong file size 'nothing.mzf' (Skip).\n"},
      {"missing and too-short files",
       {"gone.mzf", "short.mzf"},
       "WARNING: File 'gone.mzf' not found!\nERROR: Wrong file size 'short.mzf' (Skip).\n"},
  };
  struct Existing {
    std::string what;
    std::map<std::string, std::string> files;  // besides the inputs; a link as "-> target"
    int status;
    std::string last;  // the line after "End:"
    std::map<std::string, std::string> after;  // what the image names hold after the run
  };
  // Only where no image exists does a run that packs nothing write the empty image and exit 0; an
  // existing file, link or empty file is kept with status 2, and a directory gives the write
  // error.
  const Existing existing[] = {
      {"no image", {}, 0, "\n", {{"QDisk.mzq", PandrelImage({})}}},
      {"an image", {{"QDisk.mzq", old}}, 2, kept, {{"QDisk.mzq", old}}},
      {"a link to an image",
       {{"disks", "<dir>"}, {"disks/side-a.mzq", old}, {"QDisk.mzq", "-> disks/side-a.mzq"}},
       2,
       kept,
       {{"disks", "<dir>"}, {"QDisk.mzq", "-> disks/side-a.mzq"}}},
      {"a directory", {{"QDisk.mzq", "<dir>"}}, 2, cannotWrite, {{"QDisk.mzq", "<dir>"}}},
      {"an empty file", {{"QDisk.mzq", ""}}, 2, kept, {{"QDisk.mzq", ""}}},
  };
  for (const Run& run : runs) {
    for (const Existing& at : existing) {
      SCOPED_TRACE(run.what + ", " + at.what);
      TempDir dir;
      for (const auto& input : inputs) dir.Write(input.first, input.second);
      for (const auto& file : at.files) {
        if (file.second == "<dir>") {
          dir.MakeDir(file.first);
        } else if (file.second.rfind("-> ", 0) == 0) {
          ASSERT_EQ(symlink(file.second.substr(3).c_str(), dir.Path(file.first).c_str()), 0);
        } else {
          dir.Write(file.first, file.second);
        }
      }
      // Nothing is packed in any run, so the End line always reads 8.
      ExpectRun(Pandrel(dir, run.args), at.status, kPandrelHead + run.lines + PandrelEndLine(8) + at.last);
      std::map<std::string, std::string> after = inputs;
      for (const auto& file : at.after) after[file.first] = file.second;
      ExpectFiles(dir, after);
      // The listing shows the link's directory only as "<dir>", so the target's bytes are compared
      // here to show they were not replaced.
      if (at.files.count("disks/side-a.mzq") != 0) {
        EXPECT_EQ(FirstDifference(dir.Read("disks/side-a.mzq"), old), "");
      }
    }
  }
}
