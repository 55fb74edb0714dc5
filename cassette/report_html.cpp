// The report as one HTML file: inline SVG and CSS, no script, nothing fetched from anywhere. It is
// written well-formed as XML too (every element closed, only the five XML entities), so that any
// XML parser reads it. Per recording: its line and findings, the table of files, the timeline,
// the speed, the pulse lengths and the close-ups.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cassette/tape_report.h"
#include "formats/mzf.h"
#include "formats/names.h"

namespace {

// The pictures fit side by side in 1130 px: a window 1200 px wide with a scroll bar.
// The timeline and the speed share one time axis: the same width, the same origin (room for the
// speed's percent labels left of it) and one user unit to a pixel, so that their times line up.
constexpr int kTimelineWidth = 1080;
constexpr int kTimeLeft = 40;
constexpr int kTimeRight = 8;
// 40 + 1080 + 8 = 1128 units wide, one to a pixel, inside the 1130 px the pictures may take.
constexpr int kTimeSvgWidth = kTimeLeft + kTimelineWidth + kTimeRight;
constexpr int kEnvelopeHeight = 140;
// The row of spans starts 8 below the level plot; copies fill its 26 units, tape marks and gaps
// are thinner bars inside it.
constexpr int kSpanTop = kEnvelopeHeight + 8;
constexpr int kSpanHeight = 26;
// The axis labels stand 14 below kAxisTop and the ticks run down to 2 below it, so 22 more close
// the timeline.
constexpr int kAxisTop = kSpanTop + kSpanHeight + 6;
constexpr int kTimelineHeight = kAxisTop + 22;
constexpr int kLabelRow = kReportTextAscent + kReportTextDescent;  // a line of text
// Two rows of text: the swatches with their labels, then the note on the paler colour.
constexpr int kLegendHeight = 2 * kLabelRow + 6;
constexpr int kSpeedHeight = 170;
constexpr int kHistHeight = 150;
// Each histogram's picture is 8 wider than its bars: 520 + 2 × 292, with the two 12 px gaps of
// div.pair, comes to 1128.
constexpr int kWholeHistWidth = 512;  // and the two halves beside it
constexpr int kHalfHistWidth = 284;
constexpr int kHistLabelRows = 3;  // above the bars: nominal; short | long; none below, none above
constexpr int kCloseWidth = 520;
constexpr int kCloseWave = 120;
// Below the 120 of samples: the pulse bars from 6 to 18 below them, and the time labels 4 above
// the bottom.
constexpr int kCloseHeight = kCloseWave + 46;
constexpr int kCloseCaption = 16;  // above the samples: which copy, and where
// TapeFindings fills at most this many lines of 160 characters.
constexpr int kFindingLines = 16;

// The class names are the ones the writers below put out: the block uses from UseClass serve both
// the table's cells (td.*) and the timeline's spans, "lost" pales a failed copy by fill-opacity,
// clean and doubt colour the histograms' bars, and pshort, plong, pdoubt and pnone colour the
// close-ups' pulses.
const char kStyle[] =
    "body{font-family:sans-serif;margin:16px 24px;color:#222;background:#fff;max-width:1180px}"
    "h1{font-size:20px;margin:0 0 8px}h2{font-size:18px;margin:28px 0 6px;border-top:2px solid "
    "#888;padding-top:10px}h3{font-size:15px;margin:18px 0 4px}"
    "pre.line{background:#f3f3f3;padding:6px 8px;white-space:pre-wrap;font-size:13px;margin:4px 0}"
    "ul.findings{margin:4px 0 4px 0;padding-left:22px}ul.findings li{margin:2px 0}"
    "table.files{border-collapse:collapse;font-size:13px;font-family:monospace}"
    "table.files th,table.files td{border:1px solid #ccc;padding:2px 7px;text-align:left;"
    "white-space:pre}table.files th{background:#eee;font-family:sans-serif}"
    "td.num{text-align:right}tr.damaged td{background:#fde8e8}"
    "td.first{color:#17612a}td.second{color:#7a5a00}td.combined{color:#7a5a00}"
    "td.failed,td.cut,td.missing{color:#b00000;font-weight:bold}"
    "svg{display:block;margin:4px 0;font-family:sans-serif;font-size:11px}"
    "svg text{fill:#333}"
    ".frame{fill:#fafafa;stroke:#bbb}.env{fill:#5b7fa8;stroke:none}"
    ".zero{stroke:#999;stroke-width:0.5}"
    ".gap{fill:#d6d6d6}.mark{fill:#8a8a8a}.first{fill:#3aa35a}.second{fill:#e0a526}"
    ".combined{fill:#c07a10}.failed{fill:#d33}.cut{fill:#8b1a8b}.missing{fill:#fff;stroke:#d33;"
    "stroke-dasharray:2,2}.lost{fill-opacity:0.45}"
    ".fail{stroke:#d00;stroke-width:1.5}.failhead{fill:#d00}"
    ".tick{stroke:#999;stroke-width:0.5}.nominal{stroke:#3aa35a;stroke-dasharray:5,3}"
    "svg text.nominalpulse{fill:#23793d;stroke:none}svg text.limit{fill:#c00;stroke:none}"
    ".speed{fill:none;stroke:#24578f;stroke-width:1.5}.speedband{fill:#9bb8d8;fill-opacity:0.5}"
    ".clean{fill:#5b7fa8}.doubt{fill:#e07b00}.limit{stroke:#d00;stroke-dasharray:4,3}"
    ".doubtzone{fill:#e07b00;fill-opacity:0.12}.nominalpulse{stroke:#3aa35a;stroke-width:1.5}"
    ".wave{fill:none;stroke:#24578f;stroke-width:1}.pshort{fill:#7fb3e0}.plong{fill:#3aa35a}"
    ".pdoubt{fill:#e07b00}.pnone{fill:#d33}.centre{stroke:#d00;stroke-width:1}"
    ".legend rect{stroke:#888;stroke-width:0.5}"
    "div.pair{display:flex;flex-wrap:wrap;gap:12px}div.pair div{flex:0 0 auto}"
    "figure{margin:10px 0 16px}figcaption{font-size:13px;margin-bottom:2px}"
    "p.note{font-size:13px;color:#555;margin:4px 0}"
    ".vacant{fill:#fff;stroke:#bbb;stroke-dasharray:4,3}";

// The output every writer of this file hands its text to, through WriteOutput.
struct Html {
  OutputFile* out;
};

// Writes the text unescaped, so only for markup and literals; text from a recording goes through
// PutText.
void Put(Html* h, const char* text) { WriteOutput(h->out, text, std::strlen(text)); }

// Numbers and words only: every double goes through FormatFixed. At least one argument, so that
// the format is always one of the literals here.
template <typename First, typename... Rest>
void PutF(Html* h, const char* format, First first, Rest... rest) {
  char text[1024];
  // A result of 1024 or more characters is written cut to the 1023 that fit; a negative one, an
  // encoding error, writes nothing.
  int n = std::snprintf(text, sizeof text, format, first, rest...);
  if (n < 0) return;
  WriteOutput(h->out, text, n < static_cast<int>(sizeof text) ? static_cast<size_t>(n) : sizeof text - 1);
}

void PutNumber(Html* h, double value, int decimals) {
  char text[40];
  FormatFixed(value, decimals, text, sizeof text);
  Put(h, text);
}

// The length of a well-formed UTF-8 sequence at `s` (0 when it is not one).
int Utf8Length(const unsigned char* s) {
  // ASCII is one byte; a lone byte from 0x80 to 0xC1 starts no sequence and gets 0 below.
  if (s[0] < 0x80) return 1;
  // Leading byte to length: F0 to F4 four bytes, E0 to EF three, C2 to DF two, anything else 0; F5
  // to FF fall into the three-byte branch here and are set to 0 by the next line.
  int n = s[0] >= 0xF0 && s[0] <= 0xF4 ? 4 : (s[0] >= 0xE0 ? 3 : (s[0] >= 0xC2 ? 2 : 0));
  if (s[0] > 0xF4) n = 0;
  // A sequence cut short by the terminating zero stops here too, since 0 is no continuation byte,
  // so the check reads nothing past the text's end.
  for (int i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
  }
  // Overlong three-byte forms, such as E0 80 80 for U+0000, are refused.
  if (n == 3 && s[0] == 0xE0 && s[1] < 0xA0) return 0;
  if (n == 3 && s[0] == 0xED && s[1] >= 0xA0) return 0;  // surrogates
  // Overlong four-byte forms (F0 followed by less than 90) and code points past U+10FFFF (F4
  // followed by 90 or more) are refused.
  if (n == 4 && s[0] == 0xF0 && s[1] < 0x90) return 0;
  if (n == 4 && s[0] == 0xF4 && s[1] >= 0x90) return 0;
  return n;
}

// Text as it may stand in an element or an attribute: markup escaped, control characters and
// bytes that are not UTF-8 replaced.
void PutText(Html* h, const char* text) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  while (*s != 0) {
    int n = Utf8Length(s);
    // Each byte that starts no valid sequence becomes one U+FFFD, and the scan resumes at the next
    // byte.
    if (n == 0) {
      Put(h, "&#xFFFD;");
      ++s;
    } else if (n > 1) {
      // Multibyte characters are copied as they stand; only single bytes can need escaping.
      WriteOutput(h->out, s, static_cast<size_t>(n));
      s += n;
    } else {
      switch (*s) {
        case '<': Put(h, "&lt;"); break;
        case '>': Put(h, "&gt;"); break;
        case '&': Put(h, "&amp;"); break;
        case '"': Put(h, "&quot;"); break;
        // Both quote marks are escaped, so the text may stand in an attribute quoted either way.
        case '\'': Put(h, "&#39;"); break;
        default: {
          // Control characters other than newline and tab become '?', carriage return included;
          // 0x7F passes as it is.
          char c = static_cast<char>(*s < 0x20 && *s != '\n' && *s != '\t' ? '?' : *s);
          WriteOutput(h->out, &c, 1);
        }
      }
      ++s;
    }
  }
}

