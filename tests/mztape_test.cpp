// mztape end to end: the built program in a fresh directory; its standard output, standard error,
// exit status and every file it writes, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "cassette/turbo.h"
#include "tests/support/process.h"
#include "tests/support/tape_shapes.h"
#include "tests/support/wav.h"

namespace {

// Little-endian 16 bits as two chars, low byte first: Le16(0x1234) gives "\x34\x12". Bits above
// the lowest 16 are dropped, so callers may pass a wider value.
std::string Le16(unsigned value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// Low half, then high half, so Le32(0x00010002) is "\x02\x00\x01\x00"; used below for float bit
// patterns and a chunk size.
std::string Le32(uint32_t value) { return Le16(value & 0xFFFF) + Le16(value >> 16); }

// Reads back what Le16 wrote; the caller keeps at + 1 inside the string.
unsigned Get16(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// An MZF file: the header (name padded with CR, a comment that is not all zero, so that the
// header is seen to be kept as recorded), then the body. `size` overrides the header's Size.
std::string Mzf(uint8_t type, const std::string& name, unsigned load, unsigned exec,
                const std::string& body, int size = -1) {
  // Offsets used: 0 type, 1 to 17 name, 18 Size, 20 load address, 22 exec address, 24 onward the
  // comment. Every other header byte stays zero.
  std::string header(128, '\0');
  header[0] = static_cast<char>(type);
  // The name takes all 17 bytes: a name of 17 characters gets no CR, and a longer one is cut to
  // 17.
  for (size_t i = 0; i < 17; ++i) header[1 + i] = i < name.size() ? name[i] : '\r';
  // A negative `size` means the body's own length; a larger value, such as 21 for a 20-byte body,
  // makes a file shorter than its header claims.
  header.replace(18, 2, Le16(size < 0 ? static_cast<unsigned>(body.size()) : size));
  header.replace(20, 2, Le16(load));
  header.replace(22, 2, Le16(exec));
  header[24] = 'C';
  // A nonzero last byte, so a header written back with its tail zeroed or trimmed would not
  // compare equal.
  header[127] = static_cast<char>(0xA5);
  return header + body;
}

// Deterministic filler that differs by seed: for seed 3 the first bytes are 3, 6, 9, and byte 7 is
// 21 + 1 + 3 = 25.
std::string Body(size_t length, unsigned seed) {
  std::string body(length, '\0');
  for (size_t i = 0; i < length; ++i) body[i] = static_cast<char>((i * seed + i / 7 + seed) & 0xFF);
  return body;
}

std::string Samples16(const std::vector<int>& samples) {
  std::string data;
  // Each value is cut to 16 bits before its bytes are taken, so the samples go back out as 16-bit
  // little-endian whatever width they were read from.
  for (int s : samples) data += Le16(static_cast<uint16_t>(static_cast<int16_t>(s)));
  return data;
}

// ---- the pulse sequence of a recording, from the machine's recording format -----------------

struct Segment {
  int sign;     // +1 high, -1 low, 0 silence
  uint32_t us;  // nominal length
};

// The sequence the encoder is expected to write, in microseconds per segment; one test walks it
// segment by segment against the samples, others use it to find sample positions.
struct Layout {
  std::vector<Segment> segments;
  // Multiplies every pulse sign, so in an inverted recording each pulse starts low.
  int high = 1;  // -1 for an inverted recording
  // The index the next segment will take; used to note where a block starts.
  size_t Mark() const { return segments.size(); }
  void Silence(uint32_t us) { segments.push_back({0, us}); }
  // A pulse is a high half, then a low half: 464 then 494 us when long, 240 then 264 us when
  // short, 958 or 504 us in all.
  void Pulse(bool isLong) {
    segments.push_back({high, isLong ? 464u : 240u});
    segments.push_back({-high, isLong ? 494u : 264u});
  }
  void Pulses(bool isLong, int count) {
    for (int i = 0; i < count; ++i) Pulse(isLong);
  }
  // A long pulse starts each byte, then its bits from the highest, long for 1 and short for 0: 9
  // pulses, so 18 segments per byte. Tests rely on that to find byte k of a block at its mark + 18
  // * k.
  void Byte(uint8_t value) {
    Pulse(true);
    for (int bit = 7; bit >= 0; --bit) Pulse(((value >> bit) & 1) != 0);
  }
  // The block, its check (the number of 1 bits, high byte first), 1 long.
  void Block(const std::string& bytes) {
    // Counted over the block's bytes only; for the two bytes 0x03 0xFF the count is 10, recorded
    // as 0x00 then 0x0A. The two Byte calls keep only its low 16 bits.
    unsigned ones = 0;
    for (char c : bytes) {
      Byte(static_cast<uint8_t>(c));
      for (int bit = 0; bit < 8; ++bit) ones += (static_cast<uint8_t>(c) >> bit) & 1;
    }
    Byte(static_cast<uint8_t>((ones >> 8) & 0xFF));
    Byte(static_cast<uint8_t>(ones & 0xFF));
    // After the check comes a final long pulse, so a block of n bytes fills (n + 2) * 18 + 2
    // segments.
    Pulse(true);
  }
};

// Where the blocks of one file begin in the layout (segment indexes).
struct FileMarks {
  // Index 0 is the first copy, 1 the second; in the fast form only index 0 is set and index 1
  // stays 0.
  size_t header[2];
  size_t body[2];
};

// Half a second of silence, the files one second apart, half a second after the last.
Layout ExpectedLayout(const std::vector<std::string>& mzfs, bool fast, bool invert,
                      std::vector<FileMarks>* marks = nullptr) {
  // Each file is laid out from its header and Size bytes of body only, so trailing bytes of an MZF
  // file play no part here.
  Layout layout;
  layout.high = invert ? -1 : 1;
  layout.Silence(500000);
  for (size_t i = 0; i < mzfs.size(); ++i) {
    if (i > 0) layout.Silence(1000000);
    std::string header = mzfs[i].substr(0, 128);
    // The body is the header's Size bytes from offset 128; substr stops at the file's end if the
    // file is shorter.
    std::string body = mzfs[i].substr(128, Get16(header, 18));
    FileMarks at = {};
    // Lead-in for the header: 6000 short pulses in the fast form, 22000 in the conventional one,
    // then 40 long, 40 short and one long pulse before the block.
    layout.Pulses(false, fast ? 6000 : 22000);
    layout.Pulses(true, 40);
    layout.Pulses(false, 40);
    layout.Pulse(true);
    at.header[0] = layout.Mark();
    layout.Block(header);
    // Only the conventional form repeats the header, after 256 short pulses.
    if (!fast) {
      layout.Pulses(false, 256);
      at.header[1] = layout.Mark();
      layout.Block(header);
    }
    // The body has its own shorter lead-in, 5000 or 11000 short pulses, then 20 long, 20 short and
    // one long.
    layout.Pulses(false, fast ? 5000 : 11000);
    layout.Pulses(true, 20);
    layout.Pulses(false, 20);
    layout.Pulse(true);
    at.body[0] = layout.Mark();
    layout.Block(body);
    if (!fast) {
      layout.Pulses(false, 256);
      at.body[1] = layout.Mark();
      layout.Block(body);
    }
    // Marks are pushed in file order, so marks[i] belongs to mzfs[i].
    if (marks != nullptr) marks->push_back(at);
  }
  layout.Silence(500000);
  return layout;
}

// The nominal sample at which segment `index` begins.
double SegmentStart(const Layout& layout, size_t index, uint32_t rate) {
  // Sums the nominal lengths before `index` and converts to samples without rounding: index 1 of
  // an ExpectedLayout follows the 500000 us silence, 11025.0 samples at 22050 Hz.
  uint64_t us = 0;
  for (size_t i = 0; i < index; ++i) us += layout.segments[i].us;
  return static_cast<double>(us) * rate / 1e6;
}

// ---- running mztape -----------------------------------------------------------------------

// The decoder measures the speed of a recording to a few tenths of a per cent; a clean recording of
// the encoder shows "speed 100.0 %" here when the figure printed lies within 1 % of nominal.
std::string NominalSpeed(std::string out) {
  // Every "speed N %" in the output is checked: a figure such as 99.4 or 100.8 becomes "100.0",
  // while 101.2 stays as printed and makes the comparison fail.
  const std::string key = "speed ";
  for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
    size_t end = out.find(" %", at);
    // Without a closing " %" there is nothing more to rewrite.
    if (end == std::string::npos) break;
    double speed = std::atof(out.substr(at + key.size(), end - at - key.size()).c_str());
    // The search goes on from at + 1, past the key just handled, so each occurrence is looked at
    // once.
    if (std::fabs(speed - 100.0) <= 1.0) out.replace(at + key.size(), end - at - key.size(), "100.0");
  }
  return out;
}

RunResult Mztape(const TempDir& dir, const std::vector<std::string>& args) {
  // Runs the built program with `dir` as its working directory, so relative names in `args` and
  // the files it writes under relative names land in that directory.
  RunResult r = RunProgram(MztapeExe(), args, dir.path());
  r.out = NominalSpeed(r.out);
  return r;
}

// Expected after the message on standard error for each usage error, and alone on standard output
// for -h.
const char kUsage[] =
    "usage: mztape decode [-k] [--loader] [--report REPORT.html] RECORDING...\n"
    "       mztape scan [--report REPORT.html] RECORDING...\n"
    "       mztape encode [-o OUT.wav] [-r RATE] [--bits 8|16] [--fast | --turbo 2|3]\n"
    "                     [--invert] FILE...\n";

// The map is taken by value, so the erasing leaves the caller's listing alone. The names left come
// in sorted order, each followed by a space; the result is "" when only the named files are
// present.
std::string Without(std::map<std::string, std::string> files, const std::vector<std::string>& names) {
  std::string left;
  for (const std::string& name : names) files.erase(name);
  for (const auto& file : files) left += file.first + " ";
  return left;
}

// ---- the command line -----------------------------------------------------------------------

TEST(MztapeCommandLine, UsageErrorsPrintTheUsageAndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the line before the usage, "" for none
  };
  // Each case must fail with status 1 before any file is read or written; note that "--turbo
  // a.mzf" takes the file name as the value, and "44.1k" is refused whole rather than read as 44.
  const std::vector<Case> cases = {
      {{}, ""},
      {{"play", "a.mzf"}, "mztape: unknown command play\n"},
      {{"decode"}, "mztape: decode: no recording given\n"},
      {{"decode", "-k"}, "mztape: decode: no recording given\n"},
      {{"decode", "-x", "a.wav"}, "mztape: decode: unknown option -x\n"},
      {{"decode", "--report"}, "mztape: decode: a value must follow --report\n"},
      {{"decode", "--report", "r.html"}, "mztape: decode: no recording given\n"},
      {{"scan"}, "mztape: scan: no recording given\n"},
      {{"scan", "-k", "a.wav"}, "mztape: scan: unknown option -k\n"},
      {{"encode"}, "mztape: encode: no file given\n"},
      {{"encode", "--fast", "--invert"}, "mztape: encode: no file given\n"},
      {{"encode", "-o"}, "mztape: encode: a value must follow -o\n"},
      {{"encode", "--loud", "a.mzf"}, "mztape: encode: unknown option --loud\n"},
      {{"encode", "-r", "7999", "a.mzf"},
       "mztape: encode: -r takes a sample rate from 8000 to 192000 Hz, not 7999\n"},
      {{"encode", "-r", "192001", "a.mzf"},
       "mztape: encode: -r takes a sample rate from 8000 to 192000 Hz, not 192001\n"},
      {{"encode", "-r", "44.1k", "a.mzf"},
       "mztape: encode: -r takes a sample rate from 8000 to 192000 Hz, not 44.1k\n"},
      {{"encode", "--bits", "12", "a.mzf"}, "mztape: encode: --bits takes 8 or 16, not 12\n"},
      {{"encode", "--bits", "", "a.mzf"}, "mztape: encode: --bits takes 8 or 16, not \n"},
      {{"encode", "--turbo"}, "mztape: encode: a value must follow --turbo\n"},
      {{"encode", "--turbo", "4", "a.mzf"}, "mztape: encode: --turbo takes 2 or 3, not 4\n"},
      {{"encode", "--turbo", "1", "a.mzf"}, "mztape: encode: --turbo takes 2 or 3, not 1\n"},
      {{"encode", "--turbo", "a.mzf"}, "mztape: encode: --turbo takes 2 or 3, not a.mzf\n"},
      {{"encode", "--turbo", "3", "--fast", "a.mzf"},
       "mztape: encode: --fast and --turbo cannot be combined\n"},
      {{"encode", "--fast", "--turbo", "2", "a.mzf"},
       "mztape: encode: --fast and --turbo cannot be combined\n"},
  };
  // A fresh directory per case, holding one valid MZF file and one WAV that is not audio, so a
  // case that got past the command line would show up as output or as a new file.
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("a.mzf", Mzf(1, "A", 0x1200, 0x1200, "xyz"));
    dir.Write("a.wav", "not audio");
    RunResult r = Mztape(dir, c.args);
    // Only the command is shown in a failure, as a label for the case.
    std::string shown = c.args.empty() ? "(none)" : c.args[0] + " ...";
    EXPECT_EQ(r.status, 1) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.err, c.message + kUsage) << shown;
    // Exactly the two files put there beforehand; anything else is named in the failure message.
    EXPECT_EQ(dir.Files().size(), 2u) << shown << ": " << Without(dir.Files(), {"a.mzf", "a.wav"});
  }
  // -h, and --help with more behind it, print the usage; a lone --help prints the whole help.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h"}, std::vector<std::string>{"--help", "decode"}}) {
    TempDir dir;
    RunResult help = Mztape(dir, args);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, kUsage);
    EXPECT_EQ(help.err, "");
  }
  // A lone --help: its output starts with the usage; what follows the usage is not checked here.
  TempDir dir;
  RunResult help = Mztape(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.substr(0, std::string(kUsage).size()), kUsage);
  EXPECT_EQ(help.err, "");
}

