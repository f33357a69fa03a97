// An installation on another file system than the client's roll-back folder: the files an
// update replaces cannot be linked there and are saved by copying, so a failed update can still
// be undone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/TFileApplier.h"
#include "engine/ValidationTool.h"
#include "engine_test_support.h"
#include "platform/FileIo.h"
#include "platform/KnownFolders.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Fails placing one chosen file, as a busy file or a full disk would.
class TFailingApplier : public TFileApplier {
 public:
  std::string FailPlacing;

 protected:
  bool ApplyCancelled() override { return false; }
  void ReportApplyProgress(int, int, const std::string&) override {}
  void SendSelfReplace(const std::string&, const std::string&, const std::string&) override {}
  bool PlaceStagedFile(const std::string& staged, const std::string& target) override {
    if (FileNameOf(target) == FailPlacing) {
      errno = EIO;
      return false;
    }
    return TFileApplier::PlaceStagedFile(staged, target);
  }
};

class FileApplierRollbackTest : public test::HermeticTest {};

TEST_F(FileApplierRollbackTest, AnInstallationOnAnotherFileSystemIsSavedByCopyAndRestored) {
  const test::TMemoryFolder installation(Root());
  if (installation.Path().empty()) GTEST_SKIP() << "no second file system in /dev/shm";
  const std::string root = installation.Path().string() + "/";
  const std::string cache = (Root() / "cache").string() + "/";
  fs::create_directories(cache);
  test::PutInstalled(root, {"", "a.txt", "old a"});
  test::PutInstalled(root, {"", "b.txt", "old b"});
  const std::vector<test::TListedFile> files{{"", "a.txt", "new a"}, {"", "b.txt", "new b"}};
  const fs::path list = Root() / "ValidityCheck.xml";
  test::WriteTextFile(list, test::ValidityListXml(files));

  TFailingApplier applier;
  applier.FRootPath = root;
  applier.FAppDataDir = cache;
  applier.FConfigRollBackDir = cache + "RollBackInfo/Demo/";
  applier.FAppName = "Demo";
  applier.SetClientExecutable((Root() / "client" / kClientProgramName).string());
  ASSERT_EQ(LoadCheckedValidityList(list.string(), applier.FFileObjects), TListLoad::Loaded);
  for (const auto& file : files) test::PutInCache(cache, file);
  applier.FailPlacing = "b.txt";

  EXPECT_FALSE(applier.ApplyUpdate());
  // Whatever was placed before the failure is put back from the saved copies.
  EXPECT_EQ(test::ReadTextFile(root + "a.txt"), "old a");
  EXPECT_EQ(test::ReadTextFile(root + "b.txt"), "old b");
}

}  // namespace
}  // namespace korvel
