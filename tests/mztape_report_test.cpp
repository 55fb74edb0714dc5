// mztape's report (`decode --report`, `scan`): recordings made by the encoder and damaged in
// known places; the HTML file the built program writes holds the spans, the failures where the
// damage lies, the findings and the speed. Every report is read by python3's XML parser, and,
// where Chromium is installed, rendered by it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cassette/recording.h"
#include "cassette/tape_report.h"
#include "tests/support/process.h"
#include "tests/support/tape_degrade.h"
#include "tests/support/wav.h"

namespace {

constexpr uint32_t kRate = 44100;
// The machine's form (two copies of each block) with shorter gaps, to keep the recordings short.
constexpr TapeForm kTwoCopies = TapeFormWithGaps(kConventionalForm, "two copies", 3000, 2000, 2);

// A program on the PATH, or "" when there is none.
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= rest.size()) {
    size_t end = rest.find(':', at);
    if (end == std::string::npos) end = rest.size();
    std::string candidate = rest.substr(at, end - at) + "/" + name;
    if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

// Reads the report with python3's XML parser: well-formed (every element closed), an html root,
// no script, and no reference out of the file (every href an anchor in it, no src, no url()).
const char kCheckScript[] = R"PY(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag.endswith('html'), root.tag
count = 0
for e in root.iter():
    count += 1
    tag = e.tag.split('}')[-1]
    assert tag not in ('script', 'link', 'img', 'iframe', 'object', 'embed', 'image', 'use'), tag
    for k, v in e.attrib.items():
        name = k.split('}')[-1]
        assert name != 'src' and not name.startswith('on'), k
        if name == 'href':
            assert v.startswith('#'), v
    if tag == 'style':
        assert 'url(' not in (e.text or '') and '@import' not in (e.text or '')
ids = {e.get('id') for e in root.iter() if e.get('id')}
for e in root.iter():
    v = e.get('href')
    if v:
        assert v[1:] in ids, v
print('well-formed', count)
)PY";

void ExpectWellFormed(const TempDir& dir, const std::string& name) {
  std::string python = OnPath("python3");
  if (python.empty()) {
    ADD_FAILURE() << "python3 is needed to read the report";
    return;
  }
  RunResult r = RunProgram(python, {"-c", kCheckScript, dir.Path(name)}, dir.path());
  EXPECT_EQ(r.status, 0) << name << ": " << r.err;
  EXPECT_EQ(r.out.rfind("well-formed", 0), 0u) << name;
}

// What a report says, read back from its text.
struct Span {
  std::string cls;
  std::string block;
  int copy;
  double from;
  double to;
};

struct Report {
  std::string html;
  std::vector<Span> spans;
  std::vector<double> failures;
  std::vector<std::string> findings;
  double speedMin = 0;
  double speedMax = 0;
  int closeUps = 0;
};

Report ReadReport(const std::string& html) {
  Report r;
  r.html = html;
  std::smatch m;
  std::regex span(R"re(<rect class="([a-z ]+)" data-block="([a-z]+)" data-copy="(\d)" data-from="([0-9.]+)" data-to="([0-9.]+)")re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), span); it != std::sregex_iterator(); ++it) {
    r.spans.push_back({(*it)[1], (*it)[2], std::stoi((*it)[3]), std::stod((*it)[4]), std::stod((*it)[5])});
  }
  std::regex failure(R"re(<g class="failure" data-at="([0-9.]+)")re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), failure); it != std::sregex_iterator(); ++it) {
    r.failures.push_back(std::stod((*it)[1]));
  }
  std::regex finding(R"re(<li>([^<]*)</li>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), finding); it != std::sregex_iterator(); ++it) {
    r.findings.push_back((*it)[1]);
  }
  if (std::regex_search(html, m, std::regex(R"re(data-min="([0-9.]+)" data-max="([0-9.]+)")re"))) {
    r.speedMin = std::stod(m[1]);
    r.speedMax = std::stod(m[2]);
  }
  std::regex figure(R"re(<figure id="r1-c\d+")re");
  r.closeUps = static_cast<int>(std::distance(std::sregex_iterator(html.begin(), html.end(), figure),
                                              std::sregex_iterator()));
  return r;
}

bool HasFinding(const Report& r, const std::string& start) {
  for (const std::string& f : r.findings) {
    if (f.rfind(start, 0) == 0) return true;
  }
  return false;
}

std::string Findings(const Report& r) {
  std::string all;
  for (const std::string& f : r.findings) all += f + "\n";
  return all;
}