// Each case fails with status 1 and one line on standard error, "mztape: NAME: REASON"; the
// directory is unchanged after all of them.
TEST(MztapeDecode, InputsThatCannotBeReadAreNamedWithTheReason) {
  TempDir dir;
  dir.MakeDir("folder");
  dir.Write("text.wav", "RIFF? no, just some text\n");
  dir.Write("empty.wav", "");
  // The fifth argument sets the format code the expected error names, so the file is a WAV whose
  // encoding is refused.
  dir.Write("mpeg4.wav", WavBytes(44100, 1, 16, std::string(200, '\0'), 0x1234));
  // The first 30 bytes of a valid WAV: the header starts well but the 'data' chunk is never
  // reached.
  dir.Write("broken.wav", WavBytes(44100, 1, 16, std::string(200, '\0')).substr(0, 30));
  // 4000 Hz lies below the lowest accepted rate of 8000; the next file's nine channels are one
  // more than the most accepted.
  dir.Write("slow.wav", WavBytes(4000, 1, 16, std::string(200, '\0')));
  dir.Write("nine.wav", WavBytes(44100, 9, 16, std::string(180, '\0')));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"gone.wav", "no such file"},
      {"folder", "Is a directory"},
      {"text.wav", "not an audio file"},
      {"empty.wav", "not an audio file"},
      {"mpeg4.wav", "unsupported audio encoding (WAV format 0x1234)"},
      {"broken.wav", "damaged audio file: Error in WAV file. No 'data' chunk marker."},
      {"slow.wav", "sample rate of 4000 Hz outside 8000 to 192000 Hz"},
      {"nine.wav", "9 channels, more than 8"},
  };
  // Taken once, before all the cases, so no case may leave a file.
  auto before = dir.Files();
  for (const auto& c : cases) {
    RunResult r = Mztape(dir, {"decode", c.first});
    EXPECT_EQ(r.status, 1) << c.first;
    EXPECT_EQ(r.out, "") << c.first;
    EXPECT_EQ(r.err, "mztape: " + c.first + ": " + c.second + "\n");
  }
  EXPECT_EQ(dir.Files(), before);
}

