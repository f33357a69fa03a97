/*
 * Checks the reader of compiled gettext catalogues with two kinds of input: files produced through
 * msgfmt, and bytes assembled by MoBytes. The assembled bytes cover big-endian files and plural
 * entries, and they serve as a good base from which damaged variants are cut or patched. A failed
 * load has to leave the catalogue empty, even if it held entries before.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/MoCatalogue.h"
#include "common/catalogue_test_helpers.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

using test::HermeticTest;

// Builds catalogue bytes by hand, for the byte orders and damages msgfmt never writes.
std::string MoBytes(const std::vector<std::pair<std::string, std::string>>& entries,
                    bool bigEndian, std::uint32_t revision = 0) {
  std::string bytes;
  auto word = [&](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      // Big-endian shifts run 24, 16, 8, 0 and little-endian ones 0, 8, 16, 24, so the same loop
      // emits either byte order.
      const int shift = bigEndian ? 24 - 8 * i : 8 * i;
      bytes += static_cast<char>((value >> shift) & 0xff);
    }
  };
  const auto count = static_cast<std::uint32_t>(entries.size());
  // The header is seven words, 28 bytes, and each table takes 8 bytes per entry. With two entries
  // the originals start at 28, the translations at 44 and the strings at 60.
  const std::uint32_t originals = 28;
  const std::uint32_t translations = originals + 8 * count;
  std::uint32_t stringsAt = translations + 8 * count;
  word(0x950412de);
  // The upper 16 bits are the major revision, so 0x00020000 stands for major revision 2.
  word(revision);
  word(count);
  word(originals);
  word(translations);
  word(0);
  word(0);
  std::string strings;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sources, targets;
  for (const auto& [source, target] : entries) {
    // Lengths leave out the closing NUL, while offsets count from the start of the file. "News" as
    // first of two entries is stored as length 4, offset 60, and the next string begins at 65.
    sources.emplace_back(source.size(), stringsAt + strings.size());
    strings += source + '\0';
  }
  for (const auto& [source, target] : entries) {
    targets.emplace_back(target.size(), stringsAt + strings.size());
    strings += target + '\0';
  }
  // The tables can be written only now, since every offset depends on the lengths of the strings
  // before it.
  for (const auto& [length, offset] : sources) { word(length); word(offset); }
  for (const auto& [length, offset] : targets) { word(length); word(offset); }
  return bytes + strings;
}

class MoCatalogueTest : public HermeticTest {};

TEST_F(MoCatalogueTest, ReadsWhatMsgfmtWrites) {
  const auto folder = Root() / "prog";
  test::InstallCatalogue(folder, "de",
                         {{"News", "Neuigkeiten"},
                          {"Step 1/2: Downloading %s...", "Schritt 1/2: %s wird geladen..."},
                          {"Umlauts", "Grüße aus Köln"},
                          {"Untranslated", ""}});
  TMoCatalogue catalogue;
  ASSERT_TRUE(catalogue.LoadFromFile((folder / "locale/de/LC_MESSAGES/default.mo").string()));
  ASSERT_NE(catalogue.Find("News"), nullptr);
  EXPECT_EQ(*catalogue.Find("News"), "Neuigkeiten");
  EXPECT_EQ(*catalogue.Find("Step 1/2: Downloading %s..."), "Schritt 1/2: %s wird geladen...");
  EXPECT_EQ(*catalogue.Find("Umlauts"), "Grüße aus Köln");
  // msgfmt leaves empty translations out; the header entry is no translation either.
  EXPECT_EQ(catalogue.Find("Untranslated"), nullptr);
  EXPECT_EQ(catalogue.Find(""), nullptr);
  // Four entries went in; the one with an empty translation and the header are not counted.
  EXPECT_EQ(catalogue.Count(), 3u);
}

TEST(MoCatalogue, ReadsBothByteOrdersAndTheFirstPluralForm) {
  // The plural entry passes explicit lengths, 16 and 19, because a plain literal would end at the
  // embedded NUL and lose the second form. Lookup uses the singular source alone.
  const std::vector<std::pair<std::string, std::string>> entries{
      {"One file", "Eine Datei"},
      {std::string("%d file\0%d files", 16), std::string("%d Datei\0%d Dateien", 19)}};
  for (const bool bigEndian : {false, true}) {
    TMoCatalogue catalogue;
    ASSERT_TRUE(catalogue.LoadFromBytes(MoBytes(entries, bigEndian))) << bigEndian;
    ASSERT_NE(catalogue.Find("One file"), nullptr);
    EXPECT_EQ(*catalogue.Find("One file"), "Eine Datei");
    ASSERT_NE(catalogue.Find("%d file"), nullptr);
    EXPECT_EQ(*catalogue.Find("%d file"), "%d Datei");
  }
}

TEST_F(MoCatalogueTest, RejectsDamagedCataloguesWithoutKeepingAnything) {
  const std::string good = MoBytes({{"News", "Neuigkeiten"}, {"Validating...", "Prüfe..."}}, false);
  // Overwrites one word in little-endian order, matching good. Offset 8 is the entry count, 12 the
  // position of the originals table, 28 the first original's length and 32 its offset.
  auto patched = [&](std::size_t at, std::uint32_t value) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header only in part", good.substr(0, 12)},
      {"cut in the strings", good.substr(0, good.size() - 6)},
      {"wrong magic", patched(0, 0x12345678)},
      {"unknown major revision", MoBytes({{"News", "Neuigkeiten"}}, false, 0x00020000)},
      {"count beyond the file", patched(8, 0x10000000)},
      {"table offset beyond the file", patched(12, 0xfffffff0)},
      {"string offset beyond the file", patched(28 + 4, 0xffffff00)},
      {"string length beyond the file", patched(28, 0xfffffff0)},
  };
  for (const auto& c : cases) {
    TMoCatalogue catalogue;
    // Loading good data first gives the failing load something to discard; on a fresh catalogue
    // the emptiness checks would prove nothing.
    ASSERT_TRUE(catalogue.LoadFromBytes(good));
    EXPECT_FALSE(catalogue.LoadFromBytes(c.bytes)) << c.what;
    EXPECT_EQ(catalogue.Count(), 0u) << c.what;
    EXPECT_EQ(catalogue.Find("News"), nullptr) << c.what;
  }

  const auto damaged = Root() / "damaged.mo";
  // Half of the 101 bytes is 50, which ends inside the translations table at 44 to 59, so the
  // strings are missing altogether.
  test::WriteTextFile(damaged, good.substr(0, good.size() / 2));
  TMoCatalogue fromFile;
  EXPECT_FALSE(fromFile.LoadFromFile(damaged.string()));
  EXPECT_FALSE(fromFile.LoadFromFile((Root() / "missing.mo").string()));
  EXPECT_FALSE(fromFile.LoadFromFile(Root().string()));  // a folder
}

}  // namespace
}  // namespace korvel
