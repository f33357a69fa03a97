/*
 * Checks how command line arguments become keys, values and file names, and how values convert to
 * booleans, integers and floats with a default as fallback. The parser is a process-wide single
 * instance, so the tests swap its arguments through ParserOver and the fixture resets it
 * afterwards. Keys compare without regard to case, and a bare "--" ends the options.
 */
#include "common/ParametersParser.h"

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>
#include <string>

#include "support/TestEnvironment.h"

namespace korvel {
namespace {

class ParametersParserTest : public test::HermeticTest {
 protected:
  void TearDown() override { TParametersParser::ResetForTesting(); }
  // Replaces the shared instance's arguments, so a result should be read before the next call.
  // Arguments exclude the program name.
  static const TParametersParser& ParserOver(std::vector<std::string> args) {
    TParametersParser::ReplaceForTesting(std::move(args));
    return TParametersParser::GetParser();
  }
};

TEST_F(ParametersParserTest, DirectConstructionIsRefused) {
  try {
    // The constructor itself has to throw; reaching the next line means a second parser could
    // exist beside the shared one.
    TParametersParser parser;
    FAIL() << "constructed";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "The parametes parser is supposed to behave like a singleton");
  }
}

TEST_F(ParametersParserTest, RealCommandLineIsReadOnceAndShared) {
  TParametersParser::ResetForTesting();
  const TParametersParser& parser = TParametersParser::GetParser();
  EXPECT_EQ(&parser, &TParametersParser::GetParser());
  EXPECT_EQ(parser.ExeName(), std::filesystem::canonical("/proc/self/exe").string());
  // The test program is started with at least its gtest options or none at all; either way
  // no argument of ours is a key.
  EXPECT_FALSE(parser.HasKey("language"));
}

TEST_F(ParametersParserTest, KeysAndValues) {
  // Order matters in this list: the last four arguments follow the bare "--" and so are plain
  // values, whatever dashes they carry.
  const auto& parser = ParserOver({"--lang=de", "--LANG=fr", "--path=a=b", "--debug", "--=x",
                                   "--a=b=c", "--", "-single=1", "plain", "", "--KVL_BETA_USER"});
  // The count covers the raw arguments, including the bare "--", the empty one and the repeated
  // key.
  EXPECT_EQ(parser.SourceParametersCount(), 11);
  // For a repeated key the first value wins, so --LANG=fr does not replace "de".
  EXPECT_EQ(parser.GetParamValue("lang", "?"), "de");
  EXPECT_EQ(parser.GetParamValue("Lang", "?"), "de");
  // Only the first equals sign separates key and value; "--path=a=b" gives key "path" and value
  // "a=b".
  EXPECT_EQ(parser.GetParamValue("path", "?"), "a=b");
  EXPECT_EQ(parser.GetParamValue("a", "?"), "b=c");
  EXPECT_TRUE(parser.HasKey("debug"));
  // A key without a value exists for HasKey but still yields the default here.
  EXPECT_EQ(parser.GetParamValue("debug", "x"), "x");
  EXPECT_TRUE(parser.GetParamBoolValue("debug", true));
  EXPECT_FALSE(parser.GetParamBoolValue("debug", false));
  // With nothing before the equals sign there is no name to split off, so the whole remainder "=x"
  // is a key without a value.
  EXPECT_TRUE(parser.HasKey("=x"));
  EXPECT_EQ(parser.GetParamValue("=x", "none"), "none");
  // A bare "--" ends the options: it is no key, and what follows is a value even with dashes.
  EXPECT_FALSE(parser.HasKey(""));
  EXPECT_FALSE(parser.HasKey("KVL_BETA_USER"));
  EXPECT_FALSE(parser.HasKey("single"));
  EXPECT_FALSE(parser.HasKey("-single"));
  EXPECT_FALSE(parser.HasKey("plain"));
  EXPECT_FALSE(parser.HasKey("missing"));
  EXPECT_TRUE(parser.ExistingFileNames().empty());
}

TEST_F(ParametersParserTest, BooleanValues) {
  struct Case {
    const char* argument;
    bool whenDefaultFalse;
    bool whenDefaultTrue;
  };
  // Each argument is read with both defaults. Equal results mean the value was understood; false
  // then true means the default came through, as for "--flag=maybe" or a missing key.
  const Case cases[] = {
      {"--flag=1", true, true},     {"--flag=TRUE", true, true},    {"--flag= Yes ", true, true},
      {"--flag=on", true, true},    {"--flag=y", true, true},       {"--flag=T", true, true},
      {"--flag=0", false, false},   {"--flag=False", false, false}, {"--flag=no", false, false},
      {"--flag=OFF", false, false}, {"--flag=n", false, false},     {"--flag=f", false, false},
      {"--flag=", false, true},     {"--flag", false, true},        {"--flag=maybe", false, true},
      {"--other=1", false, true},
  };
  for (const Case& c : cases) {
    const auto& parser = ParserOver({c.argument});
    EXPECT_EQ(parser.GetParamBoolValue("flag", false), c.whenDefaultFalse) << c.argument;
    EXPECT_EQ(parser.GetParamBoolValue("FLAG", true), c.whenDefaultTrue) << c.argument;
  }
}

TEST_F(ParametersParserTest, NumbersConvertAsAWholeOrGiveTheDefault) {
  struct IntCase {
    const char* value;
    int expected;
  };
  // 2147483647 is the largest int and passes, one more falls back to the default. Unlike boolean
  // values, integers are not trimmed, so " 3" is refused.
  const IntCase ints[] = {{"12", 12},         {"-7", -7},    {"+5", 5}, {"2147483647", 2147483647},
                          {"2147483648", -1}, {"12abc", -1}, {"", -1},  {" 3", -1},
                          {"+-3", -1},        {"0x10", -1}};
  for (const IntCase& c : ints) {
    EXPECT_EQ(ParserOver({std::string("--count=") + c.value}).GetParamIntValue("count", -1),
              c.expected)
        << c.value;
  }
  EXPECT_EQ(ParserOver({}).GetParamIntValue("count", 9), 9);

  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied before the locale changes, as the pointer may not outlive the next
  // setlocale call. If the switch fails, the assertion leaves early with the old locale still in
  // force.
  const std::string saved = previous ? previous : "C";
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "German locale not installed";
  EXPECT_EQ(ParserOver({"--scale=1.5"}).GetParamFloatValue("scale", 0), 1.5);
  EXPECT_EQ(ParserOver({"--scale=1,5"}).GetParamFloatValue("scale", 7), 7);
  EXPECT_EQ(ParserOver({"--scale"}).GetParamFloatValue("scale", 7), 7);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(ParametersParserTest, ExistingFilesAndLookupByExtension) {
  const std::string config = (Root() / "Config.XML").string();
  const std::string noExtension = (Root() / "README").string();
  const std::string folder = (Root() / "folder.xml").string();
  test::WriteTextFile(config, "<x/>");
  test::WriteTextFile(noExtension, "r");
  std::filesystem::create_directory(folder);

  // The folder and the missing file come first and both end in .xml, so the lookup finds
  // Config.XML only by skipping them.
  const auto& parser = ParserOver({folder, "missing.xml", config, noExtension});
  EXPECT_EQ(parser.ExistingFileNames(), (std::vector<std::string>{config, noExtension}));
  EXPECT_FALSE(parser.HasKey(config));
  // The leading dot is optional and case is ignored on both sides.
  for (const char* extension : {"xml", ".xml", ".XML"}) {
    EXPECT_EQ(parser.GetFileNameByExt(extension), config) << extension;
  }
  // An empty extension finds a file that has none, and an extension without a match gives an empty
  // string.
  EXPECT_EQ(parser.GetFileNameByExt(""), noExtension);
  EXPECT_EQ(parser.GetFileNameByExt("txt"), "");
}

}  // namespace
}  // namespace korvel
