// RAM-disk and ROM-disk images: memory dumps of the MZ-700's RAM and ROM disks, listed from the
// work buffer.
#include "extractor/velkor.h"
#include "formats/bytes.h"
#include "formats/ramdisk.h"
#include "formats/romdisk.h"

namespace {

void ListRamDisk(VelkorRun* run, const uint8_t* header, long length) {
  RamDiskHead head = ReadRamDiskHead(header);
  int freeKilobytes = (static_cast<int>(head.ramSize) - static_cast<int>(head.dataLength)) / 1024;
  bool withColumns = run->mode == kModeColumns || run->mode == kModeColumnsAlias;
  std::printf("Directory of RAM: %3dkB free.", freeKilobytes);
  if (withColumns) std::printf("            size load exec");
  std::printf("\n");

  uint16_t entry = kRamDiskFirstEntry;
  uint16_t entryLength = 0;
  while (run->entryNumber < kEntryCapacity) {
    RamEntryStr* record = &run->ramEntries[run->entryNumber];
    if (!ReadRamEntry(run->work, static_cast<uint32_t>(length), entry, &entryLength, record)) break;
    uint16_t size = Get16(record->Size);
    uint16_t load = Get16(record->LoadAddress);
    uint16_t exec = Get16(record->ExecAddress);
    EntryName name;
    TakeEntryName(record->Name, &name);
    PrintEntryLine(record->Attribute, &name, size, load, exec,
                   withColumns ? kQdColumnIndent : kNoColumns);
    ExtractEntry(run, record->Attribute, &name, size, load, exec, RamEntryData(entry));
    run->entryNumber++;
    entry = NextRamEntry(entry, entryLength);
  }

  std::printf("\nSize of RAM:    %u Bytes.\n", head.ramSize);
  std::printf("Length of data: %u Bytes, Magic number:", head.dataLength);
  for (int i = 0; i < kRamDiskMagicLength; ++i) std::printf(" %02X", header[kRamDiskMagicAt + i]);
  std::printf(".\n");
}

// Checks the two bit counts of a ROM-disk image. The counts are taken over the work buffer,
// so a program that the file holds only in part is counted with whatever the buffer held.
void CheckRomDisk(const VelkorRun* run, const uint8_t* header, long fileLength) {
  RomDiskHead head = ReadRomDiskHead(header);
  int storedHead = SignedByte(head.headCheck);  // a stored 0x80 or more never matches
  int computedHead = RomDiskHeadBits(run->work);
  uint16_t computedSum = RomDiskProgramBits(run->work, head.size);

  std::printf("RomDisk size: %04X - %d Bytes\n", head.size, head.size);
  std::printf("        load: %04X\n", head.load);
  std::printf("        exec: %04X\n", head.exec);
  std::printf("   check sum: %04X - ", head.checkSum);
  if (head.checkSum == computedSum) {
    std::printf("ok");
  } else {
    std::printf("bad (%04X)", computedSum);
  }
  std::printf("\n  check head:   %02X - ", static_cast<unsigned>(storedHead));
  if (storedHead == computedHead) {
    std::printf("ok");
  } else {
    std::printf("bad (%04X)", static_cast<unsigned>(computedHead));
  }
  std::printf("\n\n");
  int expected = head.size + kRomDiskHeaderSize;
  int actual = static_cast<int>(fileLength);
  std::printf("Size image - file: %d, %d -> %s\n", expected, actual,
              expected == actual ? "ok" : "different");
}

}  // namespace

void ListMemoryDisk(VelkorRun* run, FILE* image) {
  uint8_t header[kRamDiskHeaderSize];
  long length = ReadImageHead(run, image, header, sizeof header);

  if (IsRamDisk(header)) {
    ListRamDisk(run, header, length);
  } else {
    CheckRomDisk(run, header, length);
  }
}