void PutTime(Html* h, const TapeReport* r, double frames) {
  char text[24];
  // A negative frame count is shown as 0; the fraction is dropped before FormatTime.
  FormatTime(frames > 0 ? static_cast<uint64_t>(frames) : 0, r->sampleRate, text, sizeof text);
  Put(h, text);
}

// Seconds with three decimals, for the data- attributes.
void PutSeconds(Html* h, const TapeReport* r, double frames) {
  // Frames over the sample rate: 66150 frames at 44100 Hz are 1.500.
  PutNumber(h, frames / r->sampleRate, 3);
}

const char* UseClass(int use) {
  static const char* const kNames[] = {"first", "second", "combined", "failed", "cut", "missing",
                                       "first"};
  // Codes outside the enum fall back to "failed"; kBlockFromLoader shares the first copy's colour.
  return use >= 0 && use <= kBlockFromLoader ? kNames[use] : "failed";
}

const char* UseName(int use) {
  static const char* const kNames[] = {"read from the first copy", "read from the second copy",
                                       "copies combined", "failed", "cut", "missing",
                                       "taken from the loader"};
  // Same indexing as UseClass: each name sits at its TapeBlockUse code.
  return use >= 0 && use <= kBlockFromLoader ? kNames[use] : "failed";
}

// Only the first kReportFiles files go into the table and the timeline; the rest are counted in a
// note.
int FilesShown(const TapeReport* r) { return r->fileCount < kReportFiles ? r->fileCount : kReportFiles; }

// An empty recording counts as one frame, so every position divided by it stays finite.
double TotalFrames(const TapeReport* r) { return r->frames > 0 ? static_cast<double>(r->frames) : 1.0; }

// Proportional position clamped to 0..width: frame 441000 of 882000 at width 1080 gives 540;
// frames past the end land on the right edge.
double TimeX(const TapeReport* r, double frame, int width) {
  double x = frame / TotalFrames(r) * width;
  return x < 0 ? 0 : (x > width ? width : x);
}

// The opening tag of the timeline or the speed plot, without its closing '>': `top` and `bottom`
// of what it shows, in its own units; x 0 is the recording's start in both.
void OpenTimeSvg(Html* h, const char* cls, int top, int bottom) {
  // The viewBox starts kTimeLeft left of 0 and is as wide as the picture, so user units are
  // pixels, x 0 is the recording's start and the 40 units left of it hold the speed's labels; a
  // negative `top` gives room above y 0.
  PutF(h, "<svg class=\"%s\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
          "viewBox=\"%d %d %d %d\"", cls, kTimeSvgWidth, bottom - top, -kTimeLeft, top, kTimeSvgWidth,
       bottom - top);
}

// The close-up shown for a block of file `index`, or -1.
int CloseUpOf(const TapeReport* r, const TapeFileLine* line, bool body) {
  const TapeBlockPlace* place = body ? &line->bodyPlace : &line->headerPlace;
  // The first slot, in slot order, that is active and shown, is no twin, and belongs to this
  // block's kind and stream with its centre inside the block's place by InBlock; PutCloseUps gives
  // its figure the id built from this same slot number.
  for (int i = 0; i < kCloseUpSlots; ++i) {
    const ReportCloseUp* c = &r->closeUp[i];
    if (!c->active || !c->shown || c->isTwin || c->body != body || c->stream != line->stream) continue;
    if (InBlock(r, place, c->centre)) return i;
  }
  return -1;
}

// ---- the table of files ---------------------------------------------------------------------

void PutBlockCell(Html* h, const TapeReport* r, const TapeFileLine* line, bool body) {
  const TapeBlockRead* read = body ? &line->bodyRead : &line->headerRead;
  char text[40];
  FormatBlockRead(read, r->sampleRate, text, sizeof text);
  PutF(h, "<td class=\"%s\">", UseClass(read->use));
  // Only a use that WantsCloseUp accepts is linked: to the block's close-up figure, or, when none
  // of it is shown, to the timeline heading; both anchors are ids that PutCloseUps and PutTimeline
  // write.
  bool linked = WantsCloseUp(read->use);
  if (linked) {
    int close = CloseUpOf(r, line, body);
    if (close >= 0) {
      PutF(h, "<a href=\"#r%d-c%d\">", r->recordingIndex, close);
    } else {
      PutF(h, "<a href=\"#r%d-timeline\">", r->recordingIndex);
    }
  }
  Put(h, text);
  if (linked) Put(h, "</a>");
  Put(h, "</td>");
}

void PutFileTable(Html* h, const TapeReport* r) {
  // With no file the table is left out altogether.
  if (r->fileCount == 0) {
    Put(h, "<p class=\"note\">No file found.</p>\n");
    return;
  }
  Put(h, "<table class=\"files\"><thead><tr><th>Position</th><th>Type</th><th>Name</th>"
         "<th>Size</th><th>Load</th><th>Exec</th><th>Header</th><th>Data</th><th>Written as</th>"
         "</tr></thead><tbody>\n");
  for (int i = 0; i < FilesShown(r); ++i) {
    const TapeFileLine* line = &r->files[i];
    // The row's class gives a damaged file the pink background of kStyle.
    PutF(h, "<tr class=\"%s\"><td>", line->sound ? "sound" : "damaged");
    PutTime(h, r, static_cast<double>(line->startFrame));
    // At most three characters of the attribute's name.
    PutF(h, "</td><td>%.3s</td><td>", AttributeName(line->attribute));
    // The name comes from the tape, so it is escaped like any text.
    PutText(h, line->quoted);
    PutF(h, "</td><td class=\"num\">%u</td><td>%04X</td><td>%04X</td>", line->size, line->load,
         line->exec);
    PutBlockCell(h, r, line, false);
    PutBlockCell(h, r, line, true);
    Put(h, "<td>");
    PutText(h, line->output[0] != '\0' ? line->output : "not written");
    // Room for the output name plus the note's own words.
    char note[kOutputNameSize + 96];
    FormatFormNote(line, note, sizeof note);
    if (note[0] != '\0') {
      Put(h, " (");
      PutText(h, note);
      Put(h, ")");
    }
    Put(h, "</td></tr>\n");
  }
  Put(h, "</tbody></table>\n");
  // The table and the timeline both stop at kReportFiles, so one note covers both.
  if (r->fileCount > kReportFiles) {
    PutF(h, "<p class=\"note\">%d more files found; the table and the timeline show the first %d.</p>\n",
         r->fileCount - kReportFiles, kReportFiles);
  }
}

// ---- the timeline ---------------------------------------------------------------------------

