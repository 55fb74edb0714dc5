/*
 * Runs one recording through the decoder and, when a report is given, through that report too. The
 * decoder hands each file to TakeSessionFile, which passes its line to the caller's sink before
 * the report. FeedTapeSession wraps every decoder feed with ReportFrames and ReportFramesFed.
 */
#include "cassette/tape_session.h"

namespace {

// Each file: its line, the program's sink, then the report.
void TakeSessionFile(void* context, const TapeFileRead* file) {
  TapeSession* session = static_cast<TapeSession*>(context);
  TapeFileLine line;
  TakeFileLine(file, &line);
  // The sink runs first so the report takes the line as the sink completed it.
  if (session->sink != nullptr) session->sink(session->context, file, &line);
  if (session->report != nullptr) AddReportFile(session->report, &line);
}

}  // namespace

bool StartTapeSession(TapeSession* session, uint32_t sampleRate, int channels,
                      TapeSessionSink sink, void* context, TapeReport* report, int index,
                      const char* recording) {
  *session = TapeSession{nullptr, report, sink, context, 0};
  // The decoder calls back with this address, so the session must not move until it is closed.
  session->decoder = CreateTapeDecoder(sampleRate, channels, TakeSessionFile, session);
  if (session->decoder == nullptr) return false;
  if (report != nullptr) {
    StartTapeReport(report, index, recording, sampleRate, channels, session->decoder);
  }
  return true;
}

void FeedTapeSession(TapeSession* session, const float* frames, size_t count) {
  // Frames enter the report's ring before the decoder asks for close-ups around them.
  if (session->report != nullptr) ReportFrames(session->report, frames, count);
  FeedTapeDecoder(session->decoder, frames, count);
  if (session->report != nullptr) ReportFramesFed(session->report);
  session->frames += count;
}

void EndTapeSession(TapeSession* session) { FinishTapeDecoder(session->decoder); }

void GetSessionSignal(const TapeSession* session, TapeSignal* signal) {
  GetTapeSignal(session->decoder, signal);
}

void CloseTapeSession(TapeSession* session, const char* line, bool readFailed) {
  if (session->report != nullptr) {
    FinishTapeReport(session->report, session->decoder, line, readFailed);
  }
  DestroyTapeDecoder(session->decoder);
  session->decoder = nullptr;
}
