// Endless data: a server that answers a signature with far more bytes than any signature has
// is cut off near the signature's size, the repository is refused, and nothing changes.
#include <algorithm>

#include "conformance/RepositorySimulator.h"

namespace korvel::conformance {
namespace {

using EndlessDataTest = RepositorySimulator;

TEST_F(EndlessDataTest, AnEndlessCatalogueSignatureIsCutOffAndRefused) {
  PublishSigned("DemoApp", "1.0.0.0", "1");
  ASSERT_EQ(RunUpdate("first"), 0) << RunErr();
  PublishSigned("DemoApp", "2.0.0.0", "2");
  const auto genuine = SaveFiles({Signature(Catalogue())});
  {
    // Sparse: 30 MiB on the wire, nothing on the disk; below the cap of catalogues, far above
    // any signature.
    test::WriteTextFile(Signature(Catalogue()), "");
    fs::resize_file(Signature(Catalogue()), 30ull << 20);
  }

  ASSERT_EQ(RunUpdate("endless"), 1) << RunErr();
  EXPECT_NE(RunErr().find(Refused("KorvelApps.xml", "signature missing")), std::string::npos)
      << RunErr();
  EXPECT_EQ(FolderDigests(Install()), FolderDigests(Content("1")));
  EXPECT_TRUE(OnlyCatalogueRequested()) << ::testing::PrintToString(Requests());
  // Never the body: per request at most what the socket buffers took before the client hung up,
  // which on loopback can be megabytes, but not half the body.
  const auto sent = BytesSent();
  ASSERT_EQ(sent.count("/updates/KorvelApps.xml.sig"), 1u);
  const std::vector<std::string> files = Requests();
  const auto requests = std::count(files.begin(), files.end(), "KorvelApps.xml.sig");
  EXPECT_LT(sent.at("/updates/KorvelApps.xml.sig"),
            static_cast<std::uint64_t>(requests) * (15ull << 20));

  RestoreFiles(genuine);
  ASSERT_EQ(RunUpdate("genuine"), 0) << RunErr();
  EXPECT_EQ(FolderDigests(Install()), FolderDigests(Content("2")));
}

}  // namespace
}  // namespace korvel::conformance