// A step of the time axis that gives about eight ticks.
double TickSeconds(double seconds) {
  // The first step that cuts the recording into at most 10 intervals: for 95 s, 0.1 gives 950 and
  // so on up to 10, which gives 9.5, so ticks fall every 10 s; past 36000 s they fall every two
  // hours.
  static const double kSteps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
  for (double step : kSteps) {
    if (seconds / step <= 10) return step;
  }
  return 7200;
}

void PutAxis(Html* h, const TapeReport* r, int top, int width, int bottomOfTicks) {
  double seconds = TotalFrames(r) / r->sampleRate;
  double step = TickSeconds(seconds);
  // The tolerance keeps a tick that falls exactly on the end; k stays below 100, so no more than
  // 100 ticks are drawn.
  for (int k = 0; k * step <= seconds + 1e-9 && k < 100; ++k) {
    double x = TimeX(r, k * step * r->sampleRate, width);
    Put(h, "<line class=\"tick\" x1=\"");
    PutNumber(h, x, 1);
    Put(h, "\" y1=\"0\" x2=\"");
    PutNumber(h, x, 1);
    PutF(h, "\" y2=\"%d\"/>", bottomOfTicks);
    // A tick within 30 units of the right edge keeps its line but not its label, which would run
    // out of the frame.
    if (x > width - 30) continue;  // no room for its label
    Put(h, "<text x=\"");
    PutNumber(h, x + 2, 1);
    PutF(h, "\" y=\"%d\">", top + 14);
    // Under a second between ticks, FormatTime writes each label; from a second up, minutes and
    // seconds: k 3 at a 30 s step is "1:30".
    if (step < 1) {
      char text[24];
      FormatTime(static_cast<uint64_t>(std::llround(k * step * r->sampleRate)), r->sampleRate, text,
                 sizeof text);
      Put(h, text);
    } else {
      long total = std::lround(k * step);
      PutF(h, "%ld:%02ld", total / 60, total % 60);
    }
    Put(h, "</text>");
  }
}

// Each pixel column's lowest and highest sample.
void PutEnvelope(Html* h, const TapeReport* r, const ReportChannel* c, double gain) {
  const ReportSeries* s = &c->envelope;
  // Static, so each call reuses the same columns; all of them are reset below before use.
  static float lo[kTimelineWidth], hi[kTimelineWidth];
  static bool any[kTimelineWidth];
  for (int x = 0; x < kTimelineWidth; ++x) {
    lo[x] = hi[x] = 0.0f;
    any[x] = false;
  }
  // Each bin of the series covers s->width frames and goes to the pixel column of its first frame;
  // a column takes the lowest lo and highest hi of its bins. Empty bins are skipped, and a column
  // no bin reaches stays at 0, on the zero line.
  for (uint32_t i = 0; i < s->used; ++i) {
    if (s->count[i] == 0) continue;
    int x = static_cast<int>(TimeX(r, static_cast<double>(i) * static_cast<double>(s->width), kTimelineWidth));
    // TimeX returns the width itself for the last frames; that column is folded into the last one.
    if (x >= kTimelineWidth) x = kTimelineWidth - 1;
    if (!any[x] || s->lo[i] < lo[x]) lo[x] = s->lo[i];
    if (!any[x] || s->hi[i] > hi[x]) hi[x] = s->hi[i];
    any[x] = true;
  }
  // Full scale reaches 2 units short of the frame's edges, magnified by the gain; anything
  // magnified beyond the frame is held at its edge.
  double mid = kEnvelopeHeight / 2.0, scale = (kEnvelopeHeight / 2.0 - 2) * gain;
  auto y = [&](float v) {
    double value = mid - v * scale;
    return value < 0 ? 0 : (value > kEnvelopeHeight ? kEnvelopeHeight : value);
  };
  // One closed path: each column's high as a flat step from x to x + 1, left to right, then its
  // low back right to left, so the band between them is filled.
  Put(h, "<path class=\"env\" d=\"M0 ");
  PutNumber(h, mid, 1);
  for (int x = 0; x < kTimelineWidth; ++x) {
    PutF(h, " L%d ", x);
    PutNumber(h, y(hi[x]), 1);
    PutF(h, " L%d ", x + 1);
    PutNumber(h, y(hi[x]), 1);
  }
  for (int x = kTimelineWidth - 1; x >= 0; --x) {
    PutF(h, " L%d ", x + 1);
    PutNumber(h, y(lo[x]), 1);
    PutF(h, " L%d ", x);
    PutNumber(h, y(lo[x]), 1);
  }
  Put(h, " Z\"/>\n");
}

void PutSpan(Html* h, const TapeReport* r, const char* cls, double from, double to, int y,
             int height, const char* block, int copy, const char* title) {
  double x0 = TimeX(r, from, kTimelineWidth), x1 = TimeX(r, to, kTimelineWidth);
  // A span shorter than 1.5 units is widened to 1.5, so even a short gap or a cut marker stays
  // visible.
  if (x1 - x0 < 1.5) x1 = x0 + 1.5;
  // The data- attributes carry the span's block, its copy (1 or 2, 0 for a gap, a mark or a
  // marker) and its times in seconds.
  PutF(h, "<rect class=\"%s\" data-block=\"%s\" data-copy=\"%d\" data-from=\"", cls, block, copy);
  PutSeconds(h, r, from);
  Put(h, "\" data-to=\"");
  PutSeconds(h, r, to);
  Put(h, "\" x=\"");
  PutNumber(h, x0, 1);
  PutF(h, "\" y=\"%d\" width=\"", y);
  PutNumber(h, x1 - x0, 1);
  PutF(h, "\" height=\"%d\"><title>", height);
  // The tooltip: the escaped title, then the span's start and end times.
  PutText(h, title);
  Put(h, " ");
  PutTime(h, r, from);
  Put(h, " to ");
  PutTime(h, r, to);
  Put(h, "</title></rect>\n");
}

void PutFailMark(Html* h, const TapeReport* r, double frame, const char* what) {
  double x = TimeX(r, frame, kTimelineWidth);
  Put(h, "<g class=\"failure\" data-at=\"");
  PutSeconds(h, r, frame);
  Put(h, "\"><title>");
  PutText(h, what);
  Put(h, " at ");
  PutTime(h, r, frame);
  // The red line runs from the top of the level plot down through the row of spans, with a
  // triangle 8 wide and 7 deep at its top; the group's title names what failed and when.
  Put(h, "</title><line class=\"fail\" x1=\"");
  PutNumber(h, x, 1);
  Put(h, "\" y1=\"0\" x2=\"");
  PutNumber(h, x, 1);
  PutF(h, "\" y2=\"%d\"/><path class=\"failhead\" d=\"M", kSpanTop + kSpanHeight);
  PutNumber(h, x - 4, 1);
  Put(h, " 0 L");
  PutNumber(h, x + 4, 1);
  Put(h, " 0 L");
  PutNumber(h, x, 1);
  Put(h, " 7 Z\"/></g>\n");
}

// The spans of one block: its gap, its tape mark, its copies.
void PutPlaceSpans(Html* h, const TapeReport* r, const TapeFileLine* line,
                   const TapeBlockPlace* place, const TapeBlockRead* read, bool body,
                   const char* block);

void PutBlockSpans(Html* h, const TapeReport* r, const TapeFileLine* line, bool body) {
  PutPlaceSpans(h, r, line, body ? &line->bodyPlace : &line->headerPlace,
                body ? &line->bodyRead : &line->headerRead, body, body ? "body" : "header");
}

// A turbo tape's loader, before its program: read sound, each block once.
void PutLoaderSpans(Html* h, const TapeReport* r, const TapeFileLine* line) {
  // A plain file has no loader. A turbo form's loader is read sound, so its two blocks are drawn
  // as read from their first copy.
  if (line->form == kFilePlain) return;
  const TapeBlockRead sound = {kBlockFirstCopy, 0};
  PutPlaceSpans(h, r, line, &line->loaderPlace[0], &sound, false, "turbo loader's header");
  PutPlaceSpans(h, r, line, &line->loaderPlace[1], &sound, true, "turbo loader's body");
}

