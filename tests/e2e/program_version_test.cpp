// Our programs carry their version where the file-version query finds it: the window caption
// and the self-update comparison depend on it.
#include <gtest/gtest.h>

#include "BuildSettingsDefaults.h"
#include "E2eFixture.h"
#include "platform/FileVersion.h"

namespace korvel::e2e {
namespace {

TEST(ProgramVersion, BuiltProgramsReportTheProjectVersion) {
  const std::string expected = std::string(KORVEL_PROJECT_VERSION) + ".0";
  for (const char* program : {"KorvelUpdater", "FileSwapper"}) {
    EXPECT_EQ(GetFileVersionString(BinaryPath(program).string()), expected) << program;
  }
  // The publishing tool carries no note: the query says so instead of guessing.
  EXPECT_EQ(GetFileVersionString(BinaryPath("KorvelPublish").string()), "0.0.0.0");
}

}  // namespace
}  // namespace korvel::e2e