TEST(MztapeDecode, ARecordingWithoutAnyFile) {
  TempDir dir;
  // 66150 bytes of zero are 33075 16-bit samples, 1.5 s at 22050 Hz, hence "0:01.5".
  dir.Write("quiet.wav", WavBytes(22050, 1, 16, std::string(22050 * 2 * 3 / 2, '\0')));
  // 32000 bytes of noise at 8 bits and 2 channels are 16000 frames, 2.0 s at 8000 Hz.
  dir.Write("hiss.wav", WavBytes(8000, 2, 8, Body(16000 * 2, 77)));
  RunResult r = Mztape(dir, {"decode", "quiet.wav", "hiss.wav"});
  // Status 3 when no file is found on any recording; each recording still gets its own line and
  // its own count of files.
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out,
            "quiet.wav: 22050 Hz, 16-bit, 1 channel, 0:01.5; no tape signal\n"
            "files: 0 sound, 0 damaged\n"
            "hiss.wav: 8000 Hz, 8-bit, 2 channels, 0:02.0; no tape signal\n"
            "files: 0 sound, 0 damaged\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.Files().size(), 2u);
}

// ---- encode ---------------------------------------------------------------------------------

TEST(MztapeEncode, RefusesAFileShorterThanItsSizeAndWritesNothing) {
  TempDir dir;
  // good.mzf is valid and comes first in one case, so refusing a later input must also keep the
  // earlier one from being recorded.
  dir.Write("good.mzf", Mzf(1, "GOOD", 0x1200, 0x1200, Body(20, 3)));
  dir.Write("short.mzf", Mzf(1, "SHORT", 0x1200, 0x1200, Body(20, 3), 21));
  // One byte short of the 128-byte header.
  dir.Write("tiny.mzf", std::string(127, '\x01'));
  dir.Write("old.wav", "an older recording");
  auto before = dir.Files();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // All cases share one directory and each must leave it as `before`: old.wav keeps its text, and
  // x.wav, given as both output and input, is not created.
  const std::vector<Case> cases = {
      {{"encode", "good.mzf", "short.mzf"},
       "mztape: short.mzf: 20 bytes of data, fewer than the 21 of its header's size\n"},
      {{"encode", "-o", "old.wav", "tiny.mzf", "good.mzf"},
       "mztape: tiny.mzf: 127 bytes, too short for an MZF header\n"},
      {{"encode", "-o", "old.wav", "good.mzf", "gone.mzf"}, "mztape: gone.mzf: cannot be opened\n"},
      {{"encode", "-o", "good.mzf", "good.mzf"}, "mztape: good.mzf is an input file, not replaced\n"},
      {{"encode", "-o", "x.wav", "good.mzf", "x.wav"}, "mztape: x.wav: cannot be opened\n"},
  };
  for (const Case& c : cases) {
    RunResult r = Mztape(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir.Files(), before) << c.err;
  }
}

// An MZT tape is recorded as its files one by one; an MZF file with bytes behind its Size as the
// file alone, with a warning.
TEST(MztapeEncode, TapesAndTrailingBytes) {
  TempDir dir;
  // one.mzf is 128 + 30 = 158 bytes; the warnings below count the bytes past that.
  std::string one = Mzf(1, "ONE", 0x1200, 0x1234, Body(30, 5));
  std::string two = Mzf(2, "TWO", 0x4806, 0, Body(12, 9));
  std::string empty = Mzf(1, "EMPTY", 0x2000, 0x2000, "");
  dir.Write("one.mzf", one);
  dir.Write("two.mzf", two);
  dir.Write("empty.mzf", empty);
  dir.Write("tape.mzt", one + two + empty);
  dir.Write("padded.mzf", one + std::string(200, '\0'));  // a zero type starts no further file
  // 139 bytes of the second file, its header and 11 bytes of body; still only a warning, not a
  // second file.
  dir.Write("tail.mzf", one + two.substr(0, 139));        // the second file is cut short

  RunResult separate = Mztape(dir, {"encode", "--fast", "-o", "separate.wav", "one.mzf", "two.mzf",
                                    "empty.mzf"});
  EXPECT_EQ(separate.status, 0);
  EXPECT_EQ(separate.err, "");
  // With no -o the recording is named after the first input, tape.mzt giving tape.wav.
  RunResult tape = Mztape(dir, {"encode", "--fast", "tape.mzt"});
  EXPECT_EQ(tape.status, 0);
  EXPECT_EQ(tape.err, "");
  // One line per file: its position on the recording, type, name, Size, load and exec address in
  // hex, and the input it came from; then the recording's own line. Types 1 and 2 show as OBJ and
  // BTX.
  EXPECT_EQ(tape.out,
            "  0:03.5  OBJ  \"ONE\"                  30  1200 1234  tape.mzt\n"
            "  0:11.1  BTX  \"TWO\"                  12  4806 0000  tape.mzt\n"
            "  0:18.5  OBJ  \"EMPTY\"                 0  2000 2000  tape.mzt\n"
            "tape.wav: 44100 Hz, 16-bit, 1 channel, 0:22.3; fast form, polarity normal\n");
  // Recording the tape and recording its three files one by one must give the same bytes.
  EXPECT_EQ(dir.Read("tape.wav"), dir.Read("separate.wav"));

  RunResult alone = Mztape(dir, {"encode", "--fast", "-o", "alone.wav", "one.mzf"});
  ASSERT_EQ(alone.status, 0);
  for (const char* name : {"padded.mzf", "tail.mzf"}) {
    RunResult r = Mztape(dir, {"encode", "--fast", "-o", "cut.wav", name});
    EXPECT_EQ(r.status, 0) << name;
    // 200 for padded.mzf and 139 for tail.mzf, the bytes behind the first file's 158.
    long extra = static_cast<long>(dir.Read(name).size() - one.size());
    EXPECT_EQ(r.err, "mztape: " + std::string(name) + ": warning: " + std::to_string(extra) +
                         " bytes behind the 30 of data left out\n");
    // The left-out bytes change nothing: the recording equals that of one.mzf alone.
    EXPECT_EQ(dir.Read("cut.wav"), dir.Read("alone.wav")) << name;
  }
}

