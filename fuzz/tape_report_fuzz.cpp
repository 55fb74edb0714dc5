// The report of a fuzzed recording: raw 16-bit samples from the input (at a rate and channel
// count it picks), or a recording of a header and body from the input with stretches of it
// silenced or overwritten, through the decoder, the report's gathering and its HTML writer. The
// HTML must come out with every element closed in order and nothing but text between the tags.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cassette/decoder.h"
#include "cassette/tape_report.h"
#include "cassette/tape_session.h"
#include "formats/bytes.h"
#include "fuzz/scratch.h"
#include "fuzz/tape_input.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Every tag closed in order; "<" only in tags, "&" only in the five entities or a number.
void CheckHtml(const std::string& html) {
  std::vector<std::string> open;
  size_t at = html.find("<html");
  Require(at != std::string::npos);
  while (at < html.size()) {
    if (html[at] == '&') {
      size_t end = html.find(';', at);
      Require(end != std::string::npos && end - at <= 8);
      at = end + 1;
      continue;
    }
    if (html[at] != '<') {
      Require(html[at] != '>');
      ++at;
      continue;
    }
    size_t end = html.find('>', at);
    Require(end != std::string::npos);
    std::string tag = html.substr(at + 1, end - at - 1);
    at = end + 1;
    Require(!tag.empty() && tag.find('<') == std::string::npos);
    if (tag[0] == '/') {
      Require(!open.empty() && open.back() == tag.substr(1));
      open.pop_back();
    } else if (tag.back() != '/') {
      open.push_back(tag.substr(0, tag.find_first_of(" \n")));
      if (open.back() == "style") {  // CSS: no markup inside
        size_t close = html.find("</style>", at);
        Require(close != std::string::npos && html.find('<', at) == close);
        at = close;
      }
    }
  }
  Require(open.empty());
}

void Report(const float* frames, size_t frameCount, uint32_t rate, int channels) {
  static TapeReport* report = new TapeReport;
  TapeSession session;
  Require(StartTapeSession(&session, rate, channels, nullptr, nullptr, report, 1,
                           "fuzz <&> \"recording\"\xff.wav"));
  size_t piece = 1 + frameCount % 4096;
  for (size_t at = 0; at < frameCount; at += piece) {
    size_t n = frameCount - at < piece ? frameCount - at : piece;
    FeedTapeSession(&session, frames + at * static_cast<size_t>(channels), n);
  }
  EndTapeSession(&session);
  CloseTapeSession(&session, "the recording's line\n", false);
  ReportOutput output;
  Require(OpenReportOutput(&output, "report.html"));
  WriteTapeReport(&output, report);
  Require(CommitReportOutput(&output));
  FILE* file = std::fopen("report.html", "rb");
  Require(file != nullptr);
  std::string html;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) html.append(buffer, n);
  (void)std::fclose(file);
  CheckHtml(html);
}

void RawSamples(const uint8_t* data, size_t size, uint32_t rate, int channels) {
  static float frames[kFuzzMaxSamples];
  size_t count = TakeRawSamples(data, size, channels, frames);
  Report(frames, count, rate, channels);
}

// A recording of the input's header and body; bytes after them silence or overwrite stretches,
// four at a time (a position, a length and a level).
void DamagedRecording(const uint8_t* data, size_t size, uint32_t rate, bool twoCopies) {
  static float samples[kFuzzMaxSamples];
  FuzzTapeFile file;
  TakeTapeFile(data, size, kFuzzMaxBody, &file);
  size_t count = RecordTapeFile(&file, rate, 300, twoCopies, samples);
  for (size_t at = file.used; at + 4 <= size && count > 0; at += 4) {
    size_t position = Get16(data + at) * static_cast<size_t>(data[at + 2] % 16 + 1) % count;
    size_t length = data[at + 3] % 64 * 4;
    float level = (static_cast<int>(data[at + 3]) - 128) / 100.0f;
    for (size_t k = position; k < position + length && k < count; ++k) {
      samples[k] = (data[at + 2] & 1) != 0 ? 0.0f : level;
    }
  }
  Report(samples, count, rate, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  EnterScratchDirectory();
  const uint32_t rates[] = {8000, 11025, 22050, 44100, 48000, 96000, 192000, 16000};
  if ((data[0] & 1) == 0) {
    RawSamples(data + 2, size - 2, rates[data[1] & 7], 1 + (data[0] >> 1) % kTapeMaxChannels);
  } else {
    DamagedRecording(data + 2, size - 2, rates[data[1] & 3], (data[0] & 2) != 0);
  }
  ClearScratchDirectory();
  return 0;
}