void PutPlaceSpans(Html* h, const TapeReport* r, const TapeFileLine* line,
                   const TapeBlockPlace* place, const TapeBlockRead* read, bool body,
                   const char* block) {
  char title[200];
  // A block with no copy found is drawn only when missing or cut: a 0.2-second marker, for a body
  // at the end BlockEndFrame gives the header's place, for a header at the recording's start. Any
  // other use with no copy draws nothing.
  if (place->copies == 0) {
    if (read->use == kBlockMissing || read->use == kBlockCut) {
      double at = body ? static_cast<double>(BlockEndFrame(&line->headerPlace)) : 0;
      (void)std::snprintf(title, sizeof title, "%s of %s: %s", block, line->quoted, UseName(read->use));
      PutSpan(h, r, UseClass(read->use), at, at + r->sampleRate * 0.2, kSpanTop + 4, kSpanHeight - 8,
              block, 0, title);
    }
    return;
  }
  (void)std::snprintf(title, sizeof title, "gap before the %s of %s", block, line->quoted);
  // Gap, tape mark and copies are drawn at nested heights: the gap thinnest (8 in from each side),
  // the mark 4 in, the copies the full row, so all three stay visible where they meet.
  PutSpan(h, r, "gap", static_cast<double>(place->gapFrame), static_cast<double>(place->markFrame),
          kSpanTop + 8, kSpanHeight - 16, block, 0, title);
  (void)std::snprintf(title, sizeof title, "tape mark of the %s of %s", block, line->quoted);
  // The mark runs up to the first copy's first start bit.
  PutSpan(h, r, "mark", static_cast<double>(place->markFrame),
          static_cast<double>(place->copyStart[0]), kSpanTop + 4, kSpanHeight - 8, block, 0, title);
  // At most the two copies a place holds.
  for (int c = 0; c < place->copies && c < 2; ++c) {
    char cls[40];
    (void)std::snprintf(cls, sizeof cls, "%s%s", UseClass(read->use), place->copyPass[c] ? "" : " lost");
    (void)std::snprintf(title, sizeof title, "%s of %s, copy %d (%s; %s, %u bytes in sync from its start):",
                        block, line->quoted, c + 1, place->copyPass[c] ? "passed its check" : "lost",
                        UseName(read->use), place->copyBytes[c]);
    PutSpan(h, r, cls, static_cast<double>(place->copyStart[c]), static_cast<double>(place->copyEnd[c]),
            kSpanTop, kSpanHeight, block, c + 1, title);
  }
}

void PutBlockFailures(Html* h, const TapeReport* r, const TapeFileLine* line, bool body) {
  const TapeBlockPlace* place = body ? &line->bodyPlace : &line->headerPlace;
  const TapeBlockRead* read = body ? &line->bodyRead : &line->headerRead;
  // Failures are marked only on blocks whose use WantsCloseUp accepts, the same test that links
  // the table's cell.
  if (!WantsCloseUp(read->use)) return;
  char what[200];
  for (int c = 0; c < place->copies && c < 2; ++c) {
    // A copyFault of 0 means the copy never broke the framing.
    if (place->copyFault[c] == 0) continue;
    (void)std::snprintf(what, sizeof what, "%s of %s, copy %d lost its bit sync at byte %u",
                        body ? "body" : "header", line->quoted, c + 1, place->copyBytes[c]);
    PutFailMark(h, r, static_cast<double>(place->copyFault[c]), what);
  }
  // A cut block gets its mark at the problem frame, where the recording ends.
  if (read->use == kBlockCut) {
    (void)std::snprintf(what, sizeof what, "%s of %s cut: the recording ends", body ? "body" : "header",
                        line->quoted);
    PutFailMark(h, r, static_cast<double>(read->problemFrame), what);
  }
}

// One entry of the timeline's legend at (*x, y): the swatch of `cls`, with `paler` the swatch
// of a copy of such a block that lost its bits beside it, then the label; *x moves past it.
void PutLegendItem(Html* h, double* x, int y, const char* cls, bool paler, const char* label) {
  // Swatches are 14 wide: the label starts 18 past the first, and 16 more when the pale swatch
  // stands at +16.
  double text = *x + 18;
  PutF(h, "<rect class=\"%s\" x=\"", cls);
  PutNumber(h, *x, 1);
  PutF(h, "\" y=\"%d\" width=\"14\" height=\"10\"/>", y);
  if (paler) {
    PutF(h, "<rect class=\"%s lost\" x=\"", cls);
    PutNumber(h, *x + 16, 1);
    PutF(h, "\" y=\"%d\" width=\"14\" height=\"10\"/>", y);
    text += 16;
  }
  Put(h, "<text x=\"");
  PutNumber(h, text, 1);
  PutF(h, "\" y=\"%d\">%s</text>", y + 9, label);
  *x = text + static_cast<double>(std::strlen(label)) * kReportCharWidth + 14;
}

// Every colour a span of the timeline takes: how a block was read, each with the paler colour of
// its copies that lost their bits; a missing block has no copy.
void PutLegend(Html* h, int y) {
  // Indexed by use code, kBlockFirstCopy to kBlockCut, in step with the loop below.
  static const char* const kUses[] = {"first copy", "second copy", "combined", "failed", "cut"};
  PutF(h, "<g class=\"legend\" transform=\"translate(0 %d)\">", y);
  double x = 0;
  PutLegendItem(h, &x, 0, "gap", false, "gap");
  PutLegendItem(h, &x, 0, "mark", false, "tape mark");
  // Each use from first copy to cut gets its full and its pale swatch.
  for (int use = kBlockFirstCopy; use <= kBlockCut; ++use) PutLegendItem(h, &x, 0, UseClass(use), true, kUses[use]);
  // Missing has no pale swatch: a missing block has no copy that could fail.
  PutLegendItem(h, &x, 0, UseClass(kBlockMissing), false, "missing");
  // A sample of the red line follows the last swatch, drawn like PutFailMark's line without its
  // head.
  Put(h, "<line class=\"fail\" x1=\"");
  PutNumber(h, x + 4, 1);
  Put(h, "\" y1=\"0\" x2=\"");
  PutNumber(h, x + 4, 1);
  Put(h, "\" y2=\"10\"/><text x=\"");
  PutNumber(h, x + 12, 1);
  Put(h, "\" y=\"9\">where a copy lost its bits</text>");
  PutF(h, "<text x=\"0\" y=\"%d\">Of each pair, the paler colour: a copy that failed its own "
          "check.</text></g>", kLabelRow + 12);
}

double EnvelopeGain(const ReportChannel* c) {
  float peak = 0.0f;
  // The peak is the largest absolute level among the bins that hold samples.
  for (uint32_t i = 0; i < c->envelope.used; ++i) {
    if (c->envelope.count[i] == 0) continue;
    peak = std::fabs(c->envelope.lo[i]) > peak ? std::fabs(c->envelope.lo[i]) : peak;
    peak = std::fabs(c->envelope.hi[i]) > peak ? std::fabs(c->envelope.hi[i]) : peak;
  }
  double gain = 1.0;
  while (gain < 4096 && peak * gain * 2 <= 1.0 && peak > 0) gain *= 2;
  return gain;
}

void PutTimeline(Html* h, const TapeReport* r) {
  // The level shown is that of the reported stream's channel; halving drops the polarity bit.
  int channel = ReportedStream(r) / 2;
  const ReportChannel* c = &r->channel[channel];
  double gain = EnvelopeGain(c);
  // This heading's id is the target of the table's links for blocks with no close-up shown.
  PutF(h, "<h3 id=\"r%d-timeline\">Timeline</h3>\n<p class=\"note\">The level of channel %d "
       "(its highest and lowest sample, ", r->recordingIndex, channel + 1);
  if (gain > 1) {
    PutF(h, "magnified %d times", static_cast<int>(gain));
  } else {
    Put(h, "full scale");
  }
  Put(h, "), and below it the gaps, tape marks and block copies of every file, coloured by how "
         "the block was read. Red marks: where a copy lost its bits, or where a cut block ends. "
         "Hover over a span for its times.</p>\n");
  // From 2 above the frame down to the legend's end, which stands 6 below the axis labels.
  OpenTimeSvg(h, "timeline", -2, kTimelineHeight + 6 + kLegendHeight);
  Put(h, " data-seconds=\"");
  PutSeconds(h, r, TotalFrames(r));
  PutF(h, "\" data-channel=\"%d\">\n", channel + 1);
  PutF(h, "<rect class=\"frame\" x=\"0\" y=\"0\" width=\"%d\" height=\"%d\"/>", kTimelineWidth,
       kEnvelopeHeight);
  PutF(h, "<line class=\"zero\" x1=\"0\" y1=\"%d\" x2=\"%d\" y2=\"%d\"/>\n", kEnvelopeHeight / 2,
       kTimelineWidth, kEnvelopeHeight / 2);
  PutEnvelope(h, r, c, gain);
  PutAxis(h, r, kAxisTop, kTimelineWidth, kAxisTop + 2);
  // All spans are put out before any failure mark, so each red mark is drawn on top of the spans.
  for (int i = 0; i < FilesShown(r); ++i) {
    PutLoaderSpans(h, r, &r->files[i]);
    PutBlockSpans(h, r, &r->files[i], false);
    PutBlockSpans(h, r, &r->files[i], true);
  }
  for (int i = 0; i < FilesShown(r); ++i) {
    PutBlockFailures(h, r, &r->files[i], false);
    PutBlockFailures(h, r, &r->files[i], true);
  }
  PutLegend(h, kTimelineHeight + 6);
  Put(h, "</svg>\n");
}

