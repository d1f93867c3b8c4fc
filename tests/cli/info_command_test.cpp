// `orvane info`: sample and instrument names in the text, and the same
// facts as JSON that parses.

#include <gtest/gtest.h>

#include <string>

#include "cli_songs.h"
#include "it_writer.h"
#include "json_value.h"
#include "orvane_program.h"

namespace {

using testsupport::Orvane;
using testsupport::TempFolder;

// Both generated songs share their structure, so only the title and the loops flag differ.
// lengthSeconds is 3.84 for the looping song too: two 1.92 s sections make one pass, and further
// loops are not counted.
TEST(InfoCommand, JsonHoldsTheFacts) {
  TempFolder dir("info");
  testsupport::WriteFile(dir / "loop.it", clitest::LoopingIt());
  testsupport::WriteFile(dir / "end.it", clitest::EndingIt());
  struct Case {
    const char* song;
    bool loops;
  };
  for (const Case& c : {Case{"loop.it", true}, Case{"end.it", false}}) {
    SCOPED_TRACE(c.song);
    const testsupport::Run run = Orvane({"info", "--json", dir / c.song});
    ASSERT_EQ(run.status, exit_status::kSuccess) << run.err;
    const auto json = clitest::ParseJson(run.out);
    ASSERT_TRUE(json.has_value()) << run.out;
    const clitest::JsonValue& j = *json;
    // operator[] returns a null value for a missing key, so an absent field fails these checks as
    // empty text or a zero number instead of throwing.
    EXPECT_EQ(j["kind"].text, "IT");
    EXPECT_EQ(j["title"].text, c.loops ? "looping song" : "ending song");
    EXPECT_EQ(j["orders"].number, 2);
    EXPECT_EQ(j["patterns"].number, 2);
    ASSERT_EQ(j["samples"].items.size(), 1u);
    EXPECT_EQ(j["samples"].items[0]["name"].text, "sine wave");
    EXPECT_EQ(j["instruments"].type, clitest::JsonValue::Type::kArray);
    EXPECT_EQ(j["initialSpeed"].number, 6);
    EXPECT_EQ(j["initialTempo"].number, 125);
    EXPECT_DOUBLE_EQ(j["lengthSeconds"].number, 3.84);
    EXPECT_EQ(j["loops"].boolean, c.loops);
  }
}

// Names are the file's bytes: quotes, backslashes, control bytes and 8-bit
// characters must neither break the JSON nor reach the terminal raw.
TEST(InfoCommand, NamesFromTheFileAreEscaped) {
  namespace itw = fixtures::itw;
  itw::Module m;
  m.title = "say \"hi\"\\";
  m.samples.push_back(itw::Sample::Sine(16));
  // An ESC byte that would start a terminal colour sequence, followed by lone 0xE9 bytes, which
  // are not valid UTF-8 on their own.
  m.samples[0].name = "ESC\x1b[31m red \xe9t\xe9";
  itw::Instrument instrument;
  instrument.name = "by someone";
  m.instruments.push_back(instrument);
  const std::vector<uint8_t> bytes = itw::WriteIt(m);
  TempFolder dir("names");
  testsupport::WriteFile(dir / "names.it", std::string(bytes.begin(), bytes.end()));

  const testsupport::Run json = Orvane({"info", dir / "names.it", "--json"});
  ASSERT_EQ(json.status, exit_status::kSuccess) << json.err;
  const auto parsed = clitest::ParseJson(json.out);
  ASSERT_TRUE(parsed.has_value()) << json.out;
  EXPECT_EQ((*parsed)["title"].text, "say \"hi\"\\");
  // Each 0xE9 byte comes back as the two-byte UTF-8 sequence C3 A9, meaning the byte was read as
  // code point U+00E9. The ESC byte survives as a character once the JSON escape is decoded.
  EXPECT_EQ((*parsed)["samples"].items[0]["name"].text, "ESC\x1b[31m red \xc3\xa9t\xc3\xa9");
  EXPECT_EQ((*parsed)["instruments"].items[0]["name"].text, "by someone");

  const testsupport::Run text = Orvane({"info", dir / "names.it"});
  ASSERT_EQ(text.status, exit_status::kSuccess);
  // In the text listing the ESC byte is shown as a dot, and the next checks confirm that no raw
  // ESC reaches standard output anywhere.
  EXPECT_NE(text.out.find("    1  ESC.[31m red"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Instruments: 1\n    1  by someone"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
}

TEST(InfoCommand, UsageErrors) {
  // A missing file, --json without a file, and two files are all usage errors.
  for (const auto& args : {std::vector<std::string>{"info"}, {"info", "--json"}, {"info", "a", "b"}}) {
    EXPECT_EQ(Orvane(args).status, exit_status::kUsageError);
  }
}

}  // namespace