TEST(MztapeEncode, TheRecordingIsNamedAfterTheFirstFile) {
  TempDir dir;
  dir.MakeDir("sub.dir");
  std::string mzf = Mzf(1, "X", 0x1200, 0x1200, Body(4, 1));
  // The directory is dropped and the last extension, in either case, replaced by .wav; a name with
  // no extension, or only a leading dot, gets .wav added.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"game.mzf", "game.wav"},
      {"sub.dir/x.y.MZF", "x.y.wav"},
      {"sub.dir/plain", "plain.wav"},
      {".hidden", ".hidden.wav"},
      {"tape.wav.mzt", "tape.wav.wav"},
  };
  for (const auto& c : cases) {
    dir.Write(c.first, mzf);
    // The same file is given twice, so file lines come first and the recording's line starts after
    // a newline, which the search below relies on.
    RunResult r = Mztape(dir, {"encode", "--fast", c.first, c.first});
    EXPECT_EQ(r.status, 0) << c.first;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dir.Exists(c.second)) << c.second;
    EXPECT_NE(r.out.find("\n" + c.second + ": 44100 Hz, 16-bit, 1 channel, "), std::string::npos)
        << r.out;
  }
  // An existing recording is replaced.
  dir.Write("game.wav", "old");
  // game.wav already holds "old" and is replaced; -r and --bits must show up in the parsed header.
  RunResult again = Mztape(dir, {"encode", "--fast", "-r", "8000", "--bits", "8", "game.mzf"});
  EXPECT_EQ(again.status, 0);
  WavFile wav = ParseWav(dir.Read("game.wav"));
  EXPECT_EQ(wav.rate, 8000u);
  EXPECT_EQ(wav.bits, 8);
}

// Every pulse of the recording, against the machine's format: each run of equal samples within
// one sample of its nominal length, and every edge within half a sample of its nominal time, so
// that no error adds up.
TEST(MztapeEncode, TheRecordingHoldsExactlyThePulseSequence) {
  struct Case {
    uint32_t rate;
    int bits;
    bool fast;
    bool invert;
    int files;
  };
  // Both forms, both polarities and both widths at two rates, with one or two files, so the
  // one-second gap between files is walked too.
  const std::vector<Case> cases = {
      {44100, 16, false, false, 1}, {22050, 8, false, true, 1}, {44100, 8, true, true, 2},
      {22050, 16, true, false, 2},  {44100, 16, true, false, 1}, {22050, 8, true, false, 1},
  };
  const std::vector<std::string> mzfs = {Mzf(1, "PULSES", 0x1200, 0x1200, Body(24, 7)),
                                         Mzf(5, "SECOND", 0x6BCF, 0, Body(3, 250))};
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args = {"encode", "-r", std::to_string(c.rate), "--bits",
                                     std::to_string(c.bits), "-o", "out.wav"};
    if (c.fast) args.push_back("--fast");
    if (c.invert) args.push_back("--invert");
    // The first c.files entries of mzfs, in the order they are given on the command line.
    std::vector<std::string> used(mzfs.begin(), mzfs.begin() + c.files);
    for (int i = 0; i < c.files; ++i) {
      dir.Write("f" + std::to_string(i) + ".mzf", used[i]);
      args.push_back("f" + std::to_string(i) + ".mzf");
    }
    std::string label = std::to_string(c.rate) + " Hz " + std::to_string(c.bits) + " bits" +
                        (c.fast ? " fast" : " conventional") + (c.invert ? " inverted" : "");
    RunResult r = Mztape(dir, args);
    ASSERT_EQ(r.status, 0) << label << r.err;
    WavFile wav = ParseWav(dir.Read("out.wav"));
    // Format tag 1 is integer PCM in WAV.
    EXPECT_EQ(wav.tag, 1u) << label;
    EXPECT_EQ(wav.channels, 1) << label;
    EXPECT_EQ(wav.rate, c.rate) << label;
    EXPECT_EQ(wav.bits, c.bits) << label;
    std::vector<int> samples = WavSamples(wav);
    Layout layout = ExpectedLayout(used, c.fast, c.invert);

    // `at` is the first sample of the run being examined; nominalUs sums the nominal lengths of
    // all segments up to the current one's end.
    size_t at = 0;
    int height = 0;
    uint64_t nominalUs = 0;
    size_t bad = 0;
    // Neighbouring segments always differ in level (pulse halves alternate, silence is 0), so each
    // run of equal samples must be exactly one segment. The walk stops after 5 errors, since one
    // slip misaligns every later segment.
    for (size_t i = 0; i < layout.segments.size() && bad < 5; ++i) {
      const Segment& segment = layout.segments[i];
      if (at >= samples.size()) {
        ADD_FAILURE() << label << ": the recording ends at segment " << i;
        break;
      }
      int level = samples[at];
      size_t end = at;
      while (end < samples.size() && samples[end] == level) ++end;
      // The amplitude is taken from the first pulse, and every later pulse must use it exactly:
      // high as +height, low as -height, signs swapped when inverted.
      if (segment.sign != 0 && height == 0) height = std::abs(level);
      bool levelRight = segment.sign == 0 ? level == 0 : level == segment.sign * height;
      // The nominal length is fractional: a 240 us half at 44100 Hz is 10.584 samples, so a run of
      // 10 or 11 passes.
      double nominal = static_cast<double>(segment.us) * c.rate / 1e6;
      nominalUs += segment.us;
      double edge = static_cast<double>(nominalUs) * c.rate / 1e6;
      bool lengthRight = std::fabs(static_cast<double>(end - at) - nominal) <= 1.0;
      // Each run must end within half a sample of the summed nominal time, so rounding may not
      // drift; the 1e-9 absorbs floating error at an exact half.
      bool edgeRight = std::fabs(static_cast<double>(end) - edge) <= 0.5 + 1e-9;
      if (!levelRight || !lengthRight || !edgeRight) {
        ++bad;
        ADD_FAILURE() << label << ": segment " << i << " of " << layout.segments.size()
                      << ": level " << level << " for " << end - at << " samples from " << at
                      << ", nominal " << segment.sign << " for " << nominal << " ending at " << edge;
      }
      at = end;
    }
    // Nothing may follow the final half second of silence.
    EXPECT_EQ(at, samples.size()) << label;
    EXPECT_GT(height, 0) << label;
  }
}

// ---- encode, then decode --------------------------------------------------------------------

// The recording's line for a clean recording of the encoder.
std::string CleanLine(const std::string& name, uint32_t rate, const std::string& encoding,
                      const std::string& length) {
  // The line a recording made by the encoder gets: one channel, normal polarity, and speed 100.0
  // %, which NominalSpeed brings about for figures within 1 %.
  return name + ": " + std::to_string(rate) + " Hz, " + encoding + ", 1 channel, " + length +
         "; tape signal on channel 1, polarity normal, speed 100.0 % of nominal\n";
}

// A file's line of decode, in its fixed columns.
std::string FileLine(const std::string& position, const std::string& type, const std::string& name,
                     unsigned size, unsigned load, unsigned exec, const std::string& header,
                     const std::string& body, const std::string& output) {
  char line[256];
  // Columns: position right-aligned in 8, type in 3, the quoted name in 19, Size in 5, load and
  // exec as four uppercase hex digits, header and body state in 18 each, then the output. A
  // 17-character name plus its quotes fills the name column exactly.
  std::snprintf(line, sizeof line, "%8s  %-3s  %-19s %5u  %04X %04X  %-18s %-18s %s\n",
                position.c_str(), type.c_str(), ("\"" + name + "\"").c_str(), size, load, exec,
                header.c_str(), body.c_str(), output.c_str());
  return line;
}

