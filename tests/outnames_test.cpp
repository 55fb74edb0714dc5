// A run's table of output names, on the host that runs the test (Linux here, Windows under wine
// in the cross-built unit tests): mztape's rule and Velkor's, and a table that fills up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostio/names.h"
#include "hostio/outnames.h"

namespace {

struct Table {
  OutputNames names;
  OutputNameSlot slots[64];
  char text[2048];
  Table() { StartOutputNames(&names, slots, 64, text, sizeof text); }
  std::string Choose(RepeatedNameRule rule, const std::string& base, const std::string& suffix) {
    char name[64];
    if (!ChooseOutputName(&names, rule, base.c_str(), suffix.c_str(), nullptr, 0, name, sizeof name)) {
      return "(none)";
    }
    return name;
  }
};

// What a name is where the host changes names, and where it does not.
std::string OnHost(const std::string& linux, const std::string& windows) {
  return kHostChangesNames ? windows : linux;
}

TEST(OutputNames, EveryRepeatIsNumbered) {
  Table t;
  const std::vector<std::pair<std::string, std::string>> made = {
      {"tape", "tape.mzf"},        {"tape", "tape-2.mzf"},    {"tape", "tape-3.mzf"},
      {"tape-2", "tape-2-2.mzf"},  {"tape", "tape-4.mzf"},    {"other", "other.mzf"},
      {"a:b", OnHost("a:b.mzf", "a_b.mzf")},                  {"a|b", OnHost("a|b.mzf", "a_b-2.mzf")},
      {"con", OnHost("con.mzf", "con_.mzf")},
  };
  for (const auto& [base, name] : made) EXPECT_EQ(t.Choose(kNumberEveryRepeat, base, ".mzf"), name) << base;
  // A suffix of its own is a name of its own.
  EXPECT_EQ(t.Choose(kNumberEveryRepeat, "tape", ".damaged.mzf"), "tape.damaged.mzf");
  EXPECT_EQ(t.Choose(kNumberEveryRepeat, "tape", ".html"), "tape.html");
}

TEST(OutputNames, OnlyNamesTheHostMergedAreNumberedUnderVelkorsRule) {
  Table t;
  const std::vector<std::pair<std::string, std::string>> made = {
      {"a:b", OnHost("a:b", "a_b")},   {"a|b", OnHost("a|b", "a_b-2")}, {"a:b", OnHost("a:b", "a_b")},
      {"a_b", OnHost("a_b", "a_b-3")}, {"a|b", OnHost("a|b", "a_b-2")}, {"same", "same"},
      {"same", "same"},                {"aux", OnHost("aux", "aux_")},
  };
  for (const auto& [base, name] : made) {
    std::string got = t.Choose(kNumberMergedNames, base, ".mzf");
    EXPECT_EQ(got, name + ".mzf") << base;
  }
}

TEST(OutputNames, AFullTableOrANameTooLongGivesNothingOut) {
  OutputNames names;
  OutputNameSlot slots[4];
  char text[64];
  StartOutputNames(&names, slots, 4, text, sizeof text);
  char name[16];
  // Three quarters of the slots at most.
  for (const char* base : {"a", "b", "c"}) {
    EXPECT_TRUE(ChooseOutputName(&names, kNumberEveryRepeat, base, ".mzf", nullptr, 0, name, sizeof name));
  }
  EXPECT_FALSE(ChooseOutputName(&names, kNumberEveryRepeat, "d", ".mzf", nullptr, 0, name, sizeof name));
  EXPECT_FALSE(ChooseOutputName(&names, kNumberEveryRepeat, "a", ".mzf", nullptr, 0, name, sizeof name));
  // The text runs out before the slots do.
  OutputNameSlot many[64];
  char wide[32];
  StartOutputNames(&names, many, 64, text, sizeof text);
  int given = 0;
  while (ChooseOutputName(&names, kNumberEveryRepeat, "0123456789", ".mzf", nullptr, 0, wide, sizeof wide)) {
    ++given;
  }
  EXPECT_EQ(given, 3) << "64 bytes of text hold the names of 15, 17 and 17 bytes";
  // The host may add a character: a name fits with room for one more.
  StartOutputNames(&names, many, 64, text, sizeof text);
  EXPECT_TRUE(ChooseOutputName(&names, kNumberEveryRepeat, "1234567890", ".mzf", nullptr, 0, name, sizeof name));
  EXPECT_FALSE(ChooseOutputName(&names, kNumberEveryRepeat, "12345678901", ".mzf", nullptr, 0, name, sizeof name));
}

}  // namespace
