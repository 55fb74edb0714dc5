// A decode session: one recording through the decoder, and through the report when one is
// gathered. mztape, its fuzz targets and the bench all feed a recording this one way.
//
//   StartTapeSession   the decoder (and the report's watch on it)
//   FeedTapeSession    frames, in pieces of any size, as often as they come
//   EndTapeSession     the recording has ended: every file is handed out
//   CloseTapeSession   the report finished with the recording's line; the decoder let go
#pragma once

#include <cstddef>
#include <cstdint>

#include "cassette/decoder.h"
#include "cassette/tape_lines.h"
#include "cassette/tape_report.h"

// Receives each file the decoder found with its line, which the sink may complete (the name it
// was written as) before the report takes it.
typedef void (*TapeSessionSink)(void* context, const TapeFileRead* file, TapeFileLine* line);

struct TapeSession {
  TapeDecoder* decoder;
  TapeReport* report;  // null: no report gathered
  TapeSessionSink sink;
  void* context;
  uint64_t frames;     // frames fed so far
};

// A session for a recording of `channels` channels at `sampleRate`. With `report`, that report
// is started for the run's recording number `index`, named `recording`. False when the decoder
// cannot be made (the rate or channels out of its range, or no memory); nothing to close then.
bool StartTapeSession(TapeSession* session, uint32_t sampleRate, int channels,
                      TapeSessionSink sink, void* context, TapeReport* report, int index,
                      const char* recording);

// The next `count` frames, interleaved.
void FeedTapeSession(TapeSession* session, const float* frames, size_t count);

// The recording has ended: the files still being read are handed to the sink.
void EndTapeSession(TapeSession* session);

// What the decoder found of the signal (valid from start to close).
void GetSessionSignal(const TapeSession* session, TapeSignal* signal);

// The report (if any) finished with the recording's line and whether it could be read to its
// end; the decoder is let go.
void CloseTapeSession(TapeSession* session, const char* line, bool readFailed);
