// The lines of a recording and of its files, as decode prints them.
#include "cassette/tape_lines.h"

#include <cstdio>
#include <cstring>

#include "formats/bytes.h"
#include "formats/mzf.h"

namespace {

// A file read at this speed or faster is of a fast form, and its line says so.
constexpr double kFastFormLeast = 1.5;

}  // namespace

// The header bytes are read through the CMTHeaderStr layout, and the name goes through
// TakeEntryName first, so what gets quoted is its shown form rather than the raw bytes.
void QuoteHeaderName(const uint8_t* header, char* quoted) {
  EntryName name;
  TakeEntryName(reinterpret_cast<const CMTHeaderStr*>(header)->Name, &name);
  QuoteName(name.shown, '"', quoted);
}

void TakeFileLine(const TapeFileRead* file, TapeFileLine* line) {
  // Zeroing the whole line leaves output and loaderOutput empty. FormatFileLine then prints "not
  // written", and FormatFormNote adds no loader name until a caller fills them in.
  std::memset(line, 0, sizeof *line);
  const CMTHeaderStr* header = reinterpret_cast<const CMTHeaderStr*>(file->header);
  line->startFrame = file->startFrame;
  line->attribute = header->Attribute;
  QuoteHeaderName(file->header, line->quoted);
  // Size, load and exec address are the header's 16-bit fields, each taken with Get16.
  line->size = Get16(header->Size);
  line->load = Get16(header->LoadAddress);
  line->exec = Get16(header->ExecAddress);
  line->headerRead = file->headerRead;
  line->bodyRead = file->bodyRead;
  line->sound = file->sound;
  line->stream = file->stream;
  line->headerPlace = file->headerPlace;
  line->bodyPlace = file->bodyPlace;
  line->speed = file->speed;
  line->form = file->form;
  line->programFound = file->programFound;
  line->loaderPlace[0] = file->loaderPlace[0];
  line->loaderPlace[1] = file->loaderPlace[1];
}

void FormatTime(uint64_t frames, uint32_t sampleRate, char* text, size_t capacity) {
  // Adding half the rate rounds to the nearest tenth. At 44100 Hz, 66150 frames give (661500 +
  // 22050) / 44100 = 15 tenths, shown as "0:01.5"; 12345 tenths would show as "20:34.5".
  uint64_t tenths = (frames * 10 + sampleRate / 2) / sampleRate;
  (void)std::snprintf(text, capacity, "%llu:%02u.%u",
                      static_cast<unsigned long long>(tenths / 600),
                      static_cast<unsigned>(tenths % 600 / 10), static_cast<unsigned>(tenths % 10));
}

void FormatBlockRead(const TapeBlockRead* read, uint32_t sampleRate, char* text, size_t capacity) {
  // The problem time is formatted for every block, but only the failed and cut cases print it.
  char at[24];
  FormatTime(read->problemFrame, sampleRate, at, sizeof at);
  switch (read->use) {
    case kBlockFirstCopy:
      (void)std::snprintf(text, capacity, "first copy");
      break;
    case kBlockSecondCopy:
      (void)std::snprintf(text, capacity, "second copy");
      break;
    case kBlockCombined:
      (void)std::snprintf(text, capacity, "copies combined");
      break;
    case kBlockFailed:
      (void)std::snprintf(text, capacity, "failed at %s", at);
      break;
    case kBlockCut:
      (void)std::snprintf(text, capacity, "cut at %s", at);
      break;
    case kBlockFromLoader:
      (void)std::snprintf(text, capacity, "from the loader");
      break;
    // Any use value not listed above reads as "missing".
    default:
      (void)std::snprintf(text, capacity, "missing");
      break;
  }
}

// The position is right-aligned in 8 columns and the attribute name is cut or padded to exactly 3
// characters. The quoted name is padded to 19, the size gets 5 decimal places, and each address
// gets 4 upper-case hex digits.
void FormatFileColumns(char* text, size_t capacity, const char* position, uint8_t attribute,
                       const char* quoted, uint16_t size, uint16_t load, uint16_t exec) {
  (void)std::snprintf(text, capacity, "%8s  %-3.3s  %-19s %5u  %04X %04X", position,
                      AttributeName(attribute), quoted, size, load, exec);
}