TEST(MztapeRoundTrip, EveryFileComesBackUnderItsNameSecondOnesNumbered) {
  TempDir dir;
  std::string game = Mzf(1, "GAME", 0x1200, 0x1200, Body(300, 3));
  // Its name comes out as game.mzf too, so it is written as game-2.mzf.
  std::string game2 = Mzf(2, "game", 0x4806, 0, Body(50, 11));  // the same base name
  // Characters a file name cannot hold: the expected output name below shows how each is replaced,
  // that letters are lowered and that the space becomes "_".
  std::string odd = Mzf(5, "Hi/<*\"x\"> Z", 0x6BCF, 0x0000, Body(7, 13));
  // Type 0x14 shows an empty type column.
  std::string empty = Mzf(0x14, "NOTHING", 0, 0, "");
  std::string full = Mzf(1, "SEVENTEEN CHARS!!", 0x1200, 0x1200, Body(1, 1));
  // Overwrites the header's last byte; the decoded file must still hold it as recorded.
  full[128 - 1] = 'z';
  dir.Write("game.mzf", game);  // the user's own file: replaced atomically
  dir.Write("in.mzt", game + game2 + odd + empty + full);
  RunResult e = Mztape(dir, {"encode", "--fast", "-r", "22050", "-o", "tape.wav", "in.mzt"});
  ASSERT_EQ(e.status, 0) << e.err;
  // Written after encoding so that the decode has a file to replace; in.mzt was the input, so
  // game.mzf is not protected as one.
  dir.Write("game.mzf", "an older game.mzf");

  RunResult d = Mztape(dir, {"decode", "tape.wav"});
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.err, "");
  EXPECT_EQ(d.out,
            CleanLine("tape.wav", 22050, "16-bit", "0:39.1") +
                FileLine("0:03.5", "OBJ", "GAME", 300, 0x1200, 0x1200, "first copy", "first copy",
                         "game.mzf") +
                FileLine("0:12.9", "BTX", "game", 50, 0x4806, 0, "first copy", "first copy",
                         "game-2.mzf") +
                FileLine("0:20.6", "RB ", "Hi/<*\"x\"> Z", 7, 0x6BCF, 0, "first copy", "first copy",
                         "hi--=,x,-_z.mzf") +
                FileLine("0:27.9", "", "NOTHING", 0, 0, 0, "first copy", "first copy",
                         "nothing.mzf") +
                FileLine("0:35.3", "OBJ", "SEVENTEEN CHARS!!", 1, 0x1200, 0x1200, "first copy",
                         "first copy", "seventeen_chars!!.mzf") +
                "files: 5 sound, 0 damaged\n");
  auto files = dir.Files();
  // The 5 decoded files plus in.mzt and tape.wav.
  EXPECT_EQ(files.size(), 7u) << Without(files, {"game.mzf", "game-2.mzf", "hi--=,x,-_z.mzf",
                                                 "nothing.mzf", "seventeen_chars!!.mzf", "in.mzt",
                                                 "tape.wav"});
  EXPECT_EQ(files["game.mzf"], game);
  EXPECT_EQ(files["game-2.mzf"], game2);
  EXPECT_EQ(files["hi--=,x,-_z.mzf"], odd);
  EXPECT_EQ(files["nothing.mzf"], empty);
  EXPECT_EQ(files["seventeen_chars!!.mzf"], full);

  // A second run writes game.mzf again (over the first run's) but never one file over another
  // of the same run.
  RunResult twice = Mztape(dir, {"decode", "tape.wav", "tape.wav"});
  EXPECT_EQ(twice.status, 0);
  // "first copy" padded to 18 plus the separating space, then the second file's name from the
  // second pass.
  EXPECT_NE(twice.out.find("first copy         game-4.mzf\n"), std::string::npos) << twice.out;
  EXPECT_EQ(dir.Read("game-3.mzf"), game);
  EXPECT_EQ(dir.Read("game-4.mzf"), game2);
}

// Integer and float samples, 8 to 32 bits, and a tape on the second of two channels.
TEST(MztapeRoundTrip, EncodingsAndChannels) {
  TempDir dir;
  std::string mzf = Mzf(1, "WIDE", 0x1200, 0x1200, Body(40, 17));
  dir.Write("wide.mzf", mzf);
  // With no -o the recording is wide.wav, read back below.
  RunResult e = Mztape(dir, {"encode", "--fast", "-r", "22050", "wide.mzf"});
  ASSERT_EQ(e.status, 0);
  std::vector<int> samples = WavSamples(ParseWav(dir.Read("wide.wav")));
  std::string s24, f32, stereo, u8;
  uint32_t noise = 1;
  for (int s : samples) {
    // The 16-bit sample in the top two of three bytes, with 77 in the low byte of positive samples
    // as content below 16 bits.
    int32_t wide = s * 256 + (s > 0 ? 77 : 0);
    s24 += std::string{static_cast<char>(wide & 0xFF), static_cast<char>((wide >> 8) & 0xFF),
                       static_cast<char>((wide >> 16) & 0xFF)};
    // Scaled by 1/32768, so full range is about -1.0 to 1.0; the float's bits go out
    // little-endian.
    float f = static_cast<float>(s) / 32768.0f;
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    f32 += Le32(bits);
    // A linear congruential sequence gives the first channel noise from -1000 to 1000; the tape is
    // on the second channel, which the decoder must pick out.
    noise = noise * 1103515245u + 12345u;
    stereo += Le16(static_cast<uint16_t>(static_cast<int16_t>((noise >> 16) % 2001) - 1000)) +
              Le16(static_cast<uint16_t>(static_cast<int16_t>(s)));
    // Unsigned 8 bits, 128 at rest, with the low byte of the sample dropped.
    u8 += static_cast<char>(128 + s / 256);
  }
  dir.Write("s24.wav", WavBytes(22050, 1, 24, s24));
  // Format code 3 gives float samples, which the line shows as "32-bit float".
  dir.Write("f32.wav", WavBytes(22050, 1, 32, f32, 3));
  dir.Write("stereo.wav", WavBytes(22050, 2, 16, stereo));
  dir.Write("u8.wav", WavBytes(22050, 1, 8, u8));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"s24.wav", "24-bit, 1 channel"},
      {"f32.wav", "32-bit float, 1 channel"},
      {"stereo.wav", "16-bit, 2 channels"},
      {"u8.wav", "8-bit, 1 channel"},
  };
  for (const auto& c : cases) {
    RunResult d = Mztape(dir, {"decode", c.first});
    EXPECT_EQ(d.status, 0) << c.first << d.out;
    std::string channel = c.first == "stereo.wav" ? "2" : "1";
    // The same frame count for each, so the same length 0:07.6 and the same file position.
    EXPECT_EQ(d.out, c.first + ": 22050 Hz, " + c.second + ", 0:07.6; tape signal on channel " +
                         channel + ", polarity normal, speed 100.0 % of nominal\n" +
                         FileLine("0:03.5", "OBJ", "WIDE", 40, 0x1200, 0x1200, "first copy",
                                  "first copy", "wide.mzf") +
                         "files: 1 sound, 0 damaged\n");
    // Each decode writes wide.mzf again; it must equal the input every time.
    EXPECT_EQ(dir.Read("wide.mzf"), mzf) << c.first;
  }
}

