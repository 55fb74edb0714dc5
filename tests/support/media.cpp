/*
 * Builds test media byte by byte: MZF headers and files, QD images as the QD tool and the packer
 * lay them out, RAM and ROM disk images, and BASIC programs as record chains. QdFileBlocks gives
 * one file's header and data blocks. QdImage and PandrelImage lay those blocks one after another
 * from offset 8 into EmptyQdImage, then set the count byte at 4. DrasilStored and PandrelStored
 * fill a QdFile with its 38-byte comment field; the packer's version also puts CR CR in the two
 * bytes after the name.
 */
#include "tests/support/media.h"

#include <stdexcept>

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// Low byte first, keeping only 16 bits: 0x1FF02 gives 02 FF.
std::string Le16(int value) { return Bytes({value & 0xFF, (value >> 8) & 0xFF}); }

std::string Repeat(int byte, size_t count) { return std::string(count, static_cast<char>(byte)); }

// Pads with CR to 17 bytes and throws on anything longer; a CR inside the name is kept as it
// stands.
std::string Name17(const std::string& name) {
  if (name.size() > 17) throw std::invalid_argument("name longer than 17 bytes");
  return name + Repeat(0x0D, 17 - name.size());
}

std::string MzfHeader(int attribute, const std::string& name, int size, int load, int exec,
                      const std::string& comment) {
  // 1 + 17 + 2 + 2 + 2 = 24 bytes, then the comment cut or zero-filled to 104, giving 128 in all.
  std::string header = Bytes({attribute}) + Name17(name) + Le16(size) + Le16(load) + Le16(exec);
  std::string field = comment.substr(0, 104);
  return header + field + Repeat(0, 104 - field.size());
}

std::string Mzf(int attribute, const std::string& name, const std::string& data, int load, int exec,
                const std::string& comment) {
  return MzfHeader(attribute, name, static_cast<int>(data.size()), load, exec, comment) + data;
}

std::string EmptyQdImage() {
  // The head: a sync pair and A5 at 0 and again at 8, with a zero count byte at 4 and a literal
  // "CRC" between.
  std::string image = Bytes({0x00, 0x16, 0x16, 0xA5, 0x00, 'C', 'R', 'C', 0x00, 0x16, 0x16, 0xA5});
  // The fill alternates 55 at even and AA at odd offsets up to 61450; "CRC" and a zero then end
  // the image at 61455 bytes.
  for (size_t offset = 12; offset <= 61450; ++offset) image.push_back(offset % 2 == 0 ? '\x55' : '\xAA');
  image += "CRC";
  image.push_back('\0');
  return image;
}

std::string QdFileBlocks(const QdFile& file) {
  std::string header = Bytes({file.attribute}) + Name17(file.name) + file.unknown +
                       Le16(static_cast<int>(file.data.size())) + Le16(file.load) + Le16(file.exec) +
                       file.comment;
  // 1 + 17 + 6 + 38 leave two bytes for `unknown`, which must hold exactly that; the blocks then
  // take 84 bytes plus the data.
  if (header.size() != 64) throw std::invalid_argument("QD header must be 64 bytes");
  // The head block has type 00 and length 0040, the data block type 05 and the data's length; the
  // checksums stand as the text "CRC".
  return Bytes({0x00, 0x16, 0x16, 0xA5, 0x00, 0x40, 0x00}) + header + "CRC" +
         Bytes({0x00, 0x16, 0x16, 0xA5, 0x05}) + Le16(static_cast<int>(file.data.size())) +
         file.data + "CRC";
}

std::string QdImage(const std::vector<QdFile>& files, int blocks) {
  std::string image = EmptyQdImage();
  size_t pos = 8;
  for (const QdFile& file : files) {
    std::string stored = QdFileBlocks(file);
    // The replace keeps the image at its length, so files that run past the end throw rather than
    // grow it.
    if (pos + stored.size() > image.size()) throw std::invalid_argument("files do not fit");
    image.replace(pos, stored.size(), stored);
    pos += stored.size();
  }
  // A negative `blocks` gives two per file; the char cast keeps only the low byte of larger
  // counts.
  image[4] = static_cast<char>(blocks < 0 ? 2 * files.size() : static_cast<size_t>(blocks));
  return image;
}

QdFile DrasilStored(int attribute, const std::string& name, const std::string& data, int load,
                    int exec, const std::string& comment) {
  QdFile file{attribute, name, data, load, exec};
  std::string field = comment.substr(0, 38);
  file.comment = field + Repeat(0, 38 - field.size());
  return file;
}

QdFile PandrelStored(int attribute, const std::string& name, const std::string& data, int load,
                     int exec, const std::string& comment) {
  QdFile file = DrasilStored(attribute, name, data, load, exec, comment);
  file.unknown = "\r\r";
  return file;
}

