// mzbasic both ways on 64 KiB programs: the exact listing, and tokenizing that listing back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "basictext/exactlist.h"
#include "basictext/tokenize.h"
#include "tests/support/media.h"

namespace {

constexpr size_t kProgramSize = 65535;

// Records of `texts` in turn (each ending in its end byte) up to 65535 bytes with the end marker,
// then a trailing block of zeros.
std::string Fill(const std::vector<std::string>& texts) { return RecordsFilling(texts, kProgramSize); }

// MZ-700 BASIC as typed: tokens, line numbers, typed constants, strings, DATA and REM.
std::string TypedProgram() {
  return Fill({
      std::string("\x41\xF4\x42\xF7\x15\x81\x2C\xCC\xCC\xCD\x00", 11),  // A=B+1.35
      std::string("\x8F\x20\x22\x48\x92\xB8\xB8\xB7\x16\x22\x3B\x41\x00", 13),
      std::string("\x93\x20\x41\xF5\x15\x7A\x23\xD7\x0A\x3E\x20\xE2\x20\x0B\xE8\x03\x00", 17),
      std::string("\x94\x20\x31\x2C\x32\x2C\x33\x3A\x97\x20\x48\xA6\x00", 13),
  });
}

// One line of 65530 bytes: PRINT 3.721,...
std::string SingleLineProgram() {
  const std::string unit("\x8F\x20\x15\x82\x6E\x24\xDD\x30\x2C\x3A", 10);
  std::string text;
  while (4 + text.size() + unit.size() + 3 <= kProgramSize) text += unit;
  text.push_back('\0');
  // The three bytes the loop reserved are the zero byte and this two-byte zero.
  return Record(10, text) + Le16(0);
}

// Constants of random patterns, most of which no typed number gives: the search's slow path.
std::string RandomConstantsProgram() {
  // The fixed seed gives the same constants on every run, so timings stay comparable.
  std::mt19937 random(1);
  std::string line;
  for (int i = 0; i < 8; ++i) {
    line += '\x15';
    // Each generated byte after the 0x15 marker is never zero, and the next one always has its top
    // bit clear; the last three bytes take any value.
    line += static_cast<char>(1 + random() % 255);
    line += static_cast<char>(random() & 0x7F);
    for (int k = 0; k < 3; ++k) line += static_cast<char>(random() & 0xFF);
    line += ',';
  }
  line.push_back('\0');
  // Fill repeats this one line as every record up to the size limit.
  return Fill({line});
}

// Tape BASIC, its REM text in the machine's lower-case codes.
std::string TapeProgram() {
  // These lines end in 0x0D, whereas the other programs' lines end in a zero byte.
  return Fill({std::string("\x80\x20\x2A\x20\x4D\xB7\xB0\xA4\x96\x92\x9D\x0D", 12),
               std::string("\x88\x20\x41\xB6\x31\xB9\x20\x42\x20\xAD\x20\x32\x30\x0D", 14)});
}

const uint8_t* At(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string Header(const std::string& program, int type) {
  return MzfHeader(type, "BENCH", static_cast<int>(program.size()), 0, 0);
}

void RunList(benchmark::State& state, const std::string& program, BasicDialect dialect) {
  // The header carries the program's length; ListExact reads it alongside the program bytes.
  std::string header = Header(program, 5);
  for (auto _ : state) {
    std::string text;
    // The output string is new each iteration, so the timing includes its growth and allocation.
    ListExact(At(header), At(program), program.size(), dialect, &text);
    benchmark::DoNotOptimize(text.data());
    state.counters["text_bytes"] = static_cast<double>(text.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * program.size()));
}

// The tokenizer's messages are dropped, since only success and output size are checked.
void Ignore(void*, size_t, bool, const char*) {}

void RunTokenize(benchmark::State& state, const std::string& program, BasicDialect dialect) {
  std::string header = Header(program, 5);
  std::string text;
  // The listing is made once, outside the timed loop, so only tokenizing is measured.
  ListExact(At(header), At(program), program.size(), dialect, &text);
  TokenizeOptions options = {};
  options.fileName = "BENCH";
  for (auto _ : state) {
    std::vector<uint8_t> mzf;
    bool ok = TokenizeText(text.data(), text.size(), &options, &mzf, Ignore, nullptr);
    // Only the length is compared: a 128-byte header followed by a body as long as the original
    // program.
    if (!ok || mzf.size() != 128 + program.size()) state.SkipWithError("not the same program");
    benchmark::DoNotOptimize(mzf.data());
  }
  // Throughput counts the listing text that is read, not the tokenized program.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ListTyped(benchmark::State& s) { RunList(s, TypedProgram(), BasicDialect::Graphics); }
void BM_TokenizeTyped(benchmark::State& s) { RunTokenize(s, TypedProgram(), BasicDialect::Graphics); }
void BM_ListSingleLine(benchmark::State& s) { RunList(s, SingleLineProgram(), BasicDialect::Graphics); }
void BM_TokenizeSingleLine(benchmark::State& s) {
  RunTokenize(s, SingleLineProgram(), BasicDialect::Graphics);
}
void BM_ListRandomConstants(benchmark::State& s) {
  RunList(s, RandomConstantsProgram(), BasicDialect::Graphics);
}
void BM_TokenizeRandomConstants(benchmark::State& s) {
  RunTokenize(s, RandomConstantsProgram(), BasicDialect::Graphics);
}
// The tape program uses the Tape dialect, while every other program here uses Graphics.
void BM_ListTape(benchmark::State& s) { RunList(s, TapeProgram(), BasicDialect::Tape); }
void BM_TokenizeTape(benchmark::State& s) { RunTokenize(s, TapeProgram(), BasicDialect::Tape); }

BENCHMARK(BM_ListTyped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeTyped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSingleLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeSingleLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListRandomConstants)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeRandomConstants)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListTape)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeTape)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