// A recording that is named like the files on it is never replaced by them; they are numbered
// past it. (The machine's own form, each block twice.)
TEST(MztapeRoundTrip, AnInputIsNeverReplaced) {
  TempDir dir;
  std::string data = Mzf(1, "DATA", 0x1200, 0x1200, Body(10, 5));
  // Both names come out as data.mzf, the name of the recording itself.
  std::string other = Mzf(1, "Data", 0x1300, 0x1300, Body(3, 6));
  dir.Write("data.src", data);
  dir.Write("other.src", other);
  // No --fast, so each block is recorded twice and the first file starts at 0:11.6 instead of
  // 0:03.5.
  RunResult e = Mztape(dir, {"encode", "-r", "22050", "-o", "data.mzf", "data.src", "other.src"});
  ASSERT_EQ(e.status, 0) << e.err;
  std::string recording = dir.Read("data.mzf");
  RunResult d = Mztape(dir, {"decode", "data.mzf"});
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.err, "");
  EXPECT_EQ(d.out, CleanLine("data.mzf", 22050, "16-bit", "0:38.9") +
                       FileLine("0:11.6", "OBJ", "DATA", 10, 0x1200, 0x1200, "first copy",
                                "first copy", "data-2.mzf") +
                       FileLine("0:31.1", "OBJ", "Data", 3, 0x1300, 0x1300, "first copy",
                                "first copy", "data-3.mzf") +
                       "files: 2 sound, 0 damaged\n");
  // The recording keeps its bytes; the directory holds just the 2 sources, the recording and the 2
  // decoded files.
  EXPECT_EQ(dir.Read("data.mzf"), recording);
  EXPECT_EQ(dir.Read("data-2.mzf"), data);
  EXPECT_EQ(dir.Read("data-3.mzf"), other);
  EXPECT_EQ(dir.Files().size(), 5u);
}

// ---- damaged recordings ---------------------------------------------------------------------

// A recording of `mzfs` in the conventional form at 22050 Hz, 16 bits, with the samples of
// every range [from, to) (in segments of the layout) silenced.
struct Damage {
  size_t from;
  size_t to;
};

// Writes the inputs as in0.mzf, in1.mzf and so on, encodes them at 22050 Hz, 16 bits, into
// clean.wav, and returns its samples with the matching layout and marks. A failed encode throws,
// which fails the calling test.
std::vector<int> Damaged(const TempDir& dir, const std::vector<std::string>& mzfs, bool fast,
                         std::vector<FileMarks>* marks, Layout* layout) {
  std::vector<std::string> args = {"encode", "-r", "22050", "-o", "clean.wav"};
  if (fast) args.push_back("--fast");
  for (size_t i = 0; i < mzfs.size(); ++i) {
    dir.Write("in" + std::to_string(i) + ".mzf", mzfs[i]);
    args.push_back("in" + std::to_string(i) + ".mzf");
  }
  RunResult e = RunProgram(MztapeExe(), args, dir.path());
  if (e.status != 0) throw std::runtime_error("encode failed: " + e.err);
  *layout = ExpectedLayout(mzfs, fast, false, marks);
  return WavSamples(ParseWav(dir.Read("clean.wav")));
}

// Zeroes the samples from the start of segment `from` to the start of `to`, rounded down to whole
// samples; the range is clipped at the end of the recording.
void Silence(std::vector<int>* samples, const Layout& layout, size_t from, size_t to) {
  size_t a = static_cast<size_t>(SegmentStart(layout, from, 22050));
  size_t b = static_cast<size_t>(SegmentStart(layout, to, 22050));
  for (size_t i = a; i < b && i < samples->size(); ++i) (*samples)[i] = 0;
}

// The time of segment `index`, as the decoder shows it.
std::string TimeOf(const Layout& layout, size_t index) {
  // Rounded to the nearest tenth and printed as m:ss.t: 75.34 s is 753 tenths, "1:15.3".
  double seconds = SegmentStart(layout, index, 22050) / 22050;
  char text[32];
  int tenths = static_cast<int>(std::lround(seconds * 10));
  std::snprintf(text, sizeof text, "%d:%02d.%d", tenths / 600, tenths % 600 / 10, tenths % 10);
  return text;
}

TEST(MztapeDamaged, AFailedFirstCopyIsReadFromTheSecond) {
  TempDir dir;
  std::string mzf = Mzf(1, "COPIES", 0x1200, 0x1200, Body(40, 21));
  std::vector<FileMarks> marks;
  Layout layout;
  std::vector<int> samples = Damaged(dir, {mzf}, false, &marks, &layout);
  // 30 pulses of the header's first copy and of the body's first copy go silent.
  Silence(&samples, layout, marks[0].header[0] + 200, marks[0].header[0] + 260);
  Silence(&samples, layout, marks[0].body[0] + 300, marks[0].body[0] + 360);
  // Written back as 16-bit samples, the width clean.wav was encoded in, so untouched samples keep
  // their levels.
  dir.Write("tape.wav", WavBytes(22050, 1, 16, Samples16(samples)));
  RunResult d = Mztape(dir, {"decode", "tape.wav"});
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.err, "");
  // Both the header and the body come from the second copy, and the file counts as sound.
  EXPECT_EQ(d.out, CleanLine("tape.wav", 22050, "16-bit", "0:19.9") +
                       FileLine("0:11.6", "OBJ", "COPIES", 40, 0x1200, 0x1200, "second copy",
                                "second copy", "copies.mzf") +
                       "files: 1 sound, 0 damaged\n");
  EXPECT_EQ(dir.Read("copies.mzf"), mzf);
}

