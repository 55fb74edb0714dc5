// Our Z80 code reaches the programs and tests only through the headers the build generates with
// pasmo: assembled afresh here, every source gives the bytes the build embedded, and the turbo
// loader placed at a page by mztape's relocation is its assembly at that page.
#include <gtest/gtest.h>

#include <string>

#include "cassette/turbo.h"
#include "generated/machine_probe_image.h"
#include "generated/tape_reader_image.h"
#include "generated/turbo_loader_image.h"
#include "tests/support/process.h"

namespace {

std::string Assemble(const std::string& source, const std::string& origin) {
  TempDir dir;
  RunResult r = RunProgram(MZ_PASMO,
                           {"--equ", "ORIGIN=" + origin, std::string(MZ_SOURCE_DIR) + "/" + source,
                            dir.Path("code.bin")},
                           dir.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return dir.Exists("code.bin") ? dir.Read("code.bin") : "";
}

template <size_t n>
std::string Image(const uint8_t (&bytes)[n]) {
  return std::string(reinterpret_cast<const char*>(bytes), n);
}

TEST(Z80Images, AreWhatTheSourcesAssembleTo) {
  struct Row {
    const char* source;
    const char* origin;
    std::string image;
  };
  const Row rows[] = {
      {"cassette/loader/turbo_loader.asm", "0000H", Image(kTurboLoaderAt0000)},
      {"cassette/loader/turbo_loader.asm", "0100H", Image(kTurboLoaderAt0100)},
      {"tests/z80/tape_reader.asm", "0100H", Image(kTapeReaderAt0100)},
      {"tests/z80/tape_reader.asm", "0D000H", Image(kTapeReaderAtD000)},
      {"tests/z80/machine_probe.asm", "0C000H", Image(kMachineProbeAtC000)},
      {"tests/z80/machine_probe.asm", "0D000H", Image(kMachineProbeAtD000)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.source) + " at " + row.origin);
    EXPECT_EQ(Assemble(row.source, row.origin), row.image);
  }
}

TEST(Z80Images, TheLoaderRelocatedIsItsAssemblyAtThatPage) {
  ASSERT_EQ(TurboLoaderCodeSize(), sizeof kTurboLoaderAt0000);
  for (uint16_t origin : {0x1200, 0x6700, 0xCE00}) {
    SCOPED_TRACE(origin);
    std::string placed(TurboLoaderCodeSize(), '\0');
    PlaceTurboLoaderCode(origin, reinterpret_cast<uint8_t*>(placed.data()));
    char hex[8];
    std::snprintf(hex, sizeof hex, "0%04XH", origin);
    EXPECT_EQ(placed, Assemble("cassette/loader/turbo_loader.asm", hex));
  }
}

}  // namespace
