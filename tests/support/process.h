// Running the built programs in a directory of their own, as a user would.
#pragma once

#include <map>
#include <string>
#include <vector>

struct RunOptions {
  long fileSizeLimit = -1;  // RLIMIT_FSIZE for the program (SIGXFSZ ignored); -1 for none
  long dataLimit = -1;      // RLIMIT_DATA (heap and private mappings) in bytes; -1 for none
  bool bytesOnStdout = false;  // standard output carries a file's bytes, not text: kept as it
                               // came on every host
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output
  std::string err;  // standard error: empty for every clean run
};

RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& dir, const RunOptions& options = {});

// A fresh temporary directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  void MakeDir(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // Every entry of the directory: regular files with their bytes, directories as "<dir>",
  // symbolic links as "-> target".
  std::map<std::string, std::string> Files() const { return FilesIn(""); }
  // The same for a directory inside this one ("" for this one itself).
  std::map<std::string, std::string> FilesIn(const std::string& subdir) const;

 private:
  std::string path_;
};

// The programs under test: the ones this build made, or those of another build when
// MZ_TEST_PROGRAM_DIR names their folder and MZ_TEST_PROGRAM_KIND their kind, each started
// through the program MZ_TEST_RUNNER:
//   windows  <name>.exe, run by wine. Their standard output and error must end every line in
//            CR LF; RunProgram hands them on with LF, and with a line "<bare LF>" first when a
//            line ended otherwise.
//   wasm     <name>.js, the web build's programs, run by node on the host's files.
std::string VelkorExe();
std::string DrasilExe();
std::string PandrelExe();
std::string MztapeExe();
std::string MzbasicExe();

enum class ProgramKind { kNative, kWindows, kWasm };
ProgramKind ProgramsUnderTest();

// True when the programs under test are the Windows ones.
bool TestingWindowsPrograms();
// True when they are the web build's, under node.
bool TestingWasmPrograms();

// The start of the command that runs `exe`: the runner first for a program of another build.
std::vector<std::string> ProgramCommand(const std::string& exe);

// A program's standard output or error as the tests compare it: LF line ends (see above).
std::string FromProgramText(const std::string& text);
