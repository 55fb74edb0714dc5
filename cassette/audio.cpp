/*
 * Reads audio files through libsndfile as float frames, and writes mono WAV files through it into
 * an atomic output file. Opening an input sorts each failure into a result code (missing,
 * unreadable, not audio, unsupported encoding, damaged, bad rate, bad channel count), which
 * AudioOpenMessage turns into text. Reading calls ReadAudioFrames until it returns 0, uses
 * AudioReadFailed to tell an error from the end, then calls CloseAudioInput. Writing runs
 * OpenAudioOutput, then WriteAudioSamples, then either CommitAudioOutput or DiscardAudioOutput. A
 * sticky failed flag turns any short write into a discarded file.
 */
#include "cassette/audio.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cassette/decoder.h"
#include "hostio/files.h"

namespace {

// Rates outside this range are refused with kAudioBadRate, and both bounds appear in that message.
constexpr uint32_t kLowestRate = 8000;
constexpr uint32_t kHighestRate = 192000;

// This does not close input->sound; callers that already hold one open close it first, as the rate
// and channel checks do.
int OpenFailure(AudioInput* input, int result) {
  if (input->fd >= 0) CloseDescriptor(input->fd);
  input->fd = -1;
  input->sound = nullptr;
  return result;
}

// Reads a little-endian value: for example, the bytes 10 00 00 00 give 16.
uint32_t Little32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
}

// The format tag of a RIFF WAV file's fmt chunk, or 0 when the file is no such WAV file (the
// chunk is looked for among the first kilobytes only).
unsigned PeekWavFormatTag(int fd) {
  // Offset 12 is just past "RIFF", its size and "WAVE". Each chunk then has a 4-byte id, a 4-byte
  // size and data padded to an even length, so a 27-byte chunk at 12 moves the walk to 12 + 8 + 27
  // + 1 = 48.
  uint8_t head[4096];
  long got = ReadDescriptorAt(fd, head, sizeof head, 0);
  if (got < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
    return 0;
  }
  size_t length = static_cast<size_t>(got);
  size_t offset = 12;
  // The bound of 10 keeps the id, the size and the fmt chunk's two-byte tag at offset + 8 inside
  // what was read.
  while (offset + 10 <= length) {
    uint32_t size = Little32(head + offset + 4);
    if (std::memcmp(head + offset, "fmt ", 4) == 0) return head[offset + 8] | (head[offset + 9] << 8);
    // A size larger than the bytes read ends the walk, so a garbled size cannot push the offset
    // far past the buffer.
    if (size > length) return 0;
    offset += 8 + size + (size & 1);
  }
  return 0;
}

// The WAV encodings that libsndfile decodes: PCM, MS ADPCM, float, A-law, u-law, IMA ADPCM,
// GSM 6.10, G.721, MPEG layer 3 and the extensible form.
bool IsKnownWavTag(unsigned tag) {
  static const unsigned kTags[] = {0x0001, 0x0002, 0x0003, 0x0006, 0x0007,
                                   0x0011, 0x0031, 0x0040, 0x0055, 0xFFFE};
  for (unsigned known : kTags) {
    if (tag == known) return true;
  }
  return false;
}

// Only these two subtypes can carry non-finite values, so ReadAudioFrames scrubs only them.
bool IsFloatEncoding(int format) {
  int subtype = format & SF_FORMAT_SUBMASK;
  return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

// The output's bytes go through the atomic output file: libsndfile writes, seeks back to finish
// the WAV header, and asks for the length.
sf_count_t OutputLength(void* context) {
  FILE* stream = static_cast<OutputFile*>(context)->stream;
  // The position is restored after measuring, so libsndfile's next write lands where it was.
  long here = std::ftell(stream);
  if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(stream);
  if (std::fseek(stream, here, SEEK_SET) != 0) return -1;
  return end;
}

sf_count_t OutputSeek(sf_count_t offset, int whence, void* context) {
  FILE* stream = static_cast<OutputFile*>(context)->stream;
  if (std::fseek(stream, static_cast<long>(offset), whence) != 0) return -1;
  return std::ftell(stream);
}

// The output is only written, so a read always reports zero bytes.
sf_count_t OutputRead(void* /*to*/, sf_count_t /*count*/, void* /*context*/) { return 0; }

sf_count_t OutputWrite(const void* data, sf_count_t count, void* context) {
  OutputFile* file = static_cast<OutputFile*>(context);
  if (count <= 0) return 0;
  WriteOutput(file, data, static_cast<size_t>(count));
  // The stream's error flag stays set once raised, so every write after a failure reports 0 bytes,
  // which libsndfile takes as a short write.
  return std::ferror(file->stream) ? 0 : count;
}

sf_count_t OutputTell(void* context) { return std::ftell(static_cast<OutputFile*>(context)->stream); }

}  // namespace