// ---- the speed ------------------------------------------------------------------------------

// The speed's vertical axis in whole per cent: from below the lowest to above the highest value
// drawn (the band, and the dashed line at 100 %), by a margin, out to the next label; at least
// 90 to 110 %.
struct SpeedAxis {
  int bottom;
  int top;
  int step;  // between labels
};

SpeedAxis FitSpeedAxis(double least, double most) {
  // Also catches the starting values 1e9 and -1e9 (times 100) when no column was measured, and
  // NaN: the axis then centres on 100 %.
  if (!(least <= most)) least = most = 100;  // nothing measured
  // The range always holds 100 % and is kept within 1 to 1000 %.
  least = least < 100 ? (least > 1 ? least : 1) : 100;
  most = most > 100 ? (most < 1000 ? most : 1000) : 100;
  // A margin of 5 % of the range, at least 1 %; the axis then spans at least 90 to 110 %.
  double margin = (most - least) * 0.05 > 1 ? (most - least) * 0.05 : 1;
  least = least - margin < 90 ? least - margin : 90;
  most = most + margin > 110 ? most + margin : 110;
  double span = most - least;
  // Values 95 to 104 give a margin of 1, a range of 90 to 110 and a step of 5; values 70 to 150
  // give a margin of 4, 66 to 154 and a step of 25, rounded out to 50 to 175.
  int step = span <= 30 ? 5 : (span <= 60 ? 10 : (span <= 150 ? 25 : 50));
  return SpeedAxis{static_cast<int>(std::floor(least / step)) * step,
                   static_cast<int>(std::ceil(most / step)) * step, step};
}

void PutSpeed(Html* h, const TapeReport* r) {
  const ReportSeries* s = &r->stream[ReportedStream(r)].speed;
  // Static columns, reused and reset on each call, like the envelope's.
  static double lo[kTimelineWidth], hi[kTimelineWidth], sum[kTimelineWidth];
  static uint32_t count[kTimelineWidth];
  for (int x = 0; x < kTimelineWidth; ++x) {
    lo[x] = 1e9;
    hi[x] = -1e9;
    sum[x] = 0;
    count[x] = 0;
  }
  double least = 1e9, most = -1e9, lowest = 1e9, highest = -1e9;
  // Binned onto pixel columns as the envelope is: each column keeps its lowest low, its highest
  // high and the sum and count of its pulses, so its mean is that of all its pulses.
  for (uint32_t i = 0; i < s->used; ++i) {
    if (s->count[i] == 0) continue;
    int x = static_cast<int>(TimeX(r, static_cast<double>(i) * static_cast<double>(s->width), kTimelineWidth));
    if (x >= kTimelineWidth) x = kTimelineWidth - 1;
    lo[x] = s->lo[i] < lo[x] ? s->lo[i] : lo[x];
    hi[x] = s->hi[i] > hi[x] ? s->hi[i] : hi[x];
    sum[x] += s->sum[i];
    count[x] += s->count[i];
  }
  for (int x = 0; x < kTimelineWidth; ++x) {
    // A column with fewer than 4 pulses is left out of the range, the band and the line.
    if (count[x] < 4) continue;
    double mean = sum[x] / count[x];
    least = mean < least ? mean : least;
    most = mean > most ? mean : most;
    lowest = lo[x] < lowest ? lo[x] : lowest;
    highest = hi[x] > highest ? hi[x] : highest;
  }
  // The axis fits the band's extremes, not only the means, so the whole band shows.
  const SpeedAxis axis = FitSpeedAxis(lowest * 100, highest * 100);
  const double top = axis.top / 100.0, bottom = axis.bottom / 100.0;
  Put(h, "<h3>Speed</h3>\n<p class=\"note\">The pulse rate against nominal as the decoder "
         "followed it (dark line: the mean of each pixel's pulses, band: their range), over the "
         "same time axis; the dashed line is 100 %.");
  // No column reached 4 pulses, so least and most kept their starting values.
  if (most < least) Put(h, " The decoder found no run of pulses to measure.");
  Put(h, "</p>\n");
  OpenTimeSvg(h, "speedplot", -8, kSpeedHeight + 20);
  Put(h, " data-min=\"");
  // data-min and data-max give the range of the column means in per cent, both 100 when nothing
  // was measured.
  PutNumber(h, most < least ? 100 : least * 100, 1);
  Put(h, "\" data-max=\"");
  PutNumber(h, most < least ? 100 : most * 100, 1);
  Put(h, "\">\n");
  PutF(h, "<rect class=\"frame\" x=\"0\" y=\"0\" width=\"%d\" height=\"%d\"/>", kTimelineWidth, kSpeedHeight);
  auto y = [&](double v) {
    // The axis top maps to 0 and its bottom to kSpeedHeight; values beyond are held at the frame.
    double value = (top - v) / (top - bottom) * kSpeedHeight;
    return value < 0 ? 0 : (value > kSpeedHeight ? kSpeedHeight : value);
  };
  for (int p = axis.bottom; p <= axis.top; p += axis.step) {
    Put(h, "<line class=\"tick\" x1=\"0\" y1=\"");
    PutNumber(h, y(p / 100.0), 1);
    PutF(h, "\" x2=\"%d\" y2=\"", kTimelineWidth);
    PutNumber(h, y(p / 100.0), 1);
    Put(h, "\"/><text x=\"-6\" y=\"");
    PutNumber(h, y(p / 100.0) + 4, 1);
    PutF(h, "\" text-anchor=\"end\">%d %%</text>", p);
  }
  Put(h, "<line class=\"nominal\" x1=\"0\" y1=\"");
  PutNumber(h, y(1.0), 1);
  PutF(h, "\" x2=\"%d\" y2=\"", kTimelineWidth);
  PutNumber(h, y(1.0), 1);
  Put(h, "\"/>\n");
  for (int x = 0; x < kTimelineWidth; ++x) {
    if (count[x] < 4) continue;
    PutF(h, "<rect class=\"speedband\" x=\"%d\" y=\"", x);
    PutNumber(h, y(hi[x]), 1);
    Put(h, "\" width=\"1\" height=\"");
    // Half a unit more, so a column whose pulses all had one speed still shows a sliver.
    PutNumber(h, y(lo[x]) - y(hi[x]) + 0.5, 1);
    Put(h, "\"/>");
  }
  Put(h, "\n<path class=\"speed\" d=\"");
  bool drawing = false;
  for (int x = 0; x < kTimelineWidth; ++x) {
    // A column left out breaks the line: the next drawn column starts a new subpath with M.
    if (count[x] < 4) {
      drawing = false;
      continue;
    }
    PutF(h, "%s%d ", drawing ? " L" : " M", x);
    PutNumber(h, y(sum[x] / count[x]), 1);
    drawing = true;
  }
  Put(h, "\"/>\n");
  // The axis labels go below the plot, their ticks over its whole height.
  PutAxis(h, r, kSpeedHeight, kTimelineWidth, kSpeedHeight);
  Put(h, "</svg>\n");
}

// ---- the pulse lengths ----------------------------------------------------------------------

// A histogram's horizontal scale: `bins` bins of kPulseBinUs over `width` pixels.
struct HistScale {
  int bins;
  int width;
  // 0 us at the left edge, bins × kPulseBinUs at the right; being linear, it also turns a
  // difference of lengths into a width.
  double X(double us) const { return us / (bins * kPulseBinUs) * width; }
};

