/*
 * Builds, recognises and records the turbo form: MakeTurboLoader fits our loader's code and the
 * program's parameters into free RAM, and EncodeTurboFile records that loader in the machine's
 * pulses and then the program as checked turbo blocks. ReadTurboLoader works the other way,
 * recognising a loader read from tape by rebuilding its code at the same origin and comparing, and
 * it returns the parameters. The block check, the code placement and the "[turbo]" header helpers
 * are shared by the writer here and the tape reader. Nothing is held between calls.
 */
#include "cassette/turbo.h"

#include <cstddef>
#include <cstring>

#include "formats/bytes.h"
#include "formats/mzf.h"
#include "generated/turbo_loader_image.h"

static_assert(sizeof kTurboLoaderAt0000 == sizeof kTurboLoaderAt0100, "one loader, two origins");
static_assert(sizeof kTurboLoaderAt0000 <= kTurboLoaderMaxSize, "the loader has grown");
static_assert(kTurboLoaderHeaderLength == kTapeHeaderSize, "the loader reads a whole header");

namespace {

// Width of the loader's progress bar; MakeTurboLoader splits it into a per-block step in 1/256
// columns.
constexpr int kBarColumns = 40;

void Pilot(TapeEncoder* encoder, const TurboPulses& pulses, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) EncodePulse(encoder, pulses.shortPulse);
}

// Eight pulses, most significant bit first: a long pulse for a 1.
void TurboByte(TapeEncoder* encoder, const TurboPulses& pulses, uint8_t value) {
  for (int bit = 7; bit >= 0; --bit) {
    EncodePulse(encoder, ((value >> bit) & 1) != 0 ? pulses.longPulse : pulses.shortPulse);
  }
}

// Sync, the bytes, the check, then the pilot before the next block.
void TurboBlock(TapeEncoder* encoder, const TurboPulses& pulses, uint8_t number,
                const uint8_t* data, uint32_t length) {
  // The sync comes first, with no pilot before it here: the lead pilot or the previous block's
  // closing pilot serves.
  EncodePulse(encoder, pulses.sync);
  for (uint32_t i = 0; i < length; ++i) TurboByte(encoder, pulses, data[i]);
  uint8_t check[2];
  TurboBlockCheck(number, data, length, check);
  TurboByte(encoder, pulses, check[0]);
  TurboByte(encoder, pulses, check[1]);
  // The closing pilot also carries the loader and a reader over the gap to the next sync.
  Pilot(encoder, pulses, kTurboBlockPilotPulses);
}

// The program's bytes [load, load + size) against the RAM the loader may use.
const char* CheckProgram(const CMTHeaderStr* program) {
  if (program->Attribute != kMachineCodeAttribute) return "not a machine-code program";
  uint32_t size = Get16(program->Size);
  uint32_t load = Get16(program->LoadAddress);
  // An empty program has no bytes to place, so the address checks are skipped.
  if (size == 0) return nullptr;
  if (load < kTurboRamStart) return "loads below 1200H, into the monitor's work area";
  // The sum is 32-bit, so 16-bit load and size cannot wrap here. For example, load CF00H with size
  // 0200H gives D100H and is refused.
  if (load + size > kTurboRamEnd) return "reaches beyond CFFFH, into the video RAM";
  return nullptr;
}

// Just below the video RAM when the program ends below it, else at 1200H when the program
// begins above it; 0 when neither.
uint16_t LoaderOrigin(const CMTHeaderStr* program, uint32_t loaderSize) {
  uint32_t size = Get16(program->Size);
  uint32_t load = Get16(program->LoadAddress);
  // The highest page-aligned origin at which the loader still ends below D000H. A loader of 300
  // bytes gives D000H - 12CH = CED4H, rounded down to CE00H.
  uint32_t top = (kTurboRamEnd - loaderSize) & ~0xFFu;
  if (size == 0 || load + size <= top) return static_cast<uint16_t>(top);
  if (kTurboRamStart + loaderSize <= load) return static_cast<uint16_t>(kTurboRamStart);
  // Both real candidates are at least 1200H, so 0 can only mean that no place was found.
  return 0;
}

}  // namespace

