/*
 * The commit and discard shared by both hosts; each host's file opens the temporary file and
 * supplies sync, rename and removal. Either CommitOutput or DiscardOutput ends an OutputFile,
 * leaving the stream null and temp empty.
 */
#include "hostio/outfile.h"

#include <cstring>

#include "hostio/outfile_host.h"

bool CopyPathText(char* to, const char* from, size_t capacity) {
  size_t length = std::strlen(from);
  if (length >= capacity) return false;
  std::memcpy(to, from, length + 1);
  return true;
}

void WriteOutput(OutputFile* out, const void* data, size_t size) {
  // A short write sets the stream's error flag, which CommitOutput checks.
  if (size > 0) (void)std::fwrite(data, 1, size, out->stream);
}

bool WriteWholeFile(const char* name, const void* data, size_t size, bool sync) {
  OutputFile out;
  if (!OpenOutput(&out, name)) return false;
  WriteOutput(&out, data, size);
  return CommitOutput(&out, sync);
}

bool CommitOutput(OutputFile* out, bool sync) {
  bool ok = std::fflush(out->stream) == 0 && !std::ferror(out->stream);
  if (ok && sync) ok = SyncOutputStream(out->stream);
  if (std::fclose(out->stream) != 0) ok = false;
  out->stream = nullptr;
  // The rename runs only when flush, error flag, optional sync and close all succeeded, so a
  // partial file never replaces the target.
  if (ok) ok = RenameOutputOver(out->temp, out->target);
  if (!ok) RemoveOutputTemp(out->temp);
  out->temp[0] = '\0';
  return ok;
}

void DiscardOutput(OutputFile* out) {
  if (out->stream != nullptr) (void)std::fclose(out->stream);  // the file goes anyway
  out->stream = nullptr;
  if (out->temp[0] != '\0') RemoveOutputTemp(out->temp);
  out->temp[0] = '\0';
}