int OpenAudioInput(AudioInput* input, const char* name) {
  // The cleared fields matter later: formatTag stays 0 and detail stays empty unless a refused
  // open fills them, and AudioOpenMessage reads both.
  std::memset(input, 0, sizeof *input);
  int failure = 0;
  input->fd = OpenReadDescriptor(name, &failure, &input->systemError);
  if (input->fd < 0) {
    return OpenFailure(input, failure == kReadOpenMissing ? kAudioMissing : kAudioUnreadable);
  }

  SF_INFO format;
  std::memset(&format, 0, sizeof format);
  // libsndfile owns a descriptor of its own (it closes it even when it fails to open the file);
  // ours stays for a look at a refused file's header.
  int own = DuplicateDescriptor(input->fd);
  if (own < 0) {
    input->systemError = errno;
    return OpenFailure(input, kAudioUnreadable);
  }
  input->sound = sf_open_fd(own, SFM_READ, &format, SF_TRUE);
  if (input->sound == nullptr) {
    // With a null handle, libsndfile reports the error of the last failed open.
    int error = sf_error(nullptr);
    if (error == SF_ERR_UNRECOGNISED_FORMAT) return OpenFailure(input, kAudioNotAudio);
    if (error == SF_ERR_SYSTEM) {
      // If errno was left at 0, EIO is stored so strerror still yields a message.
      input->systemError = errno != 0 ? errno : EIO;
      return OpenFailure(input, kAudioUnreadable);
    }
    // A format it knows, refused: an encoding it cannot decode, or a broken header.
    input->formatTag = PeekWavFormatTag(input->fd);
    // A tag missing from the known list counts as unsupported, while a known tag such as 0x0001
    // falls through to damaged with libsndfile's own message.
    if (error == SF_ERR_UNSUPPORTED_ENCODING ||
        (input->formatTag != 0 && !IsKnownWavTag(input->formatTag))) {
      return OpenFailure(input, kAudioUnsupported);
    }
    (void)std::snprintf(input->detail, sizeof input->detail, "%s", sf_strerror(nullptr));
    return OpenFailure(input, kAudioMalformed);
  }
  // From here on, libsndfile reads through its duplicate, so our descriptor is no longer needed.
  CloseDescriptor(input->fd);
  input->fd = -1;
  input->format = format.format;
  input->channels = format.channels;
  // An unknown or negative frame count is kept as 0.
  input->frames = format.frames > 0 ? static_cast<uint64_t>(format.frames) : 0;
  if (format.samplerate < static_cast<int>(kLowestRate) ||
      format.samplerate > static_cast<int>(kHighestRate)) {
    // The refused rate is kept for the message, and a non-positive rate shows as 0.
    input->sampleRate = format.samplerate > 0 ? static_cast<uint32_t>(format.samplerate) : 0;
    (void)sf_close(input->sound);
    return OpenFailure(input, kAudioBadRate);
  }
  input->sampleRate = static_cast<uint32_t>(format.samplerate);
  if (format.channels < 1 || format.channels > kTapeMaxChannels) {
    (void)sf_close(input->sound);
    return OpenFailure(input, kAudioBadChannels);
  }
  return kAudioOpened;
}

size_t ReadAudioFrames(AudioInput* input, float* frames, size_t capacity) {
  // The capacity counts frames, each of them channels interleaved samples, so the buffer must hold
  // capacity times channels floats.
  sf_count_t got = sf_readf_float(input->sound, frames, static_cast<sf_count_t>(capacity));
  // Both the end of the file and an error return 0 here, and AudioReadFailed tells them apart.
  if (got <= 0) return 0;
  size_t count = static_cast<size_t>(got);
  if (IsFloatEncoding(input->format)) {
    // Float files may hold anything; the decoder gets numbers.
    size_t samples = count * static_cast<size_t>(input->channels);
    for (size_t i = 0; i < samples; ++i) {
      // NaN and infinity become silence.
      if (!std::isfinite(frames[i])) frames[i] = 0.0f;
    }
  }
  return count;
}