void TurboBlockCheck(uint8_t number, const uint8_t* data, uint32_t length, uint8_t check[2]) {
  // c1 is the running byte sum and c2 sums the successive c1 values, starting from the block
  // number. Block 1 with bytes {2, 3} gives c1 = 5 and c2 = 1 + 2 + 5 = 8.
  uint8_t c1 = 0, c2 = number;
  for (uint32_t i = 0; i < length; ++i) {
    c1 = static_cast<uint8_t>(c1 + data[i]);
    c2 = static_cast<uint8_t>(c2 + c1);
  }
  check[0] = c1;
  check[1] = c2;
}

bool ReadTurboLoader(const uint8_t* header, const uint8_t* body, uint32_t length,
                     TurboProgram* program) {
  const uint16_t size = TurboLoaderCodeSize();
  const uint16_t origin = Get16(header + kMzfLoadAt);
  // Everything MakeTurboLoader fixes is required: machine code, the code's own size, a
  // page-aligned origin and an exec address equal to the load address.
  if (header[0] != kMachineCodeAttribute || Get16(header + kMzfSizeAt) != size || length != size ||
      (origin & 0xFF) != 0 || Get16(header + kMzfExecAt) != origin) {
    return false;
  }
  uint8_t code[kTurboLoaderMaxSize];
  PlaceTurboLoaderCode(origin, code);
  // The parameters run from kTurboLoaderParamSize up to the end of the monitor address, and that
  // span is left out of the comparison because it differs for every program.
  const uint32_t paramsEnd = kTurboLoaderParamMonitor + 2;
  if (std::memcmp(code, body, kTurboLoaderParamSize) != 0 ||
      std::memcmp(code + paramsEnd, body + paramsEnd, size - paramsEnd) != 0) {
    return false;
  }
  program->size = Get16(body + kTurboLoaderParamSize);
  program->load = Get16(body + kTurboLoaderParamLoad);
  program->exec = Get16(body + kTurboLoaderParamExec);
  return true;
}

bool IsMarkedTurboLoader(const uint8_t* header, uint32_t bodyLength) {
  static const char kMark[] = "[turbo]";
  return header[0] == kMachineCodeAttribute && Get16(header + kMzfSizeAt) == kMarkedTurboLoaderSize &&
         bodyLength == kMarkedTurboLoaderSize &&
         std::memcmp(header + kMarkedTurboMarkAt, kMark, sizeof kMark - 1) == 0;
}

void MarkedTurboProgramHeader(const uint8_t* loaderHeader, const uint8_t* loaderBody,
                              uint8_t* header) {
  std::memcpy(header, loaderHeader, kTapeHeaderSize);
  std::memcpy(header + kMarkedTurboCopyFrom, loaderBody + kMarkedTurboCopyAt,
              kMarkedTurboCopyLength);
}

bool MarkedTurboHeaderAgrees(const uint8_t* loaderBody, const uint8_t* header) {
  return std::memcmp(header + kMarkedTurboCopyFrom, loaderBody + kMarkedTurboCopyAt,
                     kMarkedTurboCopyLength) == 0;
}

uint16_t TurboLoaderCodeSize() { return static_cast<uint16_t>(sizeof kTurboLoaderAt0000); }

void PlaceTurboLoaderCode(uint16_t origin, uint8_t* code) {
  const uint8_t page = static_cast<uint8_t>(origin >> 8);
  for (size_t i = 0; i < sizeof kTurboLoaderAt0000; ++i) {
    uint8_t at0 = kTurboLoaderAt0000[i];
    // A byte that differs between the two assemblies is the high byte of an address, so the page
    // is added to it. Origin CE00H turns 00H into CEH and 01H into CFH.
    code[i] = at0 == kTurboLoaderAt0100[i] ? at0 : static_cast<uint8_t>(at0 + page);
  }
}

