/*
 * Loads application catalogues from XML files and checks the resulting list, from field values and
 * sort order to version lookup and the sign that new versions have arrived. Each load replaces the
 * previous entries, and the new-items answer compares version totals between loads, so the order
 * of loads within a test matters. Files are written or copied below the temporary root because a
 * catalogue that cannot be read is deleted. The last test covers the split between a list that
 * owns its applications and one that only refers to them.
 */
#include "catalogue/TKorvelApplications.h"

#include "catalogue/VersionNumbers.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvel {
namespace {

namespace fs = std::filesystem;

class TKorvelApplicationsTest : public test::HermeticTest {
 protected:
  // A private copy: an unreadable catalogue is deleted by the loader.
  std::string CopyFixture(const std::string& name = "KorvelApps.xml") {
    // The name changes only the target, as the source is the same fixture each time. The copy does
    // not overwrite, so a second copy in one test needs another name while the first still exists.
    const fs::path target = Root() / name;
    fs::copy_file(test::TestDataPath("catalogue/KorvelApps.xml"), target);
    return target.string();
  }
  std::string Write(const std::string& text, const std::string& name = "KorvelApps.xml") {
    const fs::path target = Root() / name;
    test::WriteTextFile(target, text);
    return target.string();
  }
};

// Reduces versions to their texts so that a whole ordering can be compared in one expectation.
std::vector<std::string> Values(const std::vector<TVersion*>& versions) {
  std::vector<std::string> values;
  for (const TVersion* version : versions) values.push_back(version->Value);
  return values;
}

TEST_F(TKorvelApplicationsTest, ReadsEveryFieldOfTheCatalogue) {
  TKorvelApplications apps(true);
  ASSERT_TRUE(apps.LoadApplicationsData(CopyFixture()));
  ASSERT_EQ(apps.ApplicationCount(), 3);
  // Sorted by name ignoring case.
  EXPECT_EQ(apps.Items(0)->Name, "analyser");
  EXPECT_EQ(apps.Items(1)->Name, "Designer");
  EXPECT_EQ(apps.Items(2)->Name, "Korvel Viewer");
  // Designer contributes four versions and Korvel Viewer none, which leaves one for analyser.
  EXPECT_EQ(apps.TotalVersionsCount(), 5);

  const TKorvelApplication& designer = *apps.Items(1);
  EXPECT_EQ(designer.Description, "Design <b>tools</b> & more");
  EXPECT_EQ(designer.RegistrySetup, "SOFTWARE\\Korvel\\Designer\\");
  EXPECT_EQ(designer.ProcessList, (std::vector<std::string>{"Designer.exe", "DesignerHelper.exe"}));
  ASSERT_EQ(designer.VersionCount(), 4);

  // Items is not in version order: 2.0 is followed by 10.0, 9.1 and an entry without a value.
  // SortedVersionList gives the numeric order.
  const TVersion& v2 = *designer.Items(0);
  EXPECT_EQ(v2.Value, "2.0");
  EXPECT_EQ(v2.Name, "2.0") << "the name defaults to the value";
  EXPECT_EQ(v2.Release, "2023-01-10");
  EXPECT_EQ(v2.ServerLocation, "Designer/2.0/");
  EXPECT_EQ(v2.Changes, "Designer/2.0/Changes.pdf");
  EXPECT_FALSE(v2.Available);

  const TVersion& v10 = *designer.Items(1);
  EXPECT_EQ(v10.Name, "Designer 10");
  EXPECT_EQ(v10.InstallVersionFrom, "9.1");
  EXPECT_TRUE(v10.Available);
  EXPECT_EQ(v10.IconData.FileName, "designer.ico");
  EXPECT_EQ(v10.IconData.ServerPath, "Designer/10.0/");
  EXPECT_EQ(v10.IconData.InstallPath, "icons\\");
  EXPECT_EQ(v10.IconData.MD5, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(v10.IconData.Size, "4286");
  EXPECT_EQ(v10.SetupData.FileName, "") << "a Setup without a child element leaves the entry empty";

  const TVersion& v91 = *designer.Items(2);
  EXPECT_TRUE(v91.Available) << "an absent Availability means available";
  EXPECT_EQ(v91.SetupData.FileName, "setup.exe");
  EXPECT_EQ(v91.SetupData.MD5, "");
  EXPECT_EQ(v91.IconData.FileName, "");

  const TVersion& unnamed = *designer.Items(3);
  EXPECT_EQ(unnamed.Value, "");
  EXPECT_EQ(unnamed.Name, "");
  EXPECT_EQ(unnamed.ServerLocation, "Designer/nightly/");
}

TEST_F(TKorvelApplicationsTest, VersionsSortNumericallyAndApplicationsWithoutVersionsStayListed) {
  TKorvelApplications apps(true);
  ASSERT_TRUE(apps.LoadApplicationsData(CopyFixture()));
  const TKorvelApplication* designer = apps.GetApplicationByName("designer");
  ASSERT_NE(designer, nullptr);
  // As text, 10.0 would come before 2.0 and 9.1. The version without a value sorts first.
  EXPECT_EQ(Values(designer->SortedVersionList()), (std::vector<std::string>{"", "2.0", "9.1", "10.0"}));
  EXPECT_EQ(designer->LatestVersionFromXml(), "10.0");
  EXPECT_EQ(designer->GetVersionByValue("10.0.0.0"), designer->Items(1));
  EXPECT_EQ(designer->GetVersionByValue("11.0"), nullptr);

  // Name lookup ignores case and surrounding blanks but needs the whole name, which is why plain
  // Korvel finds nothing below.
  const TKorvelApplication* viewer = apps.GetApplicationByName("  KORVEL viewer ");
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->VersionCount(), 0);
  EXPECT_EQ(viewer->LatestVersionFromXml(), "0.0.0.0");
  EXPECT_EQ(viewer->Description, "Korvel Viewer");
  EXPECT_EQ(viewer->ProcessList, (std::vector<std::string>{"Korvel Viewer.exe", "kview.exe"}));
  EXPECT_EQ(apps.GetApplicationByName("Korvel"), nullptr);
}

TEST_F(TKorvelApplicationsTest, NewItemsOnlyWhenTheTotalOfVersionsGrows) {
  const std::string path = CopyFixture();
  TKorvelApplications apps(true);
  ASSERT_TRUE(apps.LoadApplicationsData(path));
  // The first load raises the total from zero to five, which counts as new.
  EXPECT_TRUE(apps.NewItemsAvailable());
  ASSERT_TRUE(apps.LoadApplicationsData(path));
  EXPECT_FALSE(apps.NewItemsAvailable()) << "the same catalogue again brings nothing new";
  EXPECT_EQ(apps.ApplicationCount(), 3) << "a reload replaces, it does not append";

  // One version replaced by another: same total, nothing new.
  const std::string swapped =
      "<r><A><AppName>Designer</AppName><Versions><V value='1'/><V value='2'/><V value='3'/>"
      "<V value='4'/><V value='6'/></Versions></A></r>";
  // This catalogue has one application instead of three, but its five versions equal the earlier
  // total, so the changed content goes unreported. The next file has six and is reported.
  ASSERT_TRUE(apps.LoadApplicationsData(Write(swapped, "swapped.xml")));
  EXPECT_FALSE(apps.NewItemsAvailable());
  const std::string more =
      "<r><A><AppName>Designer</AppName><Versions><V value='1'/><V value='2'/><V value='3'/>"
      "<V value='4'/><V value='6'/><V value='7'/></Versions></A></r>";
  ASSERT_TRUE(apps.LoadApplicationsData(Write(more, "more.xml")));
  EXPECT_TRUE(apps.NewItemsAvailable());

  TKorvelApplications empty(true);
  ASSERT_TRUE(empty.LoadApplicationsData(Write("<r><A><AppName>X</AppName></A></r>", "none.xml")));
  EXPECT_FALSE(empty.NewItemsAvailable()) << "a catalogue without versions brings nothing new";
}

TEST_F(TKorvelApplicationsTest, UnreadableCatalogueIsDeletedAndKeepsApplicationsReadBeforeTheFault) {
  const std::string text =
      "<r>"
      "<A><AppName>Zeta</AppName><Versions><V value='1.0'/></Versions></A>"
      "<A><AppName>Alpha</AppName></A>"
      "<A><AppName>Broken</AppName><Versions><V value='1.0'><Availability></Availability></V>"
      "</Versions></A>"
      "<A><AppName>After</AppName></A>"
      "</r>";
  // The empty Availability element in Broken is the fault. Reading stops there, so After is not
  // reached, while Zeta and Alpha are already complete.
  const std::string path = Write(text);
  TKorvelApplications apps(true);
  // This unnamed entry must be gone afterwards, which shows that even a failed load empties the
  // list first.
  apps.AddItem(std::make_unique<TKorvelApplication>());
  EXPECT_FALSE(apps.LoadApplicationsData(path));
  EXPECT_FALSE(fs::exists(path));
  ASSERT_EQ(apps.ApplicationCount(), 2) << "the old list is emptied, the faulty application dropped";
  EXPECT_EQ(apps.Items(0)->Name, "Alpha") << "sorted after an error too";
  EXPECT_EQ(apps.Items(1)->Name, "Zeta");
  EXPECT_FALSE(apps.NewItemsAvailable());
}

TEST_F(TKorvelApplicationsTest, MalformedCatalogueIsDeletedAndMissingOneLeavesTheList) {
  const std::string full = test::ReadTextFile(test::TestDataPath("catalogue/KorvelApps.xml"));
  std::string deep = "<r><A><AppName>X</AppName>";
  // Nesting this deep must be refused as an ordinary failure, without exhausting the stack of a
  // recursive reader.
  for (int i = 0; i < 300000; ++i) deep += "<Versions>";
  const std::string bad[] = {full.substr(0, full.size() / 2), deep, std::string("\x00\x01\x02", 3), ""};

  TKorvelApplications apps(true);
  // Starting from a filled list lets the first bad file show that its failure empties the list. A
  // missing file, tested below, leaves it alone.
  ASSERT_TRUE(apps.LoadApplicationsData(CopyFixture()));
  for (const std::string& text : bad) {
    const std::string path = Write(text, "bad.xml");
    EXPECT_FALSE(apps.LoadApplicationsData(path));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(apps.ApplicationCount(), 0);
  }

  ASSERT_TRUE(apps.LoadApplicationsData(CopyFixture("again.xml")));
  EXPECT_FALSE(apps.LoadApplicationsData((Root() / "missing.xml").string()));
  EXPECT_EQ(apps.ApplicationCount(), 3) << "a missing file leaves the list as it was";
  EXPECT_FALSE(apps.NewItemsAvailable());
}

TEST(TKorvelApplications, ReferringListNeverFreesOrLoads) {
  // The constructor argument decides ownership: true makes a list that owns its applications,
  // false one that holds plain pointers. The owner must outlive the use of those pointers.
  TKorvelApplications owner(true);
  TKorvelApplications view(false);
  auto app = std::make_unique<TKorvelApplication>();
  app->Name = "b";
  TKorvelApplication* raw = app.get();
  owner.AddItem(std::move(app));
  auto other = std::make_unique<TKorvelApplication>();
  other->Name = "A";
  TKorvelApplication* rawOther = other.get();
  owner.AddItem(std::move(other));

  view.AddItem(raw);
  view.AddItem(rawOther);
  view.SortApplications();
  EXPECT_EQ(view.Items(0), rawOther);
  // Clearing the referring list drops its pointers only, so the owner's entry can still be read
  // below.
  view.ClearItems();
  EXPECT_EQ(view.ApplicationCount(), 0);
  EXPECT_EQ(owner.Items(0)->Name, "b") << "entries of the owning list survive";

  // Each kind of list refuses the other's form of AddItem: a unique_ptr would hand ownership to a
  // list that frees nothing, and a raw pointer would give the owner something it was not handed.
  EXPECT_THROW(view.AddItem(std::make_unique<TKorvelApplication>()), std::runtime_error);
  EXPECT_THROW(owner.AddItem(raw), std::runtime_error);
  // Loading into a referring list throws, whereas an owning list just returns false for a missing
  // file.
  EXPECT_THROW(view.LoadApplicationsData("/nonexistent"), std::runtime_error);
  EXPECT_THROW(owner.Items(2), std::out_of_range);
}

}  // namespace
}  // namespace korvel