TEST(MztapeDamaged, BothCopiesFailedOrCutShort) {
  TempDir dir;
  std::string lost = Mzf(1, "LOST", 0x1200, 0x1200, Body(40, 23));
  std::string cut = Mzf(2, "CUT", 0x4806, 0, Body(60, 29));
  std::vector<FileMarks> marks;
  Layout layout;
  std::vector<int> samples = Damaged(dir, {lost, cut}, false, &marks, &layout);
  // The same byte of the body silenced in both copies; the second file ends in its body.
  Silence(&samples, layout, marks[0].body[0] + 300, marks[0].body[0] + 340);
  Silence(&samples, layout, marks[0].body[1] + 300, marks[0].body[1] + 340);
  // The recording ends after 30 whole bytes of the first copy of the second file's body, 18
  // segments per byte.
  size_t end = static_cast<size_t>(SegmentStart(layout, marks[1].body[0] + 18 * 30, 22050));
  samples.resize(end);
  dir.Write("tape.wav", WavBytes(22050, 1, 16, Samples16(samples)));

  for (bool keep : {false, true}) {
    std::vector<std::string> args = {"decode"};
    if (keep) args.push_back("-k");
    args.push_back("tape.wav");
    RunResult d = Mztape(dir, args);
    // Status 2 whenever a file is damaged, with or without -k.
    EXPECT_EQ(d.status, 2);
    EXPECT_EQ(d.err, "");
    std::string failedAt = "failed at ";
    size_t failed = d.out.find(failedAt);
    ASSERT_NE(failed, std::string::npos) << d.out;
    // The failure is reported within the silenced stretch of the first copy or the second.
    std::string at = d.out.substr(failed + failedAt.size(), 6);
    // The decoder may place the failure at either end of the silenced stretch, in either copy.
    EXPECT_TRUE(at == TimeOf(layout, marks[0].body[0] + 300) || at == TimeOf(layout, marks[0].body[0] + 340) ||
                at == TimeOf(layout, marks[0].body[1] + 300) || at == TimeOf(layout, marks[0].body[1] + 340))
        << at;
    // The cut is where the samples end, so it is also the recording's length in its line.
    std::string cutAt = TimeOf(layout, marks[1].body[0] + 18 * 30);
    std::string expected =
        CleanLine("tape.wav", 22050, "16-bit", cutAt) +
        FileLine("0:11.6", "OBJ", "LOST", 40, 0x1200, 0x1200, "first copy", "failed at " + at,
                 keep ? "lost.damaged.mzf" : "not written") +
        FileLine("0:31.5", "BTX", "CUT", 60, 0x4806, 0, "first copy", "cut at " + cutAt,
                 keep ? "cut.damaged.mzf" : "not written") +
        "files: 0 sound, 2 damaged\n";
    EXPECT_EQ(d.out, expected);
    auto files = dir.Files();
    // in0.mzf, in1.mzf, clean.wav and tape.wav, plus the two damaged files with -k.
    EXPECT_EQ(files.size(), keep ? 6u : 4u);
    if (keep) {
      // The best bytes: the header as recorded, then what the decoder has of the body.
      std::string kept = files["lost.damaged.mzf"];
      EXPECT_EQ(kept.substr(0, 128), lost.substr(0, 128));
      EXPECT_LE(kept.size(), lost.size());
      std::string partial = files["cut.damaged.mzf"];
      // The cut came after 30 body bytes; up to two of them may be missing from what is kept.
      EXPECT_GE(partial.size(), 128u + 28);
      EXPECT_LE(partial.size(), 128u + 30);
      EXPECT_EQ(partial, cut.substr(0, partial.size()));
    }
  }
  // With a recording of no file, and one that cannot be read: damage outranks the empty one,
  // the unreadable outranks both.
  dir.Write("quiet.wav", WavBytes(22050, 1, 16, std::string(2000, '\0')));
  // The status is the worst over all recordings, in any order: 1 for an unreadable one outranks 2
  // for damage, which outranks 3 for none.
  EXPECT_EQ(Mztape(dir, {"decode", "quiet.wav", "tape.wav"}).status, 2);
  EXPECT_EQ(Mztape(dir, {"decode", "tape.wav", "quiet.wav"}).status, 2);
  EXPECT_EQ(Mztape(dir, {"decode", "gone.wav", "tape.wav", "quiet.wav"}).status, 1);
}

}  // namespace

namespace {

// ---- failed writes --------------------------------------------------------------------------

// A write that fails part-way (here the file size limit) leaves the old file as it was and no
// partial file behind.
TEST(MztapeFailedWrite, EncodeLeavesTheOldRecording) {
  TempDir dir;
  dir.Write("game.mzf", Mzf(1, "GAME", 0x1200, 0x1200, Body(100, 3)));
  dir.Write("game.wav", "the old recording");
  auto before = dir.Files();
  RunOptions limit;
  // Far below the size of a recording of 100 bytes at 44100 Hz, 16 bits, so the write fails
  // part-way.
  limit.fileSizeLimit = 20000;
  RunResult r = RunProgram(MztapeExe(), {"encode", "--fast", "game.mzf"}, dir.path(), limit);
  EXPECT_EQ(r.status, 1);
  // Afterwards game.wav still holds its old text and no other file is left.
  EXPECT_EQ(r.err, "mztape: cannot write 'game.wav'\n");
  EXPECT_EQ(dir.Files(), before);
}

TEST(MztapeFailedWrite, DecodeLeavesTheOldFileAndSaysSo) {
  TempDir dir;
  std::string game = Mzf(1, "GAME", 0x1200, 0x1200, Body(300, 3));
  dir.Write("game.src", game);
  // The encode runs without a limit; only the decode below is limited.
  ASSERT_EQ(Mztape(dir, {"encode", "--fast", "-r", "22050", "-o", "tape.wav", "game.src"}).status, 0);
  dir.Write("game.mzf", "the old game.mzf");
  auto before = dir.Files();
  RunOptions limit;
  // 200 bytes is less than the 428 of game.mzf, so writing it fails.
  limit.fileSizeLimit = 200;
  // RunProgram directly, because the limit has to be passed; NominalSpeed is applied by hand
  // below.
  RunResult r = RunProgram(MztapeExe(), {"decode", "tape.wav"}, dir.path(), limit);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mztape: cannot write 'game.mzf'\n");
  // The file is still listed as sound but "not written", and status 1 reports the failed write.
  EXPECT_EQ(NominalSpeed(r.out),
            CleanLine("tape.wav", 22050, "16-bit", "0:09.4") +
                FileLine("0:03.5", "OBJ", "GAME", 300, 0x1200, 0x1200, "first copy", "first copy",
                         "not written") +
                "files: 1 sound, 0 damaged\n");
  EXPECT_EQ(dir.Files(), before);
}

}  // namespace

namespace {

// ---- hostile input --------------------------------------------------------------------------

// Recordings that no tape gives: each run ends cleanly, nothing on standard error (where the
// sanitizers report), nothing written as sound that was not recorded.
TEST(MztapeHostileInput, DecodeEndsCleanly) {
  TempDir dir;
  // 40000 bytes of Body filler serve as noise for each width and channel count below.
  std::string noise = Body(40000, 97);
  std::string floats;
  const uint32_t kOddFloats[] = {0x7FC00000u, 0x7F800000u, 0xFF800000u, 0x7F7FFFFFu, 0x00000001u,
                                 0xC0000000u, 0x3F800000u, 0xBF800000u};
  // Each of the eight patterns three times in a row, cycling, 4000 floats in all.
  for (int i = 0; i < 4000; ++i) floats += Le32(kOddFloats[(i / 3) % 8]);
  std::string lying = WavBytes(44100, 1, 16, noise);
  lying.replace(40, 4, Le32(0x7FFFFFF0u));  // a data chunk far longer than the file
  std::string square;  // pulses of every length from 1 to 200 samples
  for (int length = 1; length <= 200; ++length) {
    for (int repeat = 0; repeat < 3; ++repeat) {
      // 8-bit WAV samples are unsigned, so 0xF0 and 0x10 lie on either side of the rest level
      // 0x80.
      square += std::string(static_cast<size_t>(length), static_cast<char>(0xF0));
      square += std::string(static_cast<size_t>(length), static_cast<char>(0x10));
    }
  }
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"noise8.wav", WavBytes(8000, 1, 8, noise)},
      {"noise192k.wav", WavBytes(192000, 1, 16, noise)},
      {"eight.wav", WavBytes(8000, 8, 16, noise)},
      {"floats.wav", WavBytes(11025, 2, 32, floats, 3)},
      {"lying.wav", lying},
      {"square.wav", WavBytes(22050, 1, 8, square)},
  };
  for (const auto& c : cases) {
    dir.Write(c.first, c.second);
    RunResult r = Mztape(dir, {"decode", "-k", c.first});
    // Any outcome but an unreadable file: sound, damaged or no tape signal.
    EXPECT_TRUE(r.status == 0 || r.status == 2 || r.status == 3) << c.first << ": " << r.status;
    EXPECT_EQ(r.err, "") << c.first;
    // Standard output must start with the recording's own line.
    EXPECT_EQ(r.out.rfind(c.first + ": ", 0), 0u) << c.first << ": " << r.out;
    // The report of each: written whole, closed.
    RunResult scan = Mztape(dir, {"scan", "--report", "hostile.html", c.first});
    // scan must reach the same status as decode on the same input.
    EXPECT_EQ(scan.status, r.status) << c.first;
    EXPECT_EQ(scan.err, "") << c.first;
    std::string html = dir.Read("hostile.html");
    // The report ends with its closing tag, so it was written to the end.
    EXPECT_EQ(html.substr(html.size() - 8), "</html>\n") << c.first;
  }
}