const Span* FindSpan(const Report& r, const std::string& block, int copy) {
  for (const Span& s : r.spans) {
    if (s.block == block && s.copy == copy) return &s;
  }
  return nullptr;
}

bool FailureNear(const Report& r, double seconds, double slack) {
  for (double at : r.failures) {
    if (std::fabs(at - seconds) <= slack) return true;
  }
  return false;
}

// The pictures of a report as drawn: each SVG element with its attributes, the words of its texts,
// and the boxes texts take (from the report's own estimate of its font).
struct Drawn {
  std::string name;
  std::map<std::string, std::string> attr;
  std::string words;  // of a <text>
  bool legend = false;
  double dy = 0;  // the legend's shift

  double Num(const std::string& key) const {
    auto it = attr.find(key);
    return it == attr.end() ? 0 : std::stod(it->second);
  }
  std::string Class() const {
    auto it = attr.find("class");
    return it == attr.end() ? "" : it->second;
  }
};

struct Picture {
  std::map<std::string, std::string> attr;
  std::vector<Drawn> items;
  std::vector<double> viewBox;

  const Drawn* First(const std::string& name, const std::string& cls) const {
    for (const Drawn& d : items) {
      if (d.name == name && d.Class() == cls) return &d;
    }
    return nullptr;
  }
};

// The attributes of a tag's text (what stands between its name and its '>'); scanned by hand, as
// a path's data runs to many thousand characters.
std::map<std::string, std::string> Attributes(const std::string& text) {
  std::map<std::string, std::string> attr;
  size_t at = 0;
  while ((at = text.find('=', at)) != std::string::npos && at + 1 < text.size() && text[at + 1] == '"') {
    size_t name = text.find_last_of(" \n", at) + 1;
    size_t end = text.find('"', at + 2);
    if (end == std::string::npos) break;
    attr[text.substr(name, at - name)] = text.substr(at + 2, end - at - 2);
    at = end + 1;
  }
  return attr;
}

// Every <svg> of `html`, in order (the report writes no nested ones).
std::vector<Picture> PicturesOf(const std::string& html) {
  std::vector<Picture> pictures;
  bool inside = false, legend = false;
  double dy = 0;
  for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    size_t end = html.find('>', at);
    if (end == std::string::npos) break;
    bool closing = html[at + 1] == '/';
    size_t nameFrom = at + (closing ? 2 : 1);
    size_t nameEnd = html.find_first_of(" />", nameFrom);
    std::string name = html.substr(nameFrom, nameEnd - nameFrom);
    std::map<std::string, std::string> attr = Attributes(html.substr(nameEnd, end - nameEnd));
    if (name == "svg") {
      inside = !closing;
      if (!closing) {
        pictures.emplace_back();
        pictures.back().attr = attr;
        std::stringstream box(attr["viewBox"]);
        for (double v = 0; box >> v;) pictures.back().viewBox.push_back(v);
      }
      continue;
    }
    if (!inside) continue;
    if (name == "g" && (closing || attr["class"] == "legend")) {
      legend = !closing;
      const std::string shift = "translate(0 ";
      size_t t = attr["transform"].find(shift);
      dy = legend && t != std::string::npos ? std::stod(attr["transform"].substr(t + shift.size())) : 0;
      continue;
    }
    if (closing || (name != "rect" && name != "line" && name != "text" && name != "path")) continue;
    Drawn d;
    d.name = name;
    d.attr = attr;
    d.legend = legend;
    d.dy = legend ? dy : 0;
    if (name == "text") d.words = html.substr(end + 1, html.find("</text>", end) - end - 1);
    pictures.back().items.push_back(d);
  }
  return pictures;
}