// A line of a histogram (a nominal length or a limit) and its label, if any, above the bars.
struct HistLine {
  const char* cls;
  double us;
  const char* label;  // "" for none
};

// Where a label stands above the bars: centred over its line, kept inside the frame's width.
struct HistLabel {
  double x;      // its line
  double from;   // its left and right end
  double to;
  int row;       // 0 the farthest from the bars
};

// The row nearest the bars (kHistLabelRows − 1) has its baseline 4 above them, each row farther
// one line of text higher: with 3 rows, row 0 stands at −4 − 2 × kLabelRow.
double HistLabelBaseline(int row) { return -4.0 - kLabelRow * (kHistLabelRows - 1 - row); }

// The row nearest the bars where a label meets no other label, has no other's line through it
// and sends its own line through none (the farthest row when there is no such row).
int HistLabelRow(const HistLabel* placed, int count, const HistLabel& label) {
  // Rows are tried from the one nearest the bars; row 0 is the fallback and is taken without any
  // test.
  for (int row = kHistLabelRows - 1; row > 0; --row) {
    bool free = true;
    for (int i = 0; i < count && free; ++i) {
      const HistLabel& other = placed[i];
      // Against each label already placed: in the same row the two must be more than 4 apart; one
      // placed nearer the bars must not have this label's line through it; one placed farther must
      // not send its line through this label. Each test overwrites `free`, and the loop stops at
      // the first that fails.
      if (other.row == row) free = label.to + 4 < other.from || other.to + 4 < label.from;
      if (other.row > row) free = label.x < other.from - 2 || label.x > other.to + 2;
      if (other.row < row) free = other.x < label.from - 2 || other.x > label.to + 2;
    }
    if (free) return row;
  }
  return 0;
}

void PutHistLines(Html* h, const HistScale& scale, const HistLine* lines, int count) {
  HistLabel placed[8];
  int labels = 0;
  for (int i = 0; i < count; ++i) {
    double x = scale.X(lines[i].us);
    // A line outside the frame is dropped together with its label.
    if (x < 0 || x > scale.width) continue;
    double top = 0;
    const size_t length = std::strlen(lines[i].label);
    // At most 8 labels fit in `placed`; lines past that are drawn without their label.
    if (length > 0 && labels < 8) {
      double width = static_cast<double>(length) * kReportCharWidth;
      double from = x - width / 2;
      // Centred over its line, then moved left to end at the right edge and right to start at 0; a
      // label wider than the frame starts at 0.
      from = from + width > scale.width ? scale.width - width : from;
      from = from < 0 ? 0 : from;
      HistLabel label = {x, from, from + width, 0};
      label.row = HistLabelRow(placed, labels, label);
      placed[labels++] = label;
      // A labelled line starts just below its label's descenders; one without a label runs from
      // the top of the frame.
      top = HistLabelBaseline(label.row) + kReportTextDescent + 1;
      PutF(h, "<text class=\"%s\" text-anchor=\"middle\" x=\"", lines[i].cls);
      PutNumber(h, from + width / 2, 1);
      Put(h, "\" y=\"");
      PutNumber(h, HistLabelBaseline(label.row), 1);
      PutF(h, "\">%s</text>", lines[i].label);
    }
    PutF(h, "<line class=\"%s\" x1=\"", lines[i].cls);
    PutNumber(h, x, 1);
    Put(h, "\" y1=\"");
    PutNumber(h, top, 1);
    Put(h, "\" x2=\"");
    PutNumber(h, x, 1);
    PutF(h, "\" y2=\"%d\"/>", kHistHeight);
  }
}

// The decoder's limits for a whole pulse, in microseconds at the measured speed.
struct PulseLimits {
  double split;     // shorter: a short pulse
  double shortest;  // shorter: no pulse
  double longest;   // longer: no pulse
};

void PutHistogram(Html* h, const HistScale& hs, const uint32_t (*bins)[kPulseBins], const char* title,
                  const double* nominal, int nominals, const PulseLimits* limits) {
  const int kHistWidth = hs.width;
  // The tallest bin is at least 1, so the log scale's divisor is never 0. Row 0 counts the pulses
  // read clear, row 1 those in doubt; the tallest bin and the totals take in every bin of both
  // rows.
  uint32_t top = 1;
  uint64_t total[2] = {0, 0};
  for (int d = 0; d < 2; ++d) {
    for (int b = 0; b < kPulseBins; ++b) {
      top = bins[d][b] > top ? bins[d][b] : top;
      total[d] += bins[d][b];
    }
  }
  // The title, the rows of labels, the frame of the bars, the axis; the frames of histograms side
  // by side at one height.
  const int svgTop = -(kHistLabelRows + 1) * kLabelRow - 8, svgHeight = kHistHeight + 18 - svgTop;
  PutF(h, "<svg class=\"histogram\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
          "viewBox=\"-4 %d %d %d\" data-pulses=\"%llu\" data-doubt=\"%llu\">\n", kHistWidth + 8,
       svgHeight, svgTop, kHistWidth + 8, svgHeight, static_cast<unsigned long long>(total[0]),
       static_cast<unsigned long long>(total[1]));
  // The title gives all pulses counted, then those in doubt; the data- attributes hold the two
  // rows' totals apart.
  PutF(h, "<text x=\"0\" y=\"%d\">%s: %llu, %llu in doubt</text>", svgTop + 10, title,
       static_cast<unsigned long long>(total[0]) + total[1], static_cast<unsigned long long>(total[1]));
  PutF(h, "<rect class=\"frame\" x=\"0\" y=\"0\" width=\"%d\" height=\"%d\"/>\n", kHistWidth, kHistHeight);
  double barWidth = static_cast<double>(kHistWidth) / hs.bins;
  // Heights are log(1 + count) against log(1 + tallest), over 6 less than the frame: with a
  // tallest bin of 1000, a bin of 9 stands about a third as high (log 10 / log 1001 ≈ 0.33).
  double scale = std::log(1.0 + top);
  if (limits != nullptr) {
    Put(h, "<rect class=\"doubtzone\" x=\"");
    // The doubt zone reaches kTapeDoubtShare of the split either side of it: a split of 360 us
    // shades 306 to 414 us.
    PutNumber(h, hs.X(limits->split * (1 - kTapeDoubtShare)), 1);
    Put(h, "\" y=\"0\" width=\"");
    PutNumber(h, hs.X(limits->split * (2 * kTapeDoubtShare)), 1);
    PutF(h, "\" height=\"%d\"/>", kHistHeight);
  }
  for (int d = 0; d < 2; ++d) {
    for (int b = 0; b < hs.bins; ++b) {
      if (bins[d][b] == 0) continue;
      double height = std::log(1.0 + bins[d][b]) / scale * (kHistHeight - 6);  // the labels stand above
      PutF(h, "<rect class=\"%s\" x=\"", d == 0 ? "clean" : "doubt");
      // Doubt bars are half a bin wide, in the bin's right half, drawn over the clear bar of the
      // same bin so both show.
      PutNumber(h, b * barWidth + (d == 0 ? 0 : barWidth / 2), 1);
      Put(h, "\" y=\"");
      PutNumber(h, kHistHeight - height, 1);
      Put(h, "\" width=\"");
      PutNumber(h, d == 0 ? barWidth : barWidth / 2, 1);
      Put(h, "\" height=\"");
      PutNumber(h, height, 1);
      Put(h, "\"/>");
    }
  }
  Put(h, "\n");
  HistLine lines[5];
  int count = 0;
  // Only the first nominal length is labelled; the second gets the same green line without a
  // label, leaving the label rows to the limits.
  for (int n = 0; n < nominals && n < 2; ++n) lines[count++] = {"nominalpulse", nominal[n], n == 0 ? "nominal" : ""};
  if (limits != nullptr) {
    lines[count++] = {"limit", limits->shortest, "none below"};
    lines[count++] = {"limit", limits->split, "short | long"};
    lines[count++] = {"limit", limits->longest, "none above"};
  }
  PutHistLines(h, hs, lines, count);
  // Axis labels every 400 us when the scale spans more than 1500 us, else every 200; none in the
  // last 100 us, where "us" stands.
  int labelEvery = hs.bins * kPulseBinUs > 1500 ? 400 : 200;
  for (int us = 0; us < hs.bins * kPulseBinUs - 100; us += labelEvery) {
    double x = hs.X(us);
    Put(h, "<text x=\"");
    PutNumber(h, x, 1);
    PutF(h, "\" y=\"%d\">%d</text>", kHistHeight + 14, us);
  }
  PutF(h, "<text x=\"%d\" y=\"%d\">us</text>", kHistWidth - 16, kHistHeight + 14);
  Put(h, "</svg>\n");
}