TEST(MztapeHostileInput, EncodeEndsCleanly) {
  TempDir dir;
  // The largest value each header field holds: 17 bytes of 0xFF as the name, 0xFFFF for both
  // addresses, and 65535 bytes of body, the largest Size.
  std::string biggest = Mzf(1, std::string(17, '\xFF'), 0xFFFF, 0xFFFF, std::string(65535, '\xFF'));
  std::string zeros(128 * 5, '\0');  // five headers of size 0 and type 0: one file, bytes left out
  dir.Write("biggest.mzf", biggest);
  dir.Write("zeros.mzf", zeros);
  RunResult big = Mztape(dir, {"encode", "--fast", "-r", "8000", "--bits", "8", "biggest.mzf"});
  EXPECT_EQ(big.status, 0);
  EXPECT_EQ(big.err, "");
  RunResult z = Mztape(dir, {"encode", "--fast", "-r", "8000", "zeros.mzf"});
  EXPECT_EQ(z.status, 0);
  // The first header's Size 0 makes a file of 128 bytes; the other 512 are warned about and left
  // out.
  EXPECT_EQ(z.err, "mztape: zeros.mzf: warning: 512 bytes behind the 0 of data left out\n");
  RunResult d = Mztape(dir, {"decode", "zeros.wav"});
  EXPECT_EQ(d.status, 0) << d.out;
  // The decoded file is written as .mzf and holds the header alone.
  EXPECT_EQ(dir.Read(".mzf"), zeros.substr(0, 128));  // an empty name: Velkor's ".mzf" too
}

}  // namespace

namespace {

// ---- turbo tapes ----------------------------------------------------------------------------

std::string Length(size_t samples, uint32_t rate) {
  // Tenths rounded half up: 399105 samples at 44100 Hz are 9.05 s, and (3991050 + 22050) / 44100 =
  // 91 tenths, "0:09.1".
  uint64_t tenths = (static_cast<uint64_t>(samples) * 10 + rate / 2) / rate;
  char text[24];
  std::snprintf(text, sizeof text, "%u:%02u.%u", static_cast<unsigned>(tenths / 600),
                static_cast<unsigned>(tenths % 600 / 10), static_cast<unsigned>(tenths % 10));
  return text;
}

// A turbo tape gives its program's MZF file, and its line says which form it was and the
// program's speed; the loader is written only with --loader. A tape whose program was not read
// gives a failed file (status 2) whose line says so.
TEST(MztapeTurbo, ATurboTapeGivesItsProgram) {
  TempDir dir;
  const uint32_t rate = 44100;
  const TapeTestFile program = MakeTapeTestFile("TURBO GAME", 1, 500, 91);
  const std::string mzf = program.header + program.body;
  TurboLoader loader;
  // A null result is required before `loader` is used.
  ASSERT_EQ(MakeTurboLoader(reinterpret_cast<const uint8_t*>(program.header.data()),
                            kTurboMonitorAddress, &loader),
            nullptr);
  // The loader as an MZF file: its header, then loader.size bytes of body.
  const std::string loaderMzf =
      std::string(reinterpret_cast<const char*>(loader.header), kTapeHeaderSize) +
      std::string(reinterpret_cast<const char*>(loader.body), loader.size);
  // The program in mztape's own turbo form at 2, which decode reports as 200.0 %.
  const std::vector<float> own = EncodeOwnTurbo(program, rate, 2);
  const std::vector<float> marked = EncodeMarkedTurbo(program, rate, kFastAt3);
  std::vector<float> cut = own;
  // One second's worth of samples comes off the end, inside the program's body.
  cut.resize(cut.size() - rate);  // the last second: the end of the body
  dir.Write("own.wav", WavOfFrames(own, rate, 1));
  dir.Write("marked.wav", WavOfFrames(marked, rate, 1));
  dir.Write("cut.wav", WavOfFrames(cut, rate, 1));
  // Appended to the output column of the turbo file's line.
  const std::string ownNote = "  (turbo: mztape's loader, then the program at 200.0 %)";
  const std::string columns[] = {"OBJ", "TURBO GAME"};

  RunResult d = Mztape(dir, {"decode", "own.wav"});
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.err, "");
  EXPECT_EQ(d.out, CleanLine("own.wav", rate, "16-bit", Length(own.size(), rate)) +
                       FileLine("0:04.5", columns[0], columns[1], 500, 0x1200, 0x1234,
                                "first copy", "first copy", "turbo_game.mzf" + ownNote) +
                       "files: 1 sound, 0 damaged\n");
  // Without --loader only the program is written.
  EXPECT_EQ(Without(dir.Files(), {"own.wav", "marked.wav", "cut.wav"}), "turbo_game.mzf ");
  EXPECT_EQ(dir.Read("turbo_game.mzf"), mzf);

  d = Mztape(dir, {"decode", "--loader", "marked.wav"});
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.err, "");
  EXPECT_EQ(d.out, CleanLine("marked.wav", rate, "16-bit", Length(marked.size(), rate)) +
                       FileLine("0:02.5", columns[0], columns[1], 500, 0x1200, 0x1234,
                                "first copy", "first copy",
                                "turbo_game.mzf  (turbo: a \"[turbo]\" loader "
                                "turbo_game.loader.mzf, then the program at 370.8 %)") +
                       "files: 1 sound, 0 damaged\n");
  EXPECT_EQ(dir.Read("turbo_game.mzf"), mzf);
  // The marked form's loader carries "[turbo]" at offset 0x18, where the header's comment starts.
  EXPECT_EQ(dir.Read("turbo_game.loader.mzf").substr(0x18, 7), "[turbo]");
  EXPECT_EQ(Without(dir.Files(), {"own.wav", "marked.wav", "cut.wav"}),
            "turbo_game.loader.mzf turbo_game.mzf ");

  d = Mztape(dir, {"decode", "--loader", "cut.wav"});
  // Status 2: the program was not read, so the file counts as damaged.
  EXPECT_EQ(d.status, 2);
  EXPECT_EQ(d.err, "");
  EXPECT_EQ(d.out, CleanLine("cut.wav", rate, "16-bit", Length(cut.size(), rate)) +
                       FileLine("0:04.5", columns[0], columns[1], 500, 0x1200, 0x1234,
                                "first copy", "cut at " + Length(cut.size(), rate),
                                "not written  (turbo: mztape's loader turbo_game.loader.mzf; "
                                "the program was not read)") +
                       "files: 0 sound, 1 damaged\n");
  // The loader written from the cut tape equals the one MakeTurboLoader builds for this header and
  // kTurboMonitorAddress.
  EXPECT_EQ(dir.Read("turbo_game.loader.mzf"), loaderMzf);
  // turbo_game.mzf is left from the earlier decode; the cut tape writes no program.
  EXPECT_EQ(dir.Read("turbo_game.mzf"), mzf);
  EXPECT_EQ(Without(dir.Files(), {"own.wav", "marked.wav", "cut.wav"}),
            "turbo_game.loader.mzf turbo_game.mzf ");
}

}  // namespace
