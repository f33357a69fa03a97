// Progress of a publication: the repository reports every copied file with running totals,
// and the progress line appears on a terminal only.
#include "common/TTerminalProgress.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "publish/TPublishRepository.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

class TerminalProgressTest : public test::HermeticTest {};

TEST_F(TerminalProgressTest, RepositoryReportsEachCopiedFileWithRunningTotals) {
  test::WriteTextFile(Root() / "v1/a.bin", std::string(1000, 'a'));
  test::WriteTextFile(Root() / "v1/lib/b.bin", std::string(24, 'b'));
  TPublishRequest request;
  request.AppName = "Demo";
  request.Version = "1.0";
  request.FromFolder = (Root() / "v1").string();
  std::vector<std::tuple<std::size_t, std::size_t, std::uintmax_t, std::uintmax_t>> reports;
  TPublishRepository repository((Root() / "repo").string());
  // The callback appends to reports by reference, so reports is declared before the repository and
  // outlives it.
  repository.SetProgress([&](std::size_t filesDone, std::size_t fileCount, std::uintmax_t bytesDone,
                             std::uintmax_t byteCount) {
    reports.emplace_back(filesDone, fileCount, bytesDone, byteCount);
  });
  std::string error;
  ASSERT_TRUE(repository.AddVersion(request, error)) << error;
  // The totals 2 and 1024 (1000 + 24) are already complete in the first report, so they are known
  // before copying starts. The order is pinned too: with the 24-byte file first, the first row
  // would show 24 bytes done.
  const decltype(reports) expected = {{1, 2, 1000, 1024}, {2, 2, 1024, 1024}};
  EXPECT_EQ(reports, expected);
}

TEST_F(TerminalProgressTest, TextNamesFilesAndBytesInReadableUnits) {
  EXPECT_EQ(TTerminalProgress::Text(0, 3, 0, 512), "0/3 files, 0 B of 512 B");
  // 47290000 / 1048576 is about 45.1 and 1288490189 / 1073741824 about 1.2; each amount gets its
  // own unit.
  EXPECT_EQ(TTerminalProgress::Text(12, 340, 47290000, 1288490189), "12/340 files, 45.1 MiB of 1.2 GiB");
}

// Everything the other end of a terminal received so far.
std::string Drain(int master) {
  std::string text;
  char buffer[256];
  pollfd waiting{master, POLLIN, 0};
  // Stops after 200 ms of silence, or when read() reports the end or an error, as it can once the
  // other side is closed.
  while (::poll(&waiting, 1, 200) > 0) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

TEST_F(TerminalProgressTest, WritesOnATerminalAndNothingElsewhere) {
  // Opens the master side of a pseudo-terminal; O_NOCTTY keeps it from becoming the controlling
  // terminal of the test process. Access must be granted and the pair unlocked before the other
  // side can be opened by name.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::FILE* terminal = std::fopen(::ptsname(master), "w");
  ASSERT_NE(terminal, nullptr);
  {
    // The inner block destroys the progress object while its stream is still open.
    TTerminalProgress progress(terminal);
    progress.Report(1, 2, 10, 20);
    progress.Report(2, 2, 20, 20);
  }
  // Closing flushes what stdio still buffers, so it has to come before the terminal is drained.
  std::fclose(terminal);
  const std::string shown = Drain(master);
  ::close(master);
  EXPECT_NE(shown.find("Copying 1/2 files, 10 B of 20 B"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Copying 2/2 files, 20 B of 20 B"), std::string::npos) << shown;
  EXPECT_EQ(shown.back(), '\n') << "the line is ended for what follows";

  const fs::path logPath = Root() / "log.txt";
  std::FILE* file = std::fopen(logPath.c_str(), "w");
  ASSERT_NE(file, nullptr);
  {
    TTerminalProgress progress(file);
    progress.Report(1, 1, 5, 5);
  }
  std::fclose(file);
  // The size is taken after fclose(), so buffered output would have been counted.
  EXPECT_EQ(fs::file_size(logPath), 0u);
}

}  // namespace
}  // namespace korvel
