// The lines mztape shows of a recording and of each file on it: on standard output and in the
// report alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cassette/audio.h"
#include "cassette/decoder.h"
#include "formats/names.h"

constexpr int kOutputNameSize = kShownNameSize + 24;  // base, "-NNNNN", ".damaged.mzf"

// Everything a file's line shows, and where its blocks lie.
struct TapeFileLine {
  uint64_t startFrame;
  uint8_t attribute;
  char quoted[kQuotedNameSize];
  uint16_t size;
  uint16_t load;
  uint16_t exec;
  TapeBlockRead headerRead;
  TapeBlockRead bodyRead;
  bool sound;                    // as the decoder judged the file
  char output[kOutputNameSize];  // empty when nothing was written
  int stream;
  TapeBlockPlace headerPlace;
  TapeBlockPlace bodyPlace;
  double speed;  // the pulses of its blocks against nominal
  int form;      // TapeFileForm
  bool programFound;
  TapeBlockPlace loaderPlace[2];      // a turbo form's loader: its header and body
  char loaderOutput[kOutputNameSize];  // the loader as written (decode --loader), else empty
};

// The line of a file the decoder found (the output name is left empty).
void TakeFileLine(const TapeFileRead* file, TapeFileLine* line);

// A time in the recording as m:ss.s, rounded to a tenth of a second.
void FormatTime(uint64_t frames, uint32_t sampleRate, char* text, size_t capacity);

// How a block was read: "first copy", "failed at m:ss.s", ...
void FormatBlockRead(const TapeBlockRead* read, uint32_t sampleRate, char* text, size_t capacity);

// A file's name from its MZF header, in double quotes as Velkor shows it (kQuotedNameSize bytes).
void QuoteHeaderName(const uint8_t* header, char* quoted);

// A file's columns: position, type and name as Velkor shows them, size, load and exec address.
// `quoted` is the name in double quotes.
void FormatFileColumns(char* text, size_t capacity, const char* position, uint8_t attribute,
                       const char* quoted, uint16_t size, uint16_t load, uint16_t exec);

// What a file's line tells of its form, when it is not the machine's at its pace: a turbo
// tape's loader and its program's speed ("turbo: mztape's loader, then the program at 200.0 %",
// or "...; the program was not read"), a fast form's speed ("at 300.0 % of nominal"). Empty for
// a file at the machine's pace.
void FormatFormNote(const TapeFileLine* line, char* text, size_t capacity);

// A file's whole line as decode prints it, with its end of line.
void FormatFileLine(const TapeFileLine* line, uint32_t sampleRate, char* text, size_t capacity);

// The recording's line: rate, encoding, channels, length, and what the decoder found of the tape
// signal, with its end of line.
void FormatRecordingLine(const char* recording, const AudioInput* input, uint64_t frames,
                         const TapeSignal* signal, char* text, size_t capacity);

// The speed against nominal as decode prints it, e.g. "108.3" (a tenth of a per cent).
void FormatPercent(double share, char* text, size_t capacity);