void FormatFileLine(const TapeFileLine* line, uint32_t sampleRate, char* text, size_t capacity) {
  char position[24];
  FormatTime(line->startFrame, sampleRate, position, sizeof position);
  char header[40];
  char body[40];
  FormatBlockRead(&line->headerRead, sampleRate, header, sizeof header);
  FormatBlockRead(&line->bodyRead, sampleRate, body, sizeof body);
  char columns[96];
  FormatFileColumns(columns, sizeof columns, position, line->attribute, line->quoted, line->size,
                    line->load, line->exec);
  // The note may carry a loader's output name, so its buffer has room for kOutputNameSize beyond
  // the fixed words.
  char note[kOutputNameSize + 96];
  // A non-empty note is wrapped in "  (" and ")" at the end of the line; an empty one adds
  // nothing.
  FormatFormNote(line, note, sizeof note);
  (void)std::snprintf(text, capacity, "%s  %-18s %-18s %s%s%s%s\n", columns, header, body,
                      line->output[0] != '\0' ? line->output : "not written",
                      note[0] != '\0' ? "  (" : "", note, note[0] != '\0' ? ")" : "");
}

void FormatFormNote(const TapeFileLine* line, char* text, size_t capacity) {
  char speed[24];
  FormatPercent(line->speed, speed, sizeof speed);
  // A plain file gets a note only at kFastFormLeast or more. At speed 1.08 the note is empty; at
  // 3.0 it reads "at 300.0 % of nominal".
  if (line->form == kFilePlain) {
    if (line->speed < kFastFormLeast) {
      text[0] = '\0';
    } else {
      (void)std::snprintf(text, capacity, "at %s %% of nominal", speed);
    }
    return;
  }
  // Every form other than plain and kFileTurboOwn is named as a "[turbo]" loader.
  const char* loader = line->form == kFileTurboOwn ? "mztape's loader" : "a \"[turbo]\" loader";
  char written[kOutputNameSize + 8];
  written[0] = '\0';
  // The leading space lets the written loader's name follow the loader's description directly.
  if (line->loaderOutput[0] != '\0') {
    (void)std::snprintf(written, sizeof written, " %s", line->loaderOutput);
  }
  // When the decoder did not judge the file as sound, the program's speed is left out.
  if (!line->sound) {
    (void)std::snprintf(text, capacity, "turbo: %s%s; the program was not read", loader, written);
  } else {
    (void)std::snprintf(text, capacity, "turbo: %s%s, then the program at %s %%", loader, written,
                        speed);
  }
}

// The share is a fraction of nominal, so 1.083 prints as "108.3", with no per cent sign.
void FormatPercent(double share, char* text, size_t capacity) {
  (void)std::snprintf(text, capacity, "%.1f", share * 100.0);
}

void FormatRecordingLine(const char* recording, const AudioInput* input, uint64_t frames,
                         const TapeSignal* signal, char* text, size_t capacity) {
  char length[24];
  FormatTime(frames, input->sampleRate, length, sizeof length);
  int used = std::snprintf(text, capacity, "%s: %u Hz, %s, %d channel%s, %s; ", recording,
                           input->sampleRate, AudioEncodingName(input->format), input->channels,
                           input->channels == 1 ? "" : "s", length);
  // If the first part failed or filled the buffer, nothing more is appended. This keeps text +
  // used inside the buffer.
  if (used < 0 || static_cast<size_t>(used) >= capacity) return;
  if (!signal->found) {
    (void)std::snprintf(text + used, capacity - static_cast<size_t>(used), "no tape signal\n");
    return;
  }
  // The channel is shown counted from one, and the polarity as inverted or normal.
  char speed[24];
  FormatPercent(signal->speed, speed, sizeof speed);
  (void)std::snprintf(text + used, capacity - static_cast<size_t>(used),
                      "tape signal on channel %d, polarity %s, speed %s %% of nominal\n",
                      signal->channel + 1, signal->inverted ? "inverted" : "normal", speed);
}
