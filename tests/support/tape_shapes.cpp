/*
 * Builds the turbo recordings the tests decode: a loader marked "[turbo]" followed directly by its
 * program, and mztape's own turbo file, each between half-second silences and collected through
 * AppendSamples.
 */
#include "tests/support/tape_shapes.h"

#include "cassette/encoder.h"
#include "cassette/turbo.h"

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

TapeTestFile MarkedTurboLoader(const TapeTestFile& program) {
  TapeTestFile loader;
  loader.header = program.header;
  // The header starts as the program's, so its name carries over except where the mark overwrites
  // it; then attribute 1, Size in 12H-13H with high byte 0, and D400H low byte first in 14H-15H
  // and 16H-17H.
  loader.header[0] = 1;
  loader.header[0x12] = static_cast<char>(kMarkedTurboLoaderSize);
  loader.header[0x13] = 0;
  loader.header[0x14] = 0x00;
  loader.header[0x15] = static_cast<char>(0xD4);
  loader.header[0x16] = 0x00;
  loader.header[0x17] = static_cast<char>(0xD4);
  loader.header.replace(kMarkedTurboMarkAt, 7, "[turbo]");
  loader.body.assign(kMarkedTurboLoaderSize, '\0');
  // Filler bytes 21H, 28H, 2FH and on, wrapping past FFH, then the program's header bytes copied
  // into the body.
  for (size_t i = 0; i < loader.body.size(); ++i) loader.body[i] = static_cast<char>(0x21 + i * 7);
  loader.body.replace(kMarkedTurboCopyAt, kMarkedTurboCopyLength,
                      program.header.substr(kMarkedTurboCopyFrom, kMarkedTurboCopyLength));
  return loader;
}

Samples EncodeMarkedTurbo(const TapeTestFile& program, uint32_t rate, const TapeForm& programForm,
                          bool invert) {
  const TapeTestFile loader = MarkedTurboLoader(program);
  Samples out;
  TapeEncoder encoder;
  StartTapeEncoder(&encoder, rate, invert, AppendSamples, &out);
  EncodeSilence(&encoder, 500000);
  // The program follows the loader with no silence between; 500000 us is the half second.
  EncodeTapeFile(&encoder, kOthersFastForm, Bytes(loader.header), Bytes(loader.body),
                 static_cast<uint16_t>(loader.body.size()));
  EncodeTapeFile(&encoder, programForm, Bytes(program.header), Bytes(program.body),
                 static_cast<uint16_t>(program.body.size()));
  EncodeSilence(&encoder, 500000);
  FinishTapeEncoder(&encoder);
  return out;
}

Samples EncodeOwnTurbo(const TapeTestFile& program, uint32_t rate, int factor, bool invert) {
  Samples out;
  TapeEncoder encoder;
  StartTapeEncoder(&encoder, rate, invert, AppendSamples, &out);
  EncodeSilence(&encoder, 500000);
  EncodeTurboFile(&encoder, Bytes(program.header), Bytes(program.body),
                  static_cast<uint16_t>(program.body.size()), factor);
  EncodeSilence(&encoder, 500000);
  FinishTapeEncoder(&encoder);
  return out;
}