bool AudioReadFailed(AudioInput* input) { return sf_error(input->sound) != SF_ERR_NO_ERROR; }

void CloseAudioInput(AudioInput* input) {
  if (input->sound != nullptr) (void)sf_close(input->sound);
  if (input->fd >= 0) CloseDescriptor(input->fd);
  // Clearing both handles means a second call finds nothing to close.
  input->sound = nullptr;
  input->fd = -1;
}

const char* AudioEncodingName(int format) {
  // Signed and unsigned 8-bit PCM share one name, and any subtype not listed is called
  // "compressed".
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return "8-bit";
    case SF_FORMAT_PCM_16:
      return "16-bit";
    case SF_FORMAT_PCM_24:
      return "24-bit";
    case SF_FORMAT_PCM_32:
      return "32-bit";
    case SF_FORMAT_FLOAT:
      return "32-bit float";
    case SF_FORMAT_DOUBLE:
      return "64-bit float";
    case SF_FORMAT_ULAW:
      return "u-law";
    case SF_FORMAT_ALAW:
      return "A-law";
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
      return "ADPCM";
    case SF_FORMAT_GSM610:
      return "GSM";
    case SF_FORMAT_VORBIS:
      return "Vorbis";
    case SF_FORMAT_OPUS:
      return "Opus";
    default:
      return "compressed";
  }
}

const char* AudioOpenMessage(int result, const AudioInput* input) {
  // The returned text lives in this static buffer and is overwritten by the next call.
  static char text[160];
  switch (result) {
    case kAudioMissing:
      return "no such file";
    case kAudioUnreadable:
      return std::strerror(input->systemError);
    case kAudioNotAudio:
      return "not an audio file";
    case kAudioUnsupported:
      // formatTag is 0 when the file is not RIFF WAV or no fmt chunk was found in its first 4096
      // bytes.
      if (input->formatTag == 0) return "unsupported audio encoding";
      (void)std::snprintf(text, sizeof text, "unsupported audio encoding (WAV format 0x%04X)",
                          input->formatTag);
      return text;
    case kAudioMalformed:
      (void)std::snprintf(text, sizeof text, "damaged audio file: %s", input->detail);
      return text;
    case kAudioBadRate:
      (void)std::snprintf(text, sizeof text, "sample rate of %u Hz outside %u to %u Hz",
                          input->sampleRate, kLowestRate, kHighestRate);
      return text;
    case kAudioBadChannels:
      (void)std::snprintf(text, sizeof text, "%d channels, more than %d", input->channels,
                          kTapeMaxChannels);
      return text;
    default:
      return "cannot be read";
  }
}

bool OpenAudioOutput(AudioOutput* output, const char* name, uint32_t sampleRate, int bits) {
  output->sound = nullptr;
  output->failed = false;
  if (!OpenOutput(&output->file, name)) return false;

  // One callback table serves every output, and the per-file state travels as the context pointer.
  static SF_VIRTUAL_IO io = {OutputLength, OutputSeek, OutputRead, OutputWrite, OutputTell};
  SF_INFO format;
  std::memset(&format, 0, sizeof format);
  format.samplerate = static_cast<int>(sampleRate);
  format.channels = 1;
  // Output is always mono: bits of 8 selects unsigned 8-bit PCM, and any other value gives 16-bit.
  format.format = SF_FORMAT_WAV | (bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
  output->sound = sf_open_virtual(&io, SFM_WRITE, &format, &output->file);
  if (output->sound == nullptr) {
    DiscardOutput(&output->file);
    return false;
  }
  return true;
}

void WriteAudioSamples(AudioOutput* output, const float* samples, size_t count) {
  // After one short write, later samples are dropped, and CommitAudioOutput then discards the
  // file.
  if (output->failed || count == 0) return;
  sf_count_t done = sf_writef_float(output->sound, samples, static_cast<sf_count_t>(count));
  if (done != static_cast<sf_count_t>(count)) output->failed = true;
}

bool CommitAudioOutput(AudioOutput* output) {
  // Closing writes the final lengths into the WAV header.
  if (sf_close(output->sound) != 0) output->failed = true;
  output->sound = nullptr;
  if (output->failed) {
    DiscardOutput(&output->file);
    return false;
  }
  return CommitOutput(&output->file, false);
}

void DiscardAudioOutput(AudioOutput* output) {
  if (output->sound != nullptr) (void)sf_close(output->sound);
  output->sound = nullptr;
  DiscardOutput(&output->file);
}
