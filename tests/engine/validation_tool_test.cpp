/*
 * Checks how files on disk are sorted into match, wrong and missing by their MD5 digest, and how a
 * validity list is vetted before it is used. The digest tests write small files below a root
 * folder, describe them with validity entries and compare the outcome at each index, for single
 * entries as well as for ranges. The list tests write XML to disk and load it through
 * LoadCheckedValidityList, which must tell a loaded list from an unsafe and an unreadable one. An
 * unsafe list has to come back empty, even when some of its entries are fine.
 */
#include "engine/ValidationTool.h"

#include <gtest/gtest.h>

#include "catalogue/TFileCheck.h"
#include "catalogue/TValidityCheck.h"
#include "catalogue/TValidityData.h"
#include "engine/HashCalculator.h"
#include "engine_test_support.h"

namespace korvel {
namespace {

class ValidationToolTest : public test::HermeticTest {
 protected:
  // The trailing slash is part of the result because the tests and the tested functions append
  // relative paths to it by plain concatenation.
  std::string Folder(const char* name) { return (Root() / name).string() + "/"; }
};

// The MD5 digest of the three bytes "abc", in the upper case in which FoundMD5 reports digests.
constexpr const char* kAbcDigest = "900150983CD24FB0D6963F7D28E17F72";

TEST_F(ValidationToolTest, CheckInstalledFileSortsByDigest) {
  const std::string root = Folder("app");
  test::WriteTextFile(root + "sub/abc.txt", "abc");
  struct TCase {
    const char* name;
    const char* fileName;
    std::string listed;
    TFileCompare outcome;
    const char* found;
    const char* expected;
  };
  // The listed digest may differ from the computed one in letter case and in surrounding blanks
  // and still match. ExpectedMD5 loses the blanks but keeps its case, so the lower-case row
  // expects lower case there while FoundMD5 is upper case. A missing file has an empty FoundMD5.
  const TCase cases[] = {
      {"upper case", "abc.txt", kAbcDigest, fcMatch, kAbcDigest, kAbcDigest},
      {"lower case", "abc.txt", "900150983cd24fb0d6963f7d28e17f72", fcMatch, kAbcDigest,
       "900150983cd24fb0d6963f7d28e17f72"},
      {"blank padded", "abc.txt", "  900150983CD24FB0D6963F7D28E17F72 ", fcMatch, kAbcDigest,
       kAbcDigest},
      {"different", "abc.txt", "00000000000000000000000000000000", fcWrong, kAbcDigest,
       "00000000000000000000000000000000"},
      {"deleted", "gone.txt", kAbcDigest, fcMissing, "", kAbcDigest},
  };
  // All cases in one run, as a validation hands them over: they are hashed side by side.
  TValidityEntries entries;
  // Entries are added in the order of the cases, so one index serves cases, entries, checks and
  // outcomes alike.
  for (const auto& c : cases) {
    auto entry = std::make_shared<TValidityData>();
    entry->InstallPath = "sub/";
    entry->FileName = c.fileName;
    entry->MD5 = c.listed;
    entries.push_back(entry);
  }
  // Both result vectors must have a slot for each entry beforehand, since results are stored by
  // index and not appended.
  std::vector<std::unique_ptr<TFileCheck>> checks(entries.size());
  std::vector<TFileCompare> outcomes(entries.size(), fcMissing);
  CheckInstalledFiles(entries, 0, entries.size(), root, checks, outcomes);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TCase& c = cases[i];
    // An assertion rather than an expectation, because the lines below dereference the pointer.
    ASSERT_TRUE(checks[i]) << c.name;
    EXPECT_EQ(outcomes[i], c.outcome) << c.name;
    EXPECT_EQ(checks[i]->FileName, c.fileName) << c.name;
    EXPECT_EQ(checks[i]->LocalFilePath, root + "sub/" + c.fileName) << c.name;
    EXPECT_EQ(checks[i]->ExpectedMD5, c.expected) << c.name;
    EXPECT_EQ(checks[i]->FoundMD5, c.found) << c.name;
  }
}

TEST_F(ValidationToolTest, CompareFileMD5LooksAtInstalledOrPackageForm) {
  const std::string folder = Folder("cache");
  TValidityData entry;
  entry.InstallPath = "bin/";
  entry.FileName = "tool";
  entry.MD5 = kAbcDigest;
  // Nothing has been written yet, so even the package form is missing.
  EXPECT_EQ(CompareFileMD5(entry, folder, true), fcMissing);
  // In package form the file is named after its listed digest plus ".PUT", not after FileName. The
  // installed form, bin/tool, is therefore still missing two lines further down.
  test::WriteTextFile(folder + "bin/" + kAbcDigest + ".PUT", "abc");
  EXPECT_EQ(CompareFileMD5(entry, folder, true), fcMatch);
  EXPECT_EQ(CompareFileMD5(entry, folder, false), fcMissing);
  // One changed letter gives another digest. The package file stays in place, so fcWrong can only
  // come from the installed file.
  test::WriteTextFile(folder + "bin/tool", "abd");
  EXPECT_EQ(CompareFileMD5(entry, folder, false), fcWrong);

  // The same answers for a run of entries hashed side by side.
  auto gone = std::make_shared<TValidityData>(entry);
  // The copy is changed in both name and digest. The package form is looked up by digest and the
  // installed form by name, so both changes are needed for it to be missing in either form.
  gone->FileName = "gone";
  gone->MD5 = "00000000000000000000000000000000";
  const TValidityEntries entries{std::make_shared<TValidityData>(entry), gone,
                                 std::make_shared<TValidityData>(entry), gone,
                                 std::make_shared<TValidityData>(entry)};
  // The start values reveal which slots are written. No package result is expected to be fcWrong,
  // so a skipped slot would show.
  std::vector<TFileCompare> packages(entries.size(), fcWrong);
  std::vector<TFileCompare> installed(entries.size(), fcMatch);
  CompareFilesMD5(entries, 0, entries.size(), folder, true, packages);
  // The range starts at 1, so slot 0 must keep its initial fcMatch although bin/tool would compare
  // as fcWrong. Results are stored at the entry's own index, not counted from the start of the
  // range.
  CompareFilesMD5(entries, 1, entries.size(), folder, false, installed);
  EXPECT_EQ(packages, (std::vector<TFileCompare>{fcMatch, fcMissing, fcMatch, fcMissing, fcMatch}));
  EXPECT_EQ(installed,
            (std::vector<TFileCompare>{fcMatch, fcMissing, fcWrong, fcMissing, fcWrong}));
}

TEST_F(ValidationToolTest, HostileListsAreRefusedWhole) {
  struct TCase {
    const char* name;
    test::TListedFile file;
  };
  // Each case is listed after a harmless fine.txt. The last two are harmless alone and clash only
  // with that first entry: ".//./" names the same folder as an empty path, so both entries would
  // write one file.
  const TCase cases[] = {
      {"parent folder", {"../", "evil.txt", "x"}},
      {"parent folder written with backslashes", {"sub\\..\\..\\", "evil.txt", "x"}},
      {"absolute folder", {"/etc/", "evil.txt", "x"}},
      {"drive", {"C:\\Windows\\", "evil.txt", "x"}},
      {"31-digit digest", {"", "short.txt", "x", "900150983CD24FB0D6963F7D28E17F7"}},
      {"slash in file name", {"", "sub/evil.txt", "x"}},
      {"server path climbing out", {"", "evil.txt", "x", "", "../../"}},
      {"the same file twice", {"", "fine.txt", "other"}},
      {"the same file through empty and dot folders", {".//./", "fine.txt", "other"}},
  };
  for (const auto& c : cases) {
    const auto path = Root() / "list.xml";
    test::WriteTextFile(path, test::ValidityListXml({{"", "fine.txt", "ok"}, c.file}));
    TValidityCheck list;
    EXPECT_EQ(LoadCheckedValidityList(path.string(), list), TListLoad::Unsafe) << c.name;
    // The good first entry must be gone too; a caller never gets the acceptable part of a refused
    // list.
    EXPECT_EQ(list.Count(), 0) << c.name;
  }
}

TEST_F(ValidationToolTest, SafeListsAreLoadedWithPortableSeparators) {
  const auto path = Root() / "list.xml";
  test::WriteTextFile(
      path, test::ValidityListXml({{"Sub\\Deeper\\", "a.dll", "a",
                                    " 900150983cd24fb0d6963f7d28e17f72 ", "App\\1.0\\"}}));
  TValidityCheck list;
  ASSERT_EQ(LoadCheckedValidityList(path.string(), list), TListLoad::Loaded);
  ASSERT_EQ(list.Count(), 1);
  // Backslashes become slashes in both paths, while the letter case of the folders is kept. The
  // digest is trimmed but not changed to upper case.
  EXPECT_EQ(list.Items(0)->InstallPath, "Sub/Deeper/");
  EXPECT_EQ(list.Items(0)->ServerPath, "App/1.0/");
  EXPECT_EQ(list.Items(0)->MD5, "900150983cd24fb0d6963f7d28e17f72");

  // Both elements are left open, so the text is not well-formed XML. That is reported as
  // Unreadable, apart from the Unsafe of a readable list with forbidden content.
  test::WriteTextFile(Root() / "broken.xml", "<ValidityCheck><ValidityData>");
  TValidityCheck broken;
  EXPECT_EQ(LoadCheckedValidityList((Root() / "broken.xml").string(), broken),
            TListLoad::Unreadable);
}

}  // namespace
}  // namespace korvel
