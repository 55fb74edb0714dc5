/*
 * Runs the programs under test and manages the temporary directories the tests work in. The build
 * under test is picked once from MZ_TEST_PROGRAM_DIR and MZ_TEST_PROGRAM_KIND. With the directory
 * unset, the programs built here run as they are; with it set, each program's base name is looked
 * up in that directory with the kind's suffix, and started through MZ_TEST_RUNNER when that
 * variable is set. RunProgram forks, sets resource limits in the child and reads stdout and stderr
 * at once. For programs of the build under test, it turns Windows CR LF back into LF. TempDir
 * makes a fresh directory under TMPDIR or /tmp and removes the whole tree when it is destroyed.
 */
#include "tests/support/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset.
  return value != nullptr && *value != '\0' ? value : nullptr;
}

struct KindOfBuild {
  const char* name;  // MZ_TEST_PROGRAM_KIND
  ProgramKind kind;
  const char* suffix;  // of the program files
};

const KindOfBuild kKindsOfBuild[] = {
    {"windows", ProgramKind::kWindows, ".exe"},
    {"wasm", ProgramKind::kWasm, ".js"},
};

// The kind of build under test, from the environment; nullptr for the programs built here.
const KindOfBuild* BuildUnderTest() {
  // Evaluated on the first call and kept. An unknown or missing kind throws when the directory is
  // set.
  static const KindOfBuild* const kind = []() -> const KindOfBuild* {
    if (Environment("MZ_TEST_PROGRAM_DIR") == nullptr) return nullptr;
    const char* name = Environment("MZ_TEST_PROGRAM_KIND");
    for (const KindOfBuild& known : kKindsOfBuild) {
      if (name != nullptr && std::strcmp(name, known.name) == 0) return &known;
    }
    throw std::runtime_error("MZ_TEST_PROGRAM_DIR is set: MZ_TEST_PROGRAM_KIND must be windows or wasm");
  }();
  return kind;
}

// The program built here, or the same program of the build under test.
std::string ProgramUnderTest(const std::string& built) {
  const KindOfBuild* other = BuildUnderTest();
  if (other == nullptr) return built;
  // Keeps what follows the last '/'; e.g. "/b/velkor" with the Windows kind becomes
  // "<dir>/velkor.exe". A name without '/' gives npos, and npos + 1 is 0, so the whole name is
  // kept.
  return std::string(Environment("MZ_TEST_PROGRAM_DIR")) + "/" +
         built.substr(built.rfind('/') + 1) + other->suffix;
}

// A program of the build under test, as opposed to the other tools a test runs (python3).
bool IsProgramUnderTest(const std::string& exe) {
  const KindOfBuild* other = BuildUnderTest();
  if (other == nullptr) return false;
  const size_t length = std::strlen(other->suffix);
  // A name counts only if it is longer than the suffix and ends with it, so ".exe" alone does not.
  return exe.size() > length && exe.compare(exe.size() - length, length, other->suffix) == 0;
}

}  // namespace

ProgramKind ProgramsUnderTest() {
  const KindOfBuild* other = BuildUnderTest();
  return other == nullptr ? ProgramKind::kNative : other->kind;
}

bool TestingWindowsPrograms() { return ProgramsUnderTest() == ProgramKind::kWindows; }

bool TestingWasmPrograms() { return ProgramsUnderTest() == ProgramKind::kWasm; }

// Windows text: every LF of the output comes as CR LF.
std::string FromProgramText(const std::string& text) {
  // Each CR LF pair loses its CR. A LF without a CR before it puts a leading "<bare LF>" line on
  // the text, so the comparison fails visibly; a lone CR is kept.
  if (!TestingWindowsPrograms()) return text;
  std::string plain;
  bool bare = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) bare = true;
    plain += text[i];
  }
  return bare ? "<bare LF>\n" + plain : plain;
}

std::vector<std::string> ProgramCommand(const std::string& exe) {
  const char* runner = Environment("MZ_TEST_RUNNER");
  // The runner goes in front only for programs of the build under test; other tools such as
  // python3 run directly.
  if (IsProgramUnderTest(exe) && runner != nullptr) return {runner, exe};
  return {exe};
}

std::string VelkorExe() { return ProgramUnderTest(VELKOR_EXE); }
std::string DrasilExe() { return ProgramUnderTest(DRASIL_EXE); }
std::string PandrelExe() { return ProgramUnderTest(PANDREL_EXE); }
std::string MztapeExe() { return ProgramUnderTest(MZTAPE_EXE); }
std::string MzbasicExe() { return ProgramUnderTest(MZBASIC_EXE); }

