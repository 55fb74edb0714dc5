// The host's side of the files, checked on the host that runs the test: on Linux in the test
// program, on Windows in the cross-built unit test program under wine. Only hostio/ and the
// standard library are used, so the same cases run on both.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "hostio/files.h"
#include "hostio/filelock.h"
#include "hostio/infile.h"
#include "hostio/names.h"
#include "hostio/outfile.h"

namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A fresh folder under the system's temporary folder, removed at the end of the test.
class Scratch {
 public:
  Scratch() {
    for (int i = 0;; ++i) {
      path_ = fs::temp_directory_path() /
              ("mzhostio-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + std::to_string(i));
      if (fs::create_directory(path_)) break;
    }
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string Name(const std::u8string& name) const { return Utf8(path_ / name); }
  void Write(const std::u8string& name, const std::string& bytes) const {
    std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
    file << bytes;
  }
  std::string Read(const std::u8string& name) const {
    std::ifstream file(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  size_t Count() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(path_), fs::directory_iterator()));
  }

 private:
  fs::path path_;
};

}  // namespace

TEST(HostFiles, PathsSplitAsTheHostSplitsThem) {
  EXPECT_STREQ(PathFileName("a/b/c.mzf"), "c.mzf");
  EXPECT_STREQ(PathFileName("c.mzf"), "c.mzf");
  EXPECT_STREQ(PathFileName("a/"), "");
  if (kHostChangesNames) {
    EXPECT_STREQ(PathFileName("..\\in\\x.mzf"), "x.mzf");
    EXPECT_STREQ(PathFileName("C:x.mzf"), "x.mzf");
    EXPECT_STREQ(PathFileName("D:\\tapes/side a.wav"), "side a.wav");
  } else {
    EXPECT_STREQ(PathFileName("..\\in\\x.mzf"), "..\\in\\x.mzf");
    EXPECT_STREQ(PathFileName("C:x.mzf"), "C:x.mzf");
  }
}

// A stem is the file name without its last extension; a name that begins with its only dot is
// all stem. Folders go as the host splits them: on Linux a backslash is part of a name.
TEST(HostFiles, StemsAreTakenAsTheHostSplitsPaths) {
  struct Case {
    const char* path;
    const char* onLinux;
    const char* onWindows;
  };
  const Case cases[] = {
      {"tape.wav", "tape", "tape"},
      {"a/b/side a.wav", "side a", "side a"},
      {"a_very_long_recording_name_here.wav", "a_very_long_recording_name_here",
       "a_very_long_recording_name_here"},
      {"x.tar.gz", "x.tar", "x.tar"},
      {".profile", ".profile", ".profile"},
      {"dir/", "", ""},
      {"noext", "noext", "noext"},
      {"dir\\prog.txt", "dir\\prog", "prog"},
      {"..\\Tapes\\side a.wav", "..\\Tapes\\side a", "side a"},
      {"D:\\Tapes\\side a.wav", "D:\\Tapes\\side a", "side a"},
      {"C:x.mzf", "C:x", "x"},
      {"a.b/c", "c", "c"},
  };
  for (const Case& c : cases) {
    PathStem stem = PathStemOf(c.path);
    EXPECT_EQ(std::string(stem.begin, stem.length), kHostChangesNames ? c.onWindows : c.onLinux)
        << c.path;
  }
}

TEST(HostFiles, NamesAreMadeHoldable) {
  char name[16] = "a:b.mzf";
  MakeHostFileName(name);
  EXPECT_STREQ(name, kHostChangesNames ? "a_b.mzf" : "a:b.mzf");
  char device[16] = "con.mzf";
  MakeHostFileName(device);
  EXPECT_STREQ(device, kHostChangesNames ? "con_.mzf" : "con.mzf");
}

// An output replaces the old file only when committed, in one step, and leaves nothing beside it;
// a discarded one leaves the old file as it was. Names outside ASCII work alike.
TEST(HostFiles, OutputsReplaceWholeOrNotAtAll) {
  for (const std::u8string& name : {std::u8string(u8"out.bin"), std::u8string(u8"\u00fcber \u20ac.bin")}) {
    Scratch dir;
    dir.Write(name, "old bytes");
    const std::string bytes("new\r\n\x1A\0bytes\n", 14);
    ASSERT_TRUE(WriteWholeFile(dir.Name(name).c_str(), bytes.data(), bytes.size(), true));
    EXPECT_EQ(dir.Read(name), bytes);
    EXPECT_EQ(dir.Count(), 1u);

    OutputFile out;
    ASSERT_TRUE(OpenOutput(&out, dir.Name(name).c_str()));
    WriteOutput(&out, "discarded", 9);
    DiscardOutput(&out);
    EXPECT_EQ(dir.Read(name), bytes);
    EXPECT_EQ(dir.Count(), 1u);

    FILE* in = OpenInputFile(dir.Name(name).c_str());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(InputFileLength(in), static_cast<long>(bytes.size()));
    std::string read(bytes.size(), '\0');
    EXPECT_EQ(ReadInput(in, read.data(), read.size()), bytes.size());
    EXPECT_EQ(read, bytes);
    // On Linux a file being read can be replaced meanwhile. Windows refuses to rename over a
    // file that a handle holds open (the commit tries again for a while), so there the reader
    // is done first.
    if (kHostChangesNames) (void)std::fclose(in);
    ASSERT_TRUE(WriteWholeFile(dir.Name(name).c_str(), "x", 1, false));
    if (!kHostChangesNames) (void)std::fclose(in);
    EXPECT_EQ(dir.Read(name), "x");
  }
}