const char* MakeTurboLoader(const uint8_t* programHeader, uint16_t monitor, TurboLoader* loader) {
  CMTHeaderStr program;
  // The header is copied into a struct instead of being read in place through a cast.
  std::memcpy(&program, programHeader, sizeof program);
  const char* problem = CheckProgram(&program);
  if (problem != nullptr) return problem;
  const uint16_t size = TurboLoaderCodeSize();
  const uint16_t origin = LoaderOrigin(&program, size);
  if (origin == 0) return "leaves no room for the turbo loader between 1200H and CFFFH";

  loader->size = size;
  loader->origin = origin;
  PlaceTurboLoaderCode(origin, loader->body);
  std::memcpy(loader->body + kTurboLoaderParamSize, program.Size, 2);
  std::memcpy(loader->body + kTurboLoaderParamLoad, program.LoadAddress, 2);
  std::memcpy(loader->body + kTurboLoaderParamExec, program.ExecAddress, 2);
  const uint32_t blocks = (Get16(program.Size) + kTurboLoaderBlockLength - 1) / kTurboLoaderBlockLength;
  // The step is rounded up so the bar fills in the last block. Three blocks give (10240 + 2) / 3 =
  // 3414; an empty program gives 0.
  const uint32_t step = blocks == 0 ? 0 : (kBarColumns * 256 + blocks - 1) / blocks;
  Put16(loader->body + kTurboLoaderParamBarStep, static_cast<uint16_t>(step));
  Put16(loader->body + kTurboLoaderParamMonitor, monitor);

  CMTHeaderStr header;
  std::memset(&header, 0, sizeof header);
  header.Attribute = kMachineCodeAttribute;
  // The loader takes the program's name, so the monitor shows that name while loading the loader.
  std::memcpy(header.Name, program.Name, sizeof header.Name);
  Put16(header.Size, size);
  Put16(header.LoadAddress, origin);
  Put16(header.ExecAddress, origin);
  std::memcpy(loader->header, &header, sizeof header);
  return nullptr;
}

void EncodeTurboPart(TapeEncoder* encoder, const uint8_t* header, const uint8_t* body,
                     uint16_t size, int factor) {
  const TurboPulses pulses = TurboPulsesAt(factor);
  Pilot(encoder, pulses, kTurboLeadPulsesPerFactor * static_cast<uint32_t>(factor));
  TurboBlock(encoder, pulses, 0, header, kTapeHeaderSize);
  uint32_t number = 1;
  for (uint32_t at = 0; at < size; at += kTurboLoaderBlockLength, ++number) {
    uint32_t length = size - at < kTurboLoaderBlockLength ? size - at : kTurboLoaderBlockLength;
    // Block numbers are cut to 8 bits, so block 256 has the same check seed as the header block 0.
    // The last block is shorter when the size is not a multiple of the block length.
    TurboBlock(encoder, pulses, static_cast<uint8_t>(number & 0xFF), body + at, length);
  }
}

const char* EncodeTurboFile(TapeEncoder* encoder, const uint8_t* header, const uint8_t* body,
                            uint16_t size, int factor, TurboFileLayout* layout) {
  // Both refusals come before the first pulse, so a failed call leaves the encoder untouched.
  if (factor < kTurboMinFactor || factor > kTurboMaxFactor) return "the speed factor must be 2 or 3";
  TurboLoader loader;
  const char* problem = MakeTurboLoader(header, kTurboMonitorAddress, &loader);
  if (problem != nullptr) return problem;
  const uint64_t mark = EncodeTapeFile(encoder, kTurboLoaderForm, loader.header, loader.body, loader.size);
  // The turbo part starts at the very next sample after the loader's file.
  const uint64_t turboStart = encoder->samplesDone;
  EncodeTurboPart(encoder, header, body, size, factor);
  if (layout != nullptr) *layout = {mark, turboStart, loader.origin};
  return nullptr;
}