struct Box {
  double x0, y0, x1, y1;
  bool Meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// The box a text, a rectangle or a line takes; a text by the report's estimate of its font (its
// words are numbers and plain ASCII, one character a byte).
Box BoxOf(const Drawn& d) {
  if (d.name == "text") {
    double width = static_cast<double>(d.words.size()) * kReportCharWidth, x = d.Num("x");
    auto anchor = d.attr.find("text-anchor");
    std::string a = anchor == d.attr.end() ? "start" : anchor->second;
    double x0 = a == "middle" ? x - width / 2 : (a == "end" ? x - width : x);
    double y = d.Num("y") + d.dy;
    return {x0, y - kReportTextAscent, x0 + width, y + kReportTextDescent};
  }
  if (d.name == "line") {
    double x1 = d.Num("x1"), x2 = d.Num("x2"), y1 = d.Num("y1"), y2 = d.Num("y2");
    return {std::min(x1, x2), std::min(y1, y2) + d.dy, std::max(x1, x2), std::max(y1, y2) + d.dy};
  }
  double y = d.Num("y") + d.dy;
  return {d.Num("x"), y, d.Num("x") + d.Num("width"), y + d.Num("height")};
}

std::string Describe(const Drawn& d) {
  std::string text = d.name + " class=\"" + d.Class() + "\"";
  if (d.name == "text") text += " '" + d.words + "'";
  Box b = BoxOf(d);
  return text + " at " + std::to_string(b.x0) + "," + std::to_string(b.y0) + " to " + std::to_string(b.x1) + "," +
         std::to_string(b.y1);
}

// What a person sees of the report's pictures: the timeline and the speed on one time axis, no
// text on the data or on other text, every colour of the timeline in its legend, the two panels
// of a close-up side by side at one height, and the speed axis fitted to the values drawn.
void ExpectDrawnClearly(const std::string& html) {
  std::vector<Picture> pictures = PicturesOf(html);
  ASSERT_FALSE(pictures.empty());
  const Picture* timeline = nullptr;
  for (const Picture& p : pictures) {
    std::string cls = p.attr.at("class");
    SCOPED_TRACE(cls);
    if (cls == "timeline") timeline = &p;
    // Texts keep off the data and off each other; the frames and the panel of a place not shown
    // are the ground they stand on.
    for (size_t i = 0; i < p.items.size(); ++i) {
      const Drawn& text = p.items[i];
      if (text.name != "text") continue;
      for (size_t k = 0; k < p.items.size(); ++k) {
        const Drawn& other = p.items[k];
        if (k == i || other.name == "path" || other.Class() == "frame" || other.Class() == "vacant") continue;
        if (other.name == "text" && k < i) continue;
        EXPECT_FALSE(BoxOf(text).Meets(BoxOf(other))) << Describe(text) << " meets " << Describe(other);
      }
    }
    if (cls == "speedplot") {
      // The same time axis as the timeline's: the same width, origin and scale.
      ASSERT_NE(timeline, nullptr) << "the timeline comes first";
      EXPECT_EQ(p.attr.at("width"), timeline->attr.at("width"));
      ASSERT_EQ(p.viewBox.size(), 4u);
      ASSERT_EQ(timeline->viewBox.size(), 4u);
      EXPECT_EQ(p.viewBox[0], timeline->viewBox[0]) << "x origin";
      EXPECT_EQ(p.viewBox[2], timeline->viewBox[2]) << "scale";
      const Drawn* frame = p.First("rect", "frame");
      const Drawn* timeFrame = timeline->First("rect", "frame");
      ASSERT_NE(frame, nullptr);
      ASSERT_NE(timeFrame, nullptr);
      EXPECT_EQ(frame->Num("x"), timeFrame->Num("x"));
      EXPECT_EQ(frame->Num("width"), timeFrame->Num("width"));
      // Every value drawn lies inside the axis, off its edges.
      const double height = frame->Num("height"), margin = 3;
      for (const Drawn& d : p.items) {
        if (d.Class() == "speedband" || d.Class() == "nominal") {
          EXPECT_GE(BoxOf(d).y0, margin) << Describe(d);
          EXPECT_LE(BoxOf(d).y1, height - margin) << Describe(d);
        }
        if (d.Class() == "speed") {
          std::string path = d.attr.at("d");
          std::regex point(R"re([ML](-?[0-9.]+) (-?[0-9.]+))re");
          for (auto it = std::sregex_iterator(path.begin(), path.end(), point); it != std::sregex_iterator(); ++it) {
            double y = std::stod((*it)[2]);
            EXPECT_GE(y, margin);
            EXPECT_LE(y, height - margin);
          }
        }
      }
      timeline = nullptr;
    }
    if (cls == "timeline") {
      // Every class a span is drawn in has its swatch in the legend.
      std::set<std::string> shown;
      for (const Drawn& d : p.items) {
        if (d.legend && d.name != "text") shown.insert(d.name + "." + d.Class());
      }
      for (const Drawn& d : p.items) {
        bool span = d.attr.count("data-block") > 0 || d.Class() == "fail";
        if (d.legend || !span) continue;
        EXPECT_EQ(shown.count(d.name + "." + d.Class()), 1u) << Describe(d) << " is not in the legend";
      }
    }
  }
  // Both panels of a close-up's row: pictures of one size, each first in its column.
  const std::string figure = "<figure id=\"r", column = "<div>";
  for (size_t at = html.find(figure); at != std::string::npos; at = html.find(figure, at + 1)) {
    size_t end = html.find("</figure>", at);
    size_t pair = html.find("<div class=\"pair\">", at);
    ASSERT_LT(pair, end);
    std::vector<std::string> panels;
    for (size_t c = html.find(column, pair); c < end; c = html.find(column, c + 1)) {
      size_t tagEnd = html.find('>', c + column.size());
      panels.push_back(html.substr(c + column.size(), tagEnd + 1 - c - column.size()));
    }
    ASSERT_EQ(panels.size(), 2u) << html.substr(at, 200);
    for (const std::string& panel : panels) EXPECT_EQ(panel.rfind("<svg class=\"closeup\"", 0), 0u) << panel;
    std::map<std::string, std::string> left = Attributes(panels[0]), right = Attributes(panels[1]);
    for (const char* key : {"width", "height", "viewBox"}) EXPECT_EQ(left[key], right[key]) << key;
  }
}

// One damaged recording: how it is made, and what its report must hold.
struct DamageCase {
  std::string name;
  std::function<void(Samples*, const BlockTimes&)> damage;
  std::string bodyClass[2];    // the body copies' classes
  std::vector<double> lostAt;  // failures, in seconds from the body's first copy
  std::vector<std::string> findings;
  int exitStatus;
};

TEST(MztapeReport, DamageShowsWhereItWasDone) {
  const TapeTestFile file = MakeTapeTestFile("REPORT", 1, 1500, 17);
  const Samples clean = EncodeFiles({file}, kRate, kTwoCopies);
  const BlockTimes t = LayoutTimes({file}, kTwoCopies)[0];
  const double second = t.bodyCopy[1] - t.bodyCopy[0];
  const std::vector<DamageCase> cases = {
      {"first copy lost",
       [](Samples* s, const BlockTimes& b) { Dropout(s, kRate, b.bodyCopy[0] + 0.4, 30); },
       {"second lost", "second"},
       {0.4},
       {"1 dropout", "1 block read from the second copy"},
       0},
      {"both copies, other places",
       [](Samples* s, const BlockTimes& b) {
         Dropout(s, kRate, b.bodyCopy[0] + 0.3, 20);
         Dropout(s, kRate, b.bodyCopy[1] + 0.9, 20);
       },
       {"combined lost", "combined lost"},
       {0.3, second + 0.9},
       {"2 dropouts", "1 block read from both copies combined"},
       0},
      {"both copies, same place",
       [](Samples* s, const BlockTimes& b) {
         Dropout(s, kRate, b.bodyCopy[0] + 0.5, 40);
         Dropout(s, kRate, b.bodyCopy[1] + 0.5, 40);
       },
       {"failed lost", "failed lost"},
       {0.5, second + 0.5},
       {"2 dropouts", "1 of 1 file damaged"},
       2},
      {"cut in the first copy",
       [](Samples* s, const BlockTimes& b) { s->resize(static_cast<size_t>((b.bodyCopy[0] + 0.7) * kRate)); },
       {"cut lost", ""},
       {0.7},
       {"the recording ends inside a body", "1 of 1 file damaged"},
       2},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Samples s = clean;
    c.damage(&s, t);
    dir.Write("tape.wav", WavOfFrames(s, kRate, 1));
    RunResult run = RunProgram(MztapeExe(), {"scan", "tape.wav"}, dir.path());
    EXPECT_EQ(run.status, c.exitStatus) << run.out;
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(dir.Exists("tape.html"));
    EXPECT_EQ(dir.Files().size(), 2u) << "scan writes no MZF file";
    ExpectWellFormed(dir, "tape.html");
    Report r = ReadReport(dir.Read("tape.html"));
    for (int copy = 0; copy < 2; ++copy) {
      const Span* span = FindSpan(r, "body", copy + 1);
      if (c.bodyClass[copy].empty()) {
        EXPECT_EQ(span, nullptr);
        continue;
      }
      ASSERT_NE(span, nullptr) << copy;
      EXPECT_EQ(span->cls, c.bodyClass[copy]);
      EXPECT_NEAR(span->from, t.bodyCopy[copy], 0.003);
    }
    const Span* header = FindSpan(r, "header", 1);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->cls, "first");
    EXPECT_NEAR(header->from, t.headerCopy[0], 0.003);
    EXPECT_EQ(r.failures.size(), c.lostAt.size());
    for (double at : c.lostAt) {
      EXPECT_TRUE(FailureNear(r, t.bodyCopy[0] + at, 0.003)) << at << " s into the body";
    }
    for (const std::string& f : c.findings) EXPECT_TRUE(HasFinding(r, f)) << f << " in\n" << Findings(r);
    EXPECT_GE(r.closeUps, 1);
    EXPECT_NE(r.html.find("href=\"#r1-c"), std::string::npos) << "the table links to a close-up";
    ExpectDrawnClearly(r.html);
  }
}

