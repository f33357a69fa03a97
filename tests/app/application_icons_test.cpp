// Icons of applications that are not installed: fetched once into the cache, kept while their
// digest matches, and never written outside the cache.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "app/ApplicationIcons.h"
#include "app_test_support.h"
#include "catalogue/TKorvelApplications.h"
#include "config/AppContext.h"
#include "engine/HashCalculator.h"
#include "transfer/DownloadTask.h"

namespace korvel::test {
namespace {

class ApplicationIconsTest : public ControllerTest {
 protected:
  static std::string IconCatalogue(const std::string& name, const std::string& installPath,
                                   const std::string& digest) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Applications><Application><AppName>" + name +
           "</AppName><Versions><Version value=\"1.0.0.0\"><ServerLocation>x/</ServerLocation>"
           "<Icon><File Name=\"beam.png\"><ServerPath>Icons/</ServerPath><InstallPath>" +
           installPath + "</InstallPath><MD5>" + digest + "</MD5><Size>4</Size></File></Icon>"
           "</Version></Versions></Application></Applications>\n";
  }

  // Serves the icon below folder of the test server and loads a catalogue of Beam Designer whose
  // icon it is, the application pointed at that folder as its server; creates the controller
  // (whose configuration names the cache).
  void LoadServedIcon(TKorvelApplications& applications, const std::string& folder, const std::string& installPath) {
    Serve(folder + "Icons/beam.png", kIcon);
    const std::string catalogue = (Root() / "apps.xml").string();
    WriteTextFile(catalogue, IconCatalogue("Beam Designer", installPath, GetBufferMD5(kIcon.data(), kIcon.size())));
    ASSERT_TRUE(applications.LoadApplicationsData(catalogue));
    applications.Items(0)->Credentials.ServerAddress = server.Url("/" + folder);
    Controller();
  }

  const std::string kIcon = "PNG!";
};

TEST_F(ApplicationIconsTest, FetchesMissingIconsOnceAndKeepsThemInsideTheCache) {
  const std::string& content = kIcon;
  const std::string catalogue = (Root() / "apps.xml").string();
  TKorvelApplications applications(true);
  LoadServedIcon(applications, "", "icons\\");

  DownloadApplicationIcons(applications);
  const auto expected = std::filesystem::path(GetKorvelCacheDir()) / "Beam Designer" / "icons" / "beam.png";
  EXPECT_EQ(ReadTextFile(expected), content);
  EXPECT_EQ(applications.Items(0)->IconFileForLatestVersion, expected.string());
  EXPECT_EQ(server.Hits("/Icons/beam.png"), 1);

  // The digest matches: no second download.
  DownloadApplicationIcons(applications);
  EXPECT_EQ(server.Hits("/Icons/beam.png"), 1);

  // A catalogue that points the icon outside the cache gets nothing written.
  WriteTextFile(catalogue, IconCatalogue("Truss", "../../../escape/", GetBufferMD5(content.data(), content.size())));
  ASSERT_TRUE(applications.LoadApplicationsData(catalogue));
  applications.Items(0)->Credentials.ServerAddress = server.Url("/");
  DownloadApplicationIcons(applications);
  EXPECT_EQ(server.Hits("/Icons/beam.png"), 1);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(GetKorvelCacheDir()) / ".." / ".." / "escape"));
}

// The server answers with other bytes than the catalogue lists: longer ones are cut off at the
// listed size, and nothing that fails the digest is kept or shown.
TEST_F(ApplicationIconsTest, AnIconWithOtherBytesThanListedIsNotKept) {
  for (const std::string& answer : {std::string("GIF!"), std::string(8 << 20, 'x')}) {
    SCOPED_TRACE(answer.size());
    TKorvelApplications applications(true);
    LoadServedIcon(applications, "", "icons/");
    Serve("Icons/beam.png", answer);
    DownloadApplicationIcons(applications);
    const std::string& path = applications.Items(0)->IconFileForLatestVersion;
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(GetApplicationIconSource(*applications.Items(0)).Source, TApplicationIconSource::None);
  }
}

TEST_F(ApplicationIconsTest, IconsComeFromTheApplicationsServerWithoutWaitingForTheWorkersLocks) {
  // The default server has no icons: only the application's own server (a channel) has.
  TKorvelApplications applications(true);
  LoadServedIcon(applications, "Channel/", "icons/");

  // A worker busy with a single-file download holds its lock the whole time.
  std::promise<void> held;
  std::promise<void> release;
  std::thread worker([&] {
    std::lock_guard<std::recursive_mutex> lock(OneFileLock());
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  DownloadApplicationIcons(applications);
  release.set_value();
  worker.join();
  EXPECT_EQ(ReadTextFile(applications.Items(0)->IconFileForLatestVersion), kIcon);
  EXPECT_EQ(server.Hits("/Channel/Icons/beam.png"), 1);
}

}  // namespace
}  // namespace korvel::test