void PutPulseLengths(Html* h, const TapeReport* r) {
  const ReportStream* s = &r->stream[ReportedStream(r)];
  // A speed above 1 shortens the pulses: at 1.25 every nominal length is drawn at 0.8 of itself.
  // Until a tape signal is found, the lengths are drawn nominal.
  double unit = r->signal.found && r->signal.speed > 0 ? 1.0 / r->signal.speed : 1.0;
  // The nominal lengths of the form the decoder read by.
  const TapeForm* form = r->signal.form != nullptr ? r->signal.form : &kConventionalForm;
  double shortUs = Us(PulseNs(form->shortPulse)), longUs = Us(PulseNs(form->longPulse));
  Put(h, "<h3>Pulse lengths</h3>\n<p class=\"note\">Every pulse the decoder found (blue), those "
         "it held in doubt apart (orange), counted on a log scale, with the nominal lengths at the measured speed (green) "
         "and the decoder's limits (red dashes): shorter than the middle is a short pulse, the "
         "shaded band around the middle is in doubt, and beyond the outer limits is no pulse.</p>\n");
  Put(h, "<div class=\"pair\"><div>");
  double whole[2] = {shortUs * unit, longUs * unit};
  // The limits the decoder's constants set: with a short pulse of 240 us and a long one of 480 us
  // at speed 1.0, the split is 360, no pulse lies below 84 or above 960.
  PulseLimits limits = {TapePulseSplit(shortUs, longUs) * unit, kTapeShortestShare * shortUs * unit,
                        kTapeLongestShare * longUs * unit};
  // Whole pulses get all the bins over 512 px and the limits; each half gets half the bins over
  // 284 px, with its nominal lengths only.
  PutHistogram(h, HistScale{kPulseBins, kWholeHistWidth}, s->whole, "Whole pulses", whole, 2, &limits);
  Put(h, "</div><div>");
  double high[2] = {Us(form->shortPulse.highNs) * unit, Us(form->longPulse.highNs) * unit};
  PutHistogram(h, HistScale{kPulseBins / 2, kHalfHistWidth}, s->high, "High halves", high, 2, nullptr);
  Put(h, "</div><div>");
  double low[2] = {Us(form->shortPulse.lowNs) * unit, Us(form->longPulse.lowNs) * unit};
  PutHistogram(h, HistScale{kPulseBins / 2, kHalfHistWidth}, s->low, "Low halves", low, 2, nullptr);
  Put(h, "</div></div>\n");
}

// ---- the close-ups --------------------------------------------------------------------------

constexpr int kCloseUpLabelSteps = 3;  // labels either side of the middle

// A time of the close-ups in milliseconds, whole when it is whole, else to a tenth; `sign`: the
// sign also before a positive time or zero.
void PutMilliseconds(Html* h, double ms, bool sign) {
  // With `sign`, 0 is written as "+0", matching the signs of the other labels.
  if (sign && ms >= 0) Put(h, "+");
  // Decimals by closeness to a whole number: 2.0 is written "2", 1.5 is "1.5".
  PutNumber(h, ms, std::fabs(ms - std::round(ms)) < 1e-9 ? 0 : 1);
}

const char* PulseClass(int kind) {
  // The doubt bit is stripped first, so none in doubt is still drawn as none; then doubt outranks
  // long or short. Kind 5 (long in doubt) is pdoubt, kind 6 (none in doubt) pnone.
  if ((kind & ~kTapePulseDoubt) == kTapePulseNone) return "pnone";
  if ((kind & kTapePulseDoubt) != 0) return "pdoubt";
  return (kind & kTapePulseLong) != 0 ? "plong" : "pshort";
}

// The opening tag of a close-up's panel, without its closing '>'. Both panels of a row are this
// size, their captions inside them, so that they stand side by side at one height.
void OpenCloseUpSvg(Html* h) {
  // The caption stands in the 16 units above the samples, inside the picture, so both panels of a
  // pair share one size.
  PutF(h, "<svg class=\"closeup\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
          "viewBox=\"-2 %d %d %d\"", kCloseWidth + 4, kCloseHeight + kCloseCaption + 4,
       -kCloseCaption - 2, kCloseWidth + 4, kCloseHeight + kCloseCaption + 4);
}

// The caption above a panel: "Copy 2 at 0:32.4: the same place".
void PutCloseUpCaption(Html* h, const TapeReport* r, int copy, const double* at, const char* what) {
  // Copies are counted from 1 in the text.
  PutF(h, "<text x=\"0\" y=\"-6\">Copy %d", copy + 1);
  if (at != nullptr) {
    Put(h, " at ");
    PutTime(h, r, *at);
  }
  PutF(h, ": %s</text>\n", what);
}

void PutCloseUpSvg(Html* h, const TapeReport* r, const ReportCloseUp* c, const char* what) {
  double half = CloseUpHalfFrames(r);
  // The panel covers the close-up's reach either side of its centre; frames outside are held at
  // the edges.
  double from = c->centre - half, span = 2 * half;
  auto x = [&](double frame) {
    double value = (frame - from) / span * kCloseWidth;
    return value < 0 ? 0 : (value > kCloseWidth ? kCloseWidth : value);
  };
  OpenCloseUpSvg(h);
  Put(h, " data-at=\"");
  PutSeconds(h, r, c->centre);
  PutF(h, "\" data-samples=\"%u\" data-pulses=\"%u\">\n", c->sampleCount, c->pulseCount);
  PutCloseUpCaption(h, r, c->copy, &c->centre, what);
  PutF(h, "<rect class=\"frame\" x=\"0\" y=\"0\" width=\"%d\" height=\"%d\"/>", kCloseWidth, kCloseWave);
  PutF(h, "<line class=\"zero\" x1=\"0\" y1=\"%d\" x2=\"%d\" y2=\"%d\"/>", kCloseWave / 2, kCloseWidth,
       kCloseWave / 2);
  // Each panel is scaled to its own peak, 3 units short of the frame; the floor keeps a silent
  // panel from dividing by zero.
  float peak = 1e-6f;
  for (uint32_t k = 0; k < c->sampleCount; ++k) peak = std::fabs(c->samples[k]) > peak ? std::fabs(c->samples[k]) : peak;
  double scale = (kCloseWave / 2.0 - 3) / peak;
  if (c->sampleCount > 0) {
    Put(h, "<path class=\"wave\" d=\"");
    for (uint32_t k = 0; k < c->sampleCount; ++k) {
      Put(h, k == 0 ? "M" : " L");
      // Each sample stands at its own frame, from c->first on.
      PutNumber(h, x(static_cast<double>(c->first + k)), 1);
      Put(h, " ");
      PutNumber(h, kCloseWave / 2.0 - c->samples[k] * scale, 1);
    }
    Put(h, "\"/>\n");
  }
  for (uint32_t k = 0; k < c->pulseCount; ++k) {
    const ReportPulse* p = &c->pulses[k];
    double x0 = x(p->start), x1 = x(p->end);
    // A pulse wholly outside the panel clamps to zero width and is skipped.
    if (x1 <= x0) continue;
    PutF(h, "<rect class=\"%s\" x=\"", PulseClass(p->kind));
    PutNumber(h, x0, 1);
    PutF(h, "\" y=\"%d\" width=\"", kCloseWave + 6);
    // Each bar ends 0.8 short so neighbours stay apart, but is at least 0.5 wide.
    PutNumber(h, x1 - x0 - 0.8 > 0.5 ? x1 - x0 - 0.8 : 0.5, 1);
    Put(h, "\" height=\"12\"/>");
    // The tick where the level changed is drawn only when that point is known and strictly inside
    // the pulse; an unknown middle lies at or before the start.
    if (p->middle > p->start && p->middle < p->end) {
      Put(h, "<line class=\"tick\" x1=\"");
      PutNumber(h, x(p->middle), 1);
      PutF(h, "\" y1=\"%d\" x2=\"", kCloseWave + 6);
      PutNumber(h, x(p->middle), 1);
      PutF(h, "\" y2=\"%d\"/>", kCloseWave + 18);
    }
  }
  // The red line marks the centre, where the copy lost its bits.
  PutF(h, "\n<line class=\"centre\" x1=\"%d\" y1=\"0\" x2=\"%d\" y2=\"%d\"/>", kCloseWidth / 2,
       kCloseWidth / 2, kCloseWave + 20);
  // The time axis: seven labels, from the close-up's reach before its middle to its reach after.
  for (int k = -kCloseUpLabelSteps; k <= kCloseUpLabelSteps; ++k) {
    const char* anchor = k == -kCloseUpLabelSteps ? "start" : (k == kCloseUpLabelSteps ? "end" : "middle");
    // Seven labels evenly spaced, the outer two anchored inward so they stay in the panel: k −3 at
    // x 0, k 3 at the right edge.
    PutF(h, "<text x=\"%d\" y=\"%d\" text-anchor=\"%s\">",
         static_cast<int>((k + kCloseUpLabelSteps) / (2.0 * kCloseUpLabelSteps) * kCloseWidth),
         kCloseHeight - 4, anchor);
    // Each label is the reach times k / 3 in milliseconds: with a reach of 6 ms they read −6, −4,
    // −2, +0, +2, +4, +6.
    PutMilliseconds(h, kCloseUpHalfMs * k / kCloseUpLabelSteps, true);
    Put(h, " ms</text>");
  }
  // The frame, pulses and axis are still drawn, with this note in place of the wave.
  if (c->sampleCount == 0) {
    Put(h, "<text x=\"10\" y=\"20\">the samples here were not kept</text>");
  }
  Put(h, "</svg>\n");
}