namespace {

// Reads at most one chunk per call, so the poll loop serves both pipes in turn. End of file, or
// any error other than EINTR, marks the pipe closed; EINTR leaves it open for the next poll.
void Drain(int fd, std::string* to, bool* open) {
  char chunk[4096];
  ssize_t n = read(fd, chunk, sizeof chunk);
  if (n > 0) {
    to->append(chunk, static_cast<size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    *open = false;
  }
}

// lstat makes a symbolic link get unlinked rather than followed. A directory is made writable and
// searchable first, so entries inside one that a test made read-only can still be removed.
void RemoveTree(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    chmod(path.c_str(), 0700);
    if (DIR* dir = opendir(path.c_str())) {
      while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") RemoveTree(path + "/" + name);
      }
      closedir(dir);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& dir, const RunOptions& options) {
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // In the child, stdout and stderr go to the pipes and stdin to /dev/null, so a program that
    // reads input sees end of file at once.
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(outPipe[1]);
    close(errPipe[0]);
    close(errPipe[1]);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    // Exit code 126 marks a child that could not enter `dir`, and 127 one whose program did not
    // start.
    if (chdir(dir.c_str()) != 0) _exit(126);
    rlimit cpu = {30, 30};  // a hang ends the test instead of the suite
    setrlimit(RLIMIT_CPU, &cpu);
    if (options.fileSizeLimit >= 0) {
      // With SIGXFSZ ignored, a write past the size limit fails with an error the program sees,
      // instead of killing it.
      signal(SIGXFSZ, SIG_IGN);
      rlimit size = {static_cast<rlim_t>(options.fileSizeLimit),
                     static_cast<rlim_t>(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &size);
    }
    if (options.dataLimit >= 0) {
      rlimit data = {static_cast<rlim_t>(options.dataLimit), static_cast<rlim_t>(options.dataLimit)};
      setrlimit(RLIMIT_DATA, &data);
    }
    std::vector<std::string> command = ProgramCommand(exe);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The parent closes its write ends; otherwise the pipes would never reach end of file.
  close(outPipe[1]);
  close(errPipe[1]);
  RunResult result;
  bool outOpen = true;
  bool errOpen = true;
  // Both pipes are read until each one closes, so a child that fills one pipe while the other
  // stays empty cannot block. A closed pipe goes to poll as -1, which poll skips.
  while (outOpen || errOpen) {
    pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0}, {errOpen ? errPipe[0] : -1, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (outOpen && fds[0].revents) Drain(outPipe[0], &result.out, &outOpen);
    if (errOpen && fds[1].revents) Drain(errPipe[0], &result.err, &errOpen);
  }
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal reports 128 plus the signal number, as shells do; this includes a
  // kill by the CPU limit.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (IsProgramUnderTest(exe)) {
    // With bytesOnStdout set, stdout stays raw bytes; stderr is always converted.
    if (!options.bytesOnStdout) result.out = FromProgramText(result.out);
    result.err = FromProgramText(result.err);
  }
  return result;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the six X characters with a unique suffix and creates the directory with mode
  // 0700.
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/mzt.XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = buffer.data();
}

TempDir::~TempDir() { RemoveTree(path_); }

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  // Any existing file is truncated; a failure to open or write throws, naming the fixture.
  std::ofstream file(Path(name), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write fixture " + name);
}

std::string TempDir::Read(const std::string& name) const {
  // A file that cannot be opened reads as empty.
  std::ifstream file(Path(name), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Errors are ignored, including an existing directory.
void TempDir::MakeDir(const std::string& name) const { mkdir(Path(name).c_str(), 0755); }

// lstat makes a dangling symbolic link count as existing.
bool TempDir::Exists(const std::string& name) const {
  struct stat info;
  return lstat(Path(name).c_str(), &info) == 0;
}

// Maps each entry of one directory level to its content: "<dir>" for a subdirectory, "-> target"
// for a symbolic link, the bytes for anything else. A missing directory gives an empty map.
std::map<std::string, std::string> TempDir::FilesIn(const std::string& subdir) const {
  std::map<std::string, std::string> files;
  const std::string prefix = subdir.empty() ? "" : subdir + "/";
  DIR* dir = opendir(subdir.empty() ? path_.c_str() : Path(subdir).c_str());
  if (dir == nullptr) return files;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = Path(prefix + name);
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      files[name] = "<dir>";
    } else if (S_ISLNK(info.st_mode)) {
      char target[4096];
      ssize_t n = readlink(path.c_str(), target, sizeof target);
      // readlink does not terminate the target with a zero byte, so only the returned length is
      // used; on failure the value is "-> " alone.
      files[name] = "-> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    } else {
      files[name] = Read(prefix + name);
    }
  }
  closedir(dir);
  return files;
}