// A tape running slow and drifting, one played too loud into a clipping sound card, one recorded
// far too quietly, and one recorded inverted.
TEST(MztapeReport, LevelSpeedAndPolarityFindings) {
  const TapeTestFile file = MakeTapeTestFile("SPEED", 1, 2500, 5);
  struct Case {
    std::string name;
    std::function<Samples()> make;
    std::vector<std::string> findings;
    double speedLow, speedHigh;  // the speed curve's range, in per cent
  };
  const std::vector<Case> cases = {
      {"slow and drifting",
       [&] {
         Samples s = EncodeFiles({file}, kRate, kFastForm);
         return Warp(s, kRate, kRate, 0.94, 0.03, 0.1);
       },
       {"the tape runs", "speed drifts by"},
       90.0, 98.0},
      {"clipped",
       [&] {
         Samples s = EncodeFiles({file}, kRate, kFastForm);
         LowPass(&s, kRate, 4000);
         Amplify(&s, 12);
         Clip(&s, 1.0f);
         return s;
       },
       {"signal clipped", "every file read from its first copies"},
       98.0, 102.0},
      {"low level",
       [&] {
         Samples s = EncodeFiles({file}, kRate, kFastForm);
         Amplify(&s, -38);
         return s;
       },
       {"level low: peaks at -4", "every file read from its first copies"},
       98.0, 102.0},
      {"inverted", [&] { return EncodeFiles({file}, kRate, kFastForm, true); },
       {"polarity inverted", "every file read from its first copies"}, 98.0, 102.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("tape.wav", WavOfFrames(c.make(), kRate, 1));
    RunResult run = RunProgram(MztapeExe(), {"decode", "--report", "look.html", "tape.wav"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(dir.Exists("speed.mzf")) << "decode still writes the files";
    ExpectWellFormed(dir, "look.html");
    Report r = ReadReport(dir.Read("look.html"));
    for (const std::string& f : c.findings) EXPECT_TRUE(HasFinding(r, f)) << f << " in\n" << Findings(r);
    EXPECT_GE(r.speedMin, c.speedLow);
    EXPECT_LE(r.speedMax, c.speedHigh);
    EXPECT_LE(r.speedMin, r.speedMax);
    EXPECT_EQ(r.failures.size(), 0u);
    EXPECT_EQ(r.closeUps, 0);
    ExpectDrawnClearly(r.html);
  }
}

// The speed axis takes in every value drawn: a tape running 9 % fast with flutter, whose band
// reaches past 110 %, and a noisy recording at 8000 Hz of 8 bits where the decoder at times
// follows the pulses up to the fastest speed it takes, far above the rest.
TEST(MztapeReport, TheSpeedAxisFitsWhatItShows) {
  const TapeTestFile file = MakeTapeTestFile("FLUTTER", 1, 2500, 6);
  struct Case {
    std::string name;
    uint32_t rate;
    double flutter;
    double snr;
    int bits;
    double speedLow, speedHigh;  // the means drawn, in per cent
  };
  const std::vector<Case> cases = {
      {"flutter", kRate, 0.015, 20, 16, 106.0, 112.0},
      {"noisy at 8000 Hz", 8000, 0, 15, 8, 104.0, 145.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Samples s = Warp(EncodeFiles({file}, c.rate, kFastForm), c.rate, c.rate, 1.09, 0, 1, c.flutter, 12);
    AddNoise(&s, c.snr, 3);
    Quantise(&s, c.bits);
    TempDir dir;
    dir.Write("tape.wav", WavOfFrames(s, c.rate, 1));
    RunResult run = RunProgram(MztapeExe(), {"scan", "tape.wav"}, dir.path());
    EXPECT_EQ(run.err, "");
    Report r = ReadReport(dir.Read("tape.html"));
    EXPECT_GE(r.speedMin, c.speedLow);
    EXPECT_LE(r.speedMax, c.speedHigh);
    ExpectDrawnClearly(r.html);
  }
}

// Recordings with no tape on them, or at the edges of what is taken: a valid report that says
// what it found.
TEST(MztapeReport, OddRecordingsGiveAValidReport) {
  const TapeTestFile file = MakeTapeTestFile("ODD", 1, 300, 3);
  struct Case {
    std::string name;
    uint32_t rate;
    int channels;
    std::function<Samples()> make;
    std::string finding;
  };
  auto clicks = [] {
    Samples s(kRate * 3, 0.0f);
    AddClicks(&s, kRate, 20, 4);
    return s;
  };
  const std::vector<Case> cases = {
      {"silence", kRate, 1, [] { return Samples(kRate * 2, 0.0f); }, "silence"},
      {"noise", kRate, 1, [] { return NoiseOnly(kRate * 3, 0.5f, 9); }, "no tape signal"},
      {"clicks", kRate, 1, clicks, "no tape signal"},
      {"8000 Hz", 8000, 1, [&] { return EncodeFiles({file}, 8000, kFastForm); }, "every file read"},
      {"192000 Hz", 192000, 1, [&] { return EncodeFiles({file}, 192000, kFastForm); }, "every file read"},
      {"eight channels", 8000, 8,
       [&] {
         Samples tape = EncodeFiles({file}, 8000, kFastForm);
         std::vector<Samples> channels(8, NoiseOnly(tape.size(), 0.01f, 2));
         channels[5] = tape;
         return Interleave(channels);
       },
       "every file read"},
  };
  TempDir dir;
  std::vector<std::string> names;
  for (const Case& c : cases) {
    std::string name = "odd" + std::to_string(names.size()) + ".wav";
    dir.Write(name, WavOfFrames(c.make(), c.rate, c.channels));
    names.push_back(name);
  }
  std::vector<std::string> args = {"scan", "--report", "all.html"};
  args.insert(args.end(), names.begin(), names.end());
  RunResult run = RunProgram(MztapeExe(), args, dir.path());
  EXPECT_EQ(run.status, 3) << run.out;  // the first ones hold no file
  EXPECT_EQ(run.err, "");
  ExpectWellFormed(dir, "all.html");
  std::string html = dir.Read("all.html");
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::string id = "<section class=\"recording\" id=\"r" + std::to_string(i + 1) + "\">";
    size_t from = html.find(id);
    ASSERT_NE(from, std::string::npos);
    size_t to = html.find("</section>", from);
    Report r = ReadReport(html.substr(from, to - from));
    EXPECT_TRUE(HasFinding(r, cases[i].finding)) << Findings(r);
  }
  ExpectDrawnClearly(html);
  EXPECT_FALSE(dir.Exists("odd0.html")) << "one report for the run";
}

// Fifty files whose bodies lost their bits a hundred times: the report stays small, with the
// close-ups capped and the rest counted. (Its envelopes and curves have a fixed number of points
// whatever the recording's length.)
TEST(MztapeReport, SizeIsBoundedWhateverTheDamage) {
  std::vector<TapeTestFile> files;
  for (int i = 0; i < 50; ++i) files.push_back(MakeTapeTestFile("F" + std::to_string(i), 1, 300, 40 + i));
  const uint32_t rate = 8000;
  Samples s = EncodeFiles(files, rate, kTwoCopies);
  std::vector<BlockTimes> t = LayoutTimes(files, kTwoCopies);
  for (int i = 0; i < 50; ++i) {
    Dropout(&s, rate, t[i].bodyCopy[0] + 0.5, 20);
    Dropout(&s, rate, t[i].bodyCopy[1] + 1.2, 20);
  }
  TempDir dir;
  dir.Write("many.wav", WavOfFrames(s, rate, 1));
  RunResult run = RunProgram(MztapeExe(), {"scan", "many.wav"}, dir.path());
  EXPECT_EQ(run.err, "");
  std::string html = dir.Read("many.html");
  EXPECT_LT(html.size(), 2u << 20);
  Report r = ReadReport(html);
  EXPECT_EQ(r.failures.size(), 100u);
  EXPECT_EQ(r.closeUps, 24);
  EXPECT_TRUE(HasFinding(r, "100 dropouts")) << Findings(r);
  EXPECT_NE(html.find("76 more places not shown close up"), std::string::npos);
  ExpectDrawnClearly(html);
  ExpectWellFormed(dir, "many.html");
}

// Where the report goes: never over a recording, never a half-written file, one name per
// recording of a scan, named by the recording's whole name; and a line says which.
TEST(MztapeReport, WhereTheReportGoes) {
  const TapeTestFile file = MakeTapeTestFile("WHERE", 1, 100, 8);
  const std::string wav = WavOfFrames(EncodeFiles({file}, 22050, kFastForm), 22050, 1);
  {
    TempDir dir;
    dir.Write("tape.wav", wav);
    RunResult r = RunProgram(MztapeExe(), {"decode", "--report", "tape.wav", "tape.wav"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mztape: tape.wav is an input file, not replaced\n");
    EXPECT_EQ(dir.Read("tape.wav"), wav);
    EXPECT_EQ(dir.Files().size(), 1u);
  }
  {
    TempDir dir;
    dir.Write("tape.wav", wav);
    RunResult r = RunProgram(MztapeExe(), {"decode", "--report", "none/r.html", "tape.wav"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mztape: cannot write 'none/r.html'\n");
    EXPECT_EQ(dir.Files().size(), 1u) << "nothing decoded without its report";
  }
  {
    TempDir dir;
    dir.MakeDir("a");
    dir.MakeDir("b");
    dir.Write("a/tape.wav", wav);
    dir.Write("b/tape.wav", wav);
    dir.Write("tape.html", "an older report");
    RunResult r = RunProgram(MztapeExe(), {"scan", "a/tape.wav", "b/tape.wav"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(dir.Exists("tape.html"));
    ASSERT_TRUE(dir.Exists("tape-2.html"));
    EXPECT_NE(dir.Read("tape.html").find("<h2>a/tape.wav</h2>"), std::string::npos);
    EXPECT_NE(dir.Read("tape-2.html").find("<h2>b/tape.wav</h2>"), std::string::npos);
    EXPECT_EQ(dir.Files().size(), 4u) << "two folders and two reports, no MZF file";
    EXPECT_NE(r.out.find("files: 1 sound, 0 damaged\nreport: tape.html\nb/tape.wav: "), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.substr(r.out.rfind("files: ")), "files: 1 sound, 0 damaged\nreport: tape-2.html\n");
  }
  {
    // The name tried is the one the message names.
    TempDir dir;
    dir.MakeDir("a");
    dir.MakeDir("b");
    dir.Write("a/tape.wav", wav);
    dir.Write("b/tape.wav", wav);
    dir.MakeDir("tape-2.html");
    RunResult r = RunProgram(MztapeExe(), {"scan", "a/tape.wav", "b/tape.wav"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mztape: cannot write 'tape-2.html'\n");
    EXPECT_NE(r.out.find("report: tape.html\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("report: tape-2"), std::string::npos) << r.out;
  }
  {
    // The whole stem, however long.
    TempDir dir;
    const std::string stem = "a_very_long_recording_name_here, side 2.take 1";
    dir.MakeDir("in");
    dir.Write("in/" + stem + ".wav", wav);
    RunResult r = RunProgram(MztapeExe(), {"scan", "in/" + stem + ".wav"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.Exists(stem + ".html"));
    EXPECT_EQ(r.out.substr(r.out.find("files: ")),
              "files: 1 sound, 0 damaged\nreport: " + stem + ".html\n");
  }
  {
    // One report for the run: said once, after the last recording.
    TempDir dir;
    dir.Write("tape.wav", wav);
    RunResult r = RunProgram(MztapeExe(), {"decode", "--report", "look.html", "tape.wav"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(r.out.find("files: ")), "files: 1 sound, 0 damaged\nreport: look.html\n");
  }
}

// Chromium, where installed, draws the report of a damaged recording: the screenshot is not
// blank (python3's zlib reads the PNG).
const char kPixelScript[] = R"PY(
import sys, zlib, struct
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, width, height, depth, ctype = 8, b'', 0, 0, 0, 0
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b'IHDR':
        width, height, depth, ctype = struct.unpack('>IIBB', body[:10])
    elif kind == b'IDAT':
        idat += body
    pos += 12 + length
raw = zlib.decompress(idat)
channels = {2: 3, 6: 4, 0: 1, 4: 2}[ctype]
stride = width * channels
prev = bytearray(stride)
colours, inked = set(), 0
for y in range(height):
    f = raw[y * (stride + 1)]
    line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - channels] if i >= channels else 0
        b = prev[i]
        c = prev[i - channels] if i >= channels else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    if y % 4 == 0:
        for x in range(0, width, 4):
            px = bytes(line[x * channels:x * channels + 3])
            colours.add(px)
            if px != b'\xff\xff\xff': inked += 1
    prev = line
print(width, height, len(colours), inked)
assert len(colours) >= 8 and inked > 2000, (len(colours), inked)
)PY";

// Measures a copy of the report as Chromium lays it out (the script is the test's, added to the
// copy): where the time axes of the timeline and the speed begin and end, the tops of the two
// panels of each close-up's row, and every text of a picture that meets a mark or another text.
const char kLayoutScript[] = R"JS(<script>
function box(e) { var b = e.getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom]; }
function meets(a, b) { return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3]; }
var out = [];
var t = box(document.querySelector('svg.timeline rect.frame'));
var s = box(document.querySelector('svg.speedplot rect.frame'));
out.push('axes ' + t[0] + ' ' + s[0] + ' ' + t[2] + ' ' + s[2]);
document.querySelectorAll('figure.closeup').forEach(function (f) {
  var p = f.querySelectorAll('svg.closeup');
  out.push('panels ' + p.length + ' ' + box(p[0])[1] + ' ' + box(p[p.length - 1])[1]);
});
document.querySelectorAll('svg').forEach(function (svg) {
  var texts = Array.prototype.slice.call(svg.querySelectorAll('text'));
  var marks = Array.prototype.slice.call(svg.querySelectorAll('rect:not(.frame):not(.vacant), line'));
  texts.forEach(function (text, i) {
    marks.concat(texts.slice(i + 1)).forEach(function (m) {
      if (meets(box(text), box(m))) out.push('meets ' + text.textContent + ' / ' + (m.textContent || m.getAttribute('class')));
    });
  });
});
document.body.setAttribute('data-layout', out.join(';'));
</script>)JS";

TEST(MztapeReport, ChromiumDrawsIt) {
  std::string chromium = OnPath("chromium");
  if (chromium.empty()) chromium = OnPath("chromium-browser");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed: the report is not rendered";
  std::string python = OnPath("python3");
  if (python.empty()) GTEST_SKIP() << "python3 is not installed: the screenshot cannot be read";
  const TapeTestFile file = MakeTapeTestFile("DRAWN", 1, 800, 2);
  Samples s = EncodeFiles({file}, kRate, kTwoCopies);
  BlockTimes t = LayoutTimes({file}, kTwoCopies)[0];
  Dropout(&s, kRate, t.bodyCopy[0] + 0.2, 20);
  Dropout(&s, kRate, t.bodyCopy[1] + 0.4, 20);
  TempDir dir;
  dir.Write("tape.wav", WavOfFrames(s, kRate, 1));
  RunResult run = RunProgram(MztapeExe(), {"scan", "tape.wav"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  const std::vector<std::string> headless = {"--headless", "--no-sandbox", "--disable-gpu",
                                             "--disable-background-networking", "--disable-component-update",
                                             "--disable-sync", "--no-first-run",
                                             "--user-data-dir=" + dir.Path("profile"), "--window-size=1200,1600"};
  dir.MakeDir("profile");
  std::vector<std::string> args = headless;
  args.insert(args.end(), {"--screenshot=" + dir.Path("shot.png"), "file://" + dir.Path("tape.html")});
  RunResult shot = RunProgram(chromium, args, dir.path());
  ASSERT_TRUE(dir.Exists("shot.png")) << shot.err;
  RunResult pixels = RunProgram(python, {"-c", kPixelScript, dir.Path("shot.png")}, dir.path());
  EXPECT_EQ(pixels.status, 0) << pixels.out << pixels.err;

  std::string html = dir.Read("tape.html");
  html.insert(html.rfind("</body>"), kLayoutScript);
  dir.Write("measured.html", html);
  args = headless;
  args.insert(args.end(), {"--dump-dom", "file://" + dir.Path("measured.html")});
  RunResult dom = RunProgram(chromium, args, dir.path());
  std::smatch m;
  ASSERT_TRUE(std::regex_search(dom.out, m, std::regex(R"re(data-layout="([^"]*)")re"))) << dom.err;
  std::string layout = m[1].str() + ";";
  std::vector<std::string> panels;
  for (size_t at = 0, end; (end = layout.find(';', at)) != std::string::npos; at = end + 1) {
    std::string line = layout.substr(at, end - at);
    std::stringstream words(line);
    std::string what;
    words >> what;
    if (what == "axes") {
      double timeLeft = 0, speedLeft = 0, timeRight = 0, speedRight = 0;
      words >> timeLeft >> speedLeft >> timeRight >> speedRight;
      EXPECT_NEAR(timeLeft, speedLeft, 0.01) << "the time axes begin at one x";
      EXPECT_NEAR(timeRight, speedRight, 0.01) << "the time axes end at one x";
    } else if (what == "panels") {
      int count = 0;
      double left = 0, right = 0;
      words >> count >> left >> right;
      EXPECT_EQ(count, 2);
      EXPECT_NEAR(left, right, 0.01) << "the panels of a close-up's row at one height";
      panels.push_back(line);
    } else {
      ADD_FAILURE() << line;
    }
  }
  EXPECT_EQ(panels.size(), 2u) << "a close-up of each copy's place";
}

}  // namespace