// The panel beside a close-up when the other copy's place cannot be shown: why, in two lines.
void PutVacantCloseUp(Html* h, const TapeReport* r, int copy, const char* first, const char* second) {
  OpenCloseUpSvg(h);
  Put(h, ">\n");
  PutCloseUpCaption(h, r, copy, nullptr, "the same place");
  PutF(h, "<rect class=\"vacant\" x=\"0\" y=\"0\" width=\"%d\" height=\"%d\"/>", kCloseWidth, kCloseWave);
  PutF(h, "<text x=\"10\" y=\"%d\">%s</text>", kCloseWave / 2 - 4, first);
  if (second[0] != '\0') PutF(h, "<text x=\"10\" y=\"%d\">%s</text>", kCloseWave / 2 - 4 + kLabelRow + 4, second);
  Put(h, "</svg>\n");
}

void PutCloseUps(Html* h, const TapeReport* r) {
  int shown = 0;
  // Only close-ups that are no twin count; a twin is drawn beside its own, not in a row of its
  // own.
  for (const ReportCloseUp& c : r->closeUp) shown += c.active && c.shown && !c.isTwin ? 1 : 0;
  Put(h, "<h3>Close-ups</h3>\n");
  if (shown == 0) {
    Put(h, "<p class=\"note\">No block failed or needed its second copy: nothing to show close up.</p>\n");
    return;
  }
  Put(h, "<p class=\"note\">Around each place where a copy of a block that failed, or was read "
         "from its second copy or from both combined, lost its bits: ");
  PutMilliseconds(h, kCloseUpHalfMs, false);
  Put(h, " ms of samples either side "
         "(the red line), and below them the pulses the decoder found: short (light blue), long "
         "(green), in doubt (orange), none (red). Beside it the same place in the other copy.</p>\n");
  // In the order of the recording.
  int order[kCloseUpSlots];
  int count = 0;
  for (int i = 0; i < kCloseUpSlots; ++i) {
    const ReportCloseUp* c = &r->closeUp[i];
    if (!c->active || !c->shown || c->isTwin) continue;
    int k = count++;
    for (; k > 0 && r->closeUp[order[k - 1]].centre > c->centre; --k) order[k] = order[k - 1];
    order[k] = i;
  }
  for (int k = 0; k < count; ++k) {
    int i = order[k];
    const ReportCloseUp* c = &r->closeUp[i];
    // The id uses the slot number, not the position in this order, matching CloseUpOf's links from
    // the table.
    PutF(h, "<figure id=\"r%d-c%d\" class=\"closeup\"><figcaption>%s, copy %d, byte %u: lost its "
            "bits at ", r->recordingIndex, i, c->body ? "Body" : "Header", c->copy + 1, c->byte);
    PutTime(h, r, c->centre);
    Put(h, " (");
    PutSeconds(h, r, c->centre);
    Put(h, " s)</figcaption>\n<div class=\"pair\"><div>");
    PutCloseUpSvg(h, r, c, "where it lost its bits");
    Put(h, "</div><div>");
    // The right panel: the twin when it was taken; otherwise why the other copy cannot be shown:
    // the recording ends inside the block, copy 1's samples are no longer held, or no second copy
    // reached the place.
    const ReportCloseUp* twin = c->twin >= 0 ? &r->closeUp[c->twin] : nullptr;
    const int other = c->copy == 0 ? 1 : 0;
    if (twin != nullptr && twin->active) {
      PutCloseUpSvg(h, r, twin, "the same place");
    } else if (c->atEnd) {
      PutVacantCloseUp(h, r, other, "The recording ends here, inside the block.", "");
    } else if (c->copy == 1) {
      PutVacantCloseUp(h, r, other, "The same place in copy 1 lies before this one was seen; its samples",
                       "are no longer held (copy 1 is marked on the timeline).");
    } else {
      PutVacantCloseUp(h, r, other, "No second copy reached this place.", "");
    }
    Put(h, "</div></div></figure>\n");
  }
  // Close-ups past kCloseUpsShown per recording are only counted here.
  if (r->closeUpsLeftOut > 0) {
    PutF(h, "<p class=\"note\">%d more places not shown close up (at most %d per recording).</p>\n",
         r->closeUpsLeftOut, kCloseUpsShown);
  }
}

}  // namespace

// The report takes three steps: this opens it and writes the head, WriteTapeReport adds one
// section per recording, and CommitReportOutput closes the document. The count is set before
// opening, so it is defined even when the open fails.
bool OpenReportOutput(ReportOutput* output, const char* name) {
  output->recordings = 0;
  if (!OpenOutput(&output->out, name)) return false;
  // The head: the XHTML namespace, UTF-8, and the whole style sheet inline.
  Html h{&output->out};
  Put(&h, "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>"
          "<meta charset=\"utf-8\"/><title>mztape report</title>\n<style>");
  Put(&h, kStyle);
  Put(&h, "</style></head>\n<body>\n<h1>mztape report</h1>\n");
  return true;
}

void WriteTapeReport(ReportOutput* output, const TapeReport* report) {
  Html h{&output->out};
  // Counted so that CommitReportOutput can tell a report with no recording.
  ++output->recordings;
  // The section's id r<index> begins every anchor inside it, so the links of several recordings in
  // one file stay apart.
  PutF(&h, "<section class=\"recording\" id=\"r%d\">\n<h2>", report->recordingIndex);
  PutText(&h, report->recording);
  Put(&h, "</h2>\n<pre class=\"line\">");
  PutText(&h, report->line);
  Put(&h, "</pre>\n<h3>Findings</h3>\n<ul class=\"findings\">\n");
  // Lines of up to 160 characters each; TapeFindings returns how many to show.
  char lines[kFindingLines][160];
  int count = TapeFindings(report, lines, kFindingLines);
  for (int i = 0; i < count; ++i) {
    Put(&h, "<li>");
    PutText(&h, lines[i]);
    Put(&h, "</li>\n");
  }
  Put(&h, "</ul>\n<h3>Files</h3>\n");
  // The table links forward to the timeline and the close-ups written after it.
  PutFileTable(&h, report);
  PutTimeline(&h, report);
  PutSpeed(&h, report);
  PutPulseLengths(&h, report);
  PutCloseUps(&h, report);
  Put(&h, "</section>\n");
}

bool CommitReportOutput(ReportOutput* output) {
  Html h{&output->out};
  // With no recording written, a note stands in for the sections.
  if (output->recordings == 0) Put(&h, "<p class=\"note\">No recording could be read.</p>\n");
  Put(&h, "</body>\n</html>\n");
  // The document is closed before CommitOutput, whose result is returned.
  return CommitOutput(&output->out, true);
}