// A new output is its owner's to read and to replace, whatever the process's mask takes from the
// others (the web build's C library starts with a mask of 0777, which left files of mode 0).
TEST(HostFiles, NewOutputsStayTheOwners) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have no mode bits";
#else
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0277}, mode_t{0777}}) {
    Scratch dir;
    const std::string name = dir.Name(u8"new.mzf");
    const mode_t before = umask(mask);
    const bool written = WriteWholeFile(name.c_str(), "one", 3, false);
    struct stat info = {};
    const int statStatus = stat(name.c_str(), &info);
    const bool replaced = WriteWholeFile(name.c_str(), "two", 3, false);
    umask(before);
    SCOPED_TRACE(mask);
    ASSERT_TRUE(written);
    ASSERT_EQ(statStatus, 0);
    EXPECT_EQ(info.st_mode & 0777, (0666 & ~mask) | 0600);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(dir.Read(u8"new.mzf"), "two");
  }
#endif
}

TEST(HostFiles, FoldersAreNeitherInputsNorOutputs) {
  Scratch dir;
  fs::create_directory(fs::path(dir.Name(u8"folder")));
  OutputFile out;
  EXPECT_FALSE(OpenOutput(&out, dir.Name(u8"folder").c_str()));
  EXPECT_EQ(OpenInputFile(dir.Name(u8"folder").c_str()), nullptr);
  EXPECT_EQ(OpenInputFile(dir.Name(u8"missing").c_str()), nullptr);
  EXPECT_EQ(dir.Count(), 1u);
}

TEST(HostFiles, TheSameFileUnderTwoNames) {
  Scratch dir;
  dir.Write(u8"a.mzf", "a");
  dir.Write(u8"b.mzf", "a");
  fs::create_directory(fs::path(dir.Name(u8"sub")));
  const std::string a = dir.Name(u8"a.mzf");
  const std::string again = dir.Name(u8"sub") + "/../a.mzf";
  EXPECT_TRUE(SameExistingFile(a.c_str(), again.c_str()));
  EXPECT_FALSE(SameExistingFile(a.c_str(), dir.Name(u8"b.mzf").c_str()));
  EXPECT_FALSE(SameExistingFile(a.c_str(), dir.Name(u8"missing").c_str()));
  EXPECT_FALSE(SameExistingFile(dir.Name(u8"sub").c_str(), dir.Name(u8"sub").c_str()));
  EXPECT_TRUE(FileExists(a.c_str()));
  EXPECT_TRUE(FileExists(dir.Name(u8"sub").c_str()));
  EXPECT_FALSE(FileExists(dir.Name(u8"missing").c_str()));
}

TEST(HostFiles, DescriptorsReadFromAnyOffset) {
  Scratch dir;
  dir.Write(u8"r.wav", "0123456789");
  int failure = 0;
  int error = 0;
  int fd = OpenReadDescriptor(dir.Name(u8"r.wav").c_str(), &failure, &error);
  ASSERT_GE(fd, 0);
  int second = DuplicateDescriptor(fd);
  ASSERT_GE(second, 0);
  char bytes[4] = {};
  EXPECT_EQ(ReadDescriptorAt(fd, bytes, 3, 6), 3);
  EXPECT_EQ(std::string(bytes, 3), "678");
  EXPECT_EQ(ReadDescriptorAt(second, bytes, 4, 0), 4);
  EXPECT_EQ(std::string(bytes, 4), "0123");
  CloseDescriptor(second);
  CloseDescriptor(fd);
  EXPECT_LT(OpenReadDescriptor(dir.Name(u8"missing.wav").c_str(), &failure, &error), 0);
  EXPECT_EQ(failure, kReadOpenMissing);
  fs::create_directory(fs::path(dir.Name(u8"folder.wav")));
  EXPECT_LT(OpenReadDescriptor(dir.Name(u8"folder.wav").c_str(), &failure, &error), 0);
  EXPECT_EQ(failure, kReadOpenUnreadable);
}

// The lock is taken and given back, and again after that; while it is held the file can be
// read and replaced.
TEST(HostFiles, TheLockLetsTheFileBeReadAndReplaced) {
  Scratch dir;
  dir.Write(u8"MZ700.qd", "image");
  const std::string image = dir.Name(u8"MZ700.qd");
  for (int round = 0; round < 2; ++round) {
    FileLock lock = LockFile(image.c_str(), nullptr);
    EXPECT_NE(lock, kNoLock);
    FILE* in = OpenInputFile(image.c_str());
    ASSERT_NE(in, nullptr);
    char bytes[5] = {};
    EXPECT_EQ(ReadInput(in, bytes, 5), 5u);
    (void)std::fclose(in);
    EXPECT_EQ(std::string(bytes, 5), "image");
    EXPECT_TRUE(WriteWholeFile(image.c_str(), "image", 5, true));
    UnlockFile(lock);
  }
  EXPECT_EQ(dir.Count(), 1u);
}