std::string PandrelImage(const std::vector<QdFile>& files) {
  std::string image = EmptyQdImage();
  // The packer's image carries FF in its last byte and in everything beyond it up to
  // kPackerImageSize.
  image[61454] = '\xFF';
  image += Repeat(0xFF, kPackerImageSize - kQdToolImageSize);
  size_t pos = 8;
  for (const QdFile& file : files) {
    std::string stored = QdFileBlocks(file);
    size_t end = pos + stored.size();
    // A file ending at or past kPackerImageSize grows the image to its end plus two bytes of FF.
    if (end >= kPackerImageSize) image.resize(end + 2, '\xFF');
    image.replace(pos, stored.size(), stored);
    pos += stored.size();
  }
  image[4] = static_cast<char>(2 * files.size());
  return image;
}

std::string RamHeader(int ramSize, int dataLength) {
  return Le16(ramSize) + Le16(dataLength) + Repeat(0, 4) + Bytes({8, 9, 10, 11, 12, 13, 14, 15});
}

std::string RamEntry(const RamFile& file, int unread) {
  std::string body = Repeat(unread, 3) + Bytes({file.attribute}) + Name17(file.name) +
                     Repeat(unread, 2) + Le16(static_cast<int>(file.data.size())) +
                     Le16(file.load) + Le16(file.exec) + Repeat(unread, 41) + file.data;
  // The length word counts the body but not itself, unless file.length, when not negative,
  // overrides it; the bytes the reader skips hold `unread`.
  return Le16(file.length < 0 ? static_cast<int>(body.size()) : file.length) + body;
}

std::string RamDisk(int ramSize, int dataLength, const std::vector<RamFile>& files, bool ended,
                    int unread) {
  std::string image = RamHeader(ramSize, dataLength);
  for (const RamFile& file : files) image += RamEntry(file, unread);
  if (ended) image += Le16(0);
  return image;
}

int Bits(const std::string& bytes) {
  int bits = 0;
  // __builtin_popcount is a GCC and Clang builtin; this sums the set bits of each byte.
  for (unsigned char c : bytes) bits += __builtin_popcount(c);
  return bits;
}

std::string Written(int attribute, const std::string& name, const std::string& data, int load,
                    int exec) {
  return MzfHeader(attribute, name, static_cast<int>(data.size()), load, exec) + data;
}

std::string RomDisk(const std::string& program, int load, int exec) {
  // The fourth word is the program's bit count, kept to 16 bits by Le16; the byte after it is the
  // bit count of these 8 head bytes, at most 64.
  std::string head = Le16(static_cast<int>(program.size())) + Le16(load) + Le16(exec) +
                     Le16(Bits(program));
  return head + Bytes({Bits(head)}) + program;
}

std::string Record(int number, const std::string& text) {
  // The length word counts itself and the line number too: text "AB" gives 06 00.
  return Le16(static_cast<int>(4 + text.size())) + Le16(number) + text;
}

std::string Record(BasicDialect dialect, int number, const std::string& text) {
  // Tape BASIC ends each line with CR, the other dialects with zero.
  return Record(number, text + Bytes({dialect == BasicDialect::Tape ? 0x0D : 0x00}));
}

std::string BasicMzf(BasicDialect dialect, const std::string& program, const std::string& name) {
  int type = dialect == BasicDialect::Graphics ? 5 : 2;
  return Mzf(type, name, program, dialect == BasicDialect::Tape ? 0x4806 : 0x6BCF, 0);
}

std::string RecordsFilling(const std::vector<std::string>& texts, size_t size, int first,
                           int step) {
  std::string program;
  int number = first;
  // Records cycle through `texts` while each still leaves room for the two-byte end word: with
  // size 20 and 6-byte records, three fit (18 + 2 = 20), while a fourth would need 26.
  for (size_t i = 0;; ++i) {
    std::string record = Record(number, texts[i % texts.size()]);
    if (program.size() + record.size() + 2 > size) break;
    program += record;
    number += step;
  }
  program += Le16(0);
  // The zero end word, then zeros up to `size`.
  return program + Repeat(0, size - program.size());
}

std::string RecordsRepeated(const std::string& record, size_t size) {
  std::string program;
  while (program.size() + record.size() <= size) program += record;
  return program;
}

std::vector<NamedProgram> RunOnPrograms() {
  return {
      // The constant takes the next record's length word: 13107 lines of up to 52 KiB.
      {"constants", RecordsRepeated(Bytes({0x05, 0x00, 0x41, 0x41, 0x0B}), 65535)},
      // The same with an unassigned code in each record: eleven characters a byte.
      {"unassigned codes", RecordsRepeated(Bytes({0x06, 0x00, 0x41, 0x41, 0xE8, 0x0B}), 65535)},
      // Skipped pairs and one plain character a record: thirteen bytes read for each one written.
      {"skipped pairs",
       RecordsRepeated(Bytes({0x0D, 0x00, 0x0D, 0x00, 0x0D, 0x00, 0x0D, 0x00, 0x0D, 0x00, 0x0D,
                              0x00, 0x41}),
                       65535)},
  };
}
