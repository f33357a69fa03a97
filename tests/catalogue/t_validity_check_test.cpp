/*
 * Reads validity lists from XML into a TValidityCheck and compares the application data and file
 * entries with the text written. Loads on one object add to its entries, unlike a catalogue load,
 * which replaces them. A file that fails to parse must change neither the object nor the disk, so
 * the failure test reuses one list and looks at both after each attempt.
 */
#include "catalogue/TValidityCheck.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvel {
namespace {

class TValidityCheckTest : public test::HermeticTest {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const auto path = Root() / name;
    test::WriteTextFile(path, text);
    return path.string();
  }
};

// The entries differ on purpose: an empty InstallPath, mixed-case MD5 digits, a bare ampersand
// inside CDATA, and a last entry with neither Name nor Size. The backslash in the install path is
// literal because this is a raw string.
const char* const kList = R"(<?xml version="1.0" encoding="UTF-8"?>
<ValidityCheck>
  <Application><AppName>Designer</AppName><Version>2.5.0.1</Version></Application>
  <ValidityData>
    <File Name="Designer.exe">
      <ServerPath>Designer/2.5/</ServerPath><InstallPath></InstallPath>
      <MD5>0123456789abcdef0123456789ABCDEF</MD5><Size>1024</Size>
    </File>
    <!-- any element name is an entry -->
    <Entry Name="help.chm"><ServerPath><![CDATA[Designer/2.5/help & docs/]]></ServerPath>
      <InstallPath>help\</InstallPath><MD5>ffffffffffffffffffffffffffffffff</MD5></Entry>
    <Entry><ServerPath>x/</ServerPath></Entry>
  </ValidityData>
</ValidityCheck>
)";

TEST_F(TValidityCheckTest, ReadsApplicationAndEntriesInFileOrder) {
  TValidityCheck list;
  ASSERT_TRUE(list.LoadAppValidityData(Write("ValidityCheck.xml", kList)));
  EXPECT_EQ(list.AppValid.AppName, "Designer");
  EXPECT_EQ(list.AppValid.Version, "2.5.0.1");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(0)->FileName, "Designer.exe");
  EXPECT_EQ(list.Items(0)->ServerPath, "Designer/2.5/");
  EXPECT_EQ(list.Items(0)->InstallPath, "");
  EXPECT_EQ(list.Items(0)->MD5, "0123456789abcdef0123456789ABCDEF");
  EXPECT_EQ(list.Items(0)->Size, "1024");
  EXPECT_EQ(list.Items(1)->ServerPath, "Designer/2.5/help & docs/");
  EXPECT_EQ(list.Items(1)->InstallPath, "help\\");
  EXPECT_EQ(list.Items(1)->Size, "") << "a missing Size leaves the field empty";
  EXPECT_EQ(list.Items(2)->FileName, "") << "a missing Name leaves the field empty";
  EXPECT_THROW(list.Items(3), std::out_of_range);
}

TEST_F(TValidityCheckTest, OnlyRootLoadsEmpty) {
  TValidityCheck list;
  // A lone root element is a valid list with no entries, so the load succeeds.
  EXPECT_TRUE(list.LoadAppValidityData(Write("only-root.xml", "<ValidityCheck/>")));
  EXPECT_EQ(list.AppValid.AppName, "");
  EXPECT_EQ(list.AppValid.Version, "");
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(TValidityCheckTest, TwoLoadsAccumulate) {
  TValidityCheck list;
  ASSERT_TRUE(list.LoadAppValidityData(Write("a.xml", kList)));
  ASSERT_TRUE(list.LoadAppValidityData(Write(
      "b.xml", "<r><ValidityData><F Name='extra.dll'><MD5>x</MD5></F></ValidityData></r>")));
  // Three entries from the first file and one from the second make four, with the new one last.
  // The second file's root is named r, so the root name is not checked.
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Items(3)->FileName, "extra.dll");
  EXPECT_EQ(list.AppValid.AppName, "Designer") << "a file without Application keeps AppValid";
}

TEST_F(TValidityCheckTest, MalformedOrMissingFileFailsWithoutChangesAndStaysOnDisk) {
  const std::string full = kList;
  // The cut comes after a complete Application and a complete File entry. A reader that stored
  // values while parsing would leave both behind, so the zero count and empty name show that
  // nothing is kept from a broken file.
  const std::string truncated = Write("truncated.xml", full.substr(0, full.find("<Entry Name")));
  std::string deep;
  for (int i = 0; i < 300000; ++i) deep += "<ValidityData>";
  const std::string nested = Write("nested.xml", "<r>" + deep);
  // The explicit length of six keeps the zero bytes in the text.
  const std::string binary = Write("binary.xml", std::string("\xFF\xFE\x00<\x00r", 6));

  TValidityCheck list;
  for (const std::string& path : {truncated, nested, binary}) {
    EXPECT_FALSE(list.LoadAppValidityData(path)) << path;
    EXPECT_EQ(list.Count(), 0) << path;
    EXPECT_EQ(list.AppValid.AppName, "") << path;
    EXPECT_TRUE(std::filesystem::exists(path)) << "the list is left in place: " << path;
  }
  EXPECT_FALSE(list.LoadAppValidityData((Root() / "missing.xml").string()));
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace korvel
