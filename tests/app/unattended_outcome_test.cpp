/*
 * Checks how the result of an unattended run is classified and written as JSON. InstallReportKind
 * turns an installation report into an error kind from its message and its download result.
 * OutcomeJson writes a TUnattendedOutcome as one object whose fields depend on the status and on
 * whether the run was a dry one. The JSON tests reuse one outcome and change a few fields, so the
 * later checks rely on values set earlier.
 */
#include "app/TUnattendedOutcome.h"

#include <gtest/gtest.h>

#include "common/FormatText.h"
#include "common/MessageTexts.h"
#include "transfer/TInstallUpdateReport.h"

namespace korvel {
namespace {

TEST(UnattendedOutcome, FailedInstallReportsAreToldApartByTheirCause) {
  // The texts have to be built before the table below reads them.
  BuildMessageTexts();
  const TMessageTexts& texts = MessageTexts();
  struct Case {
    std::string message;
    int downloadResult;
    std::string kind;
  };
  // With a download result of 1 the message decides the kind, even when the known text stands
  // inside a longer one, as in the signature row. A result of 0 gives a server error here and
  // negative ones a network error. The last row's plain copy failure ends up as a file system
  // error.
  const Case cases[] = {
      {FormatText(texts.NoSpaceWhileWriting.c_str(), std::string("/opt/demo/a.bin")), 1,
       ErrorKind::kDiskFull},
      {FormatText(texts.NotEnoughSpace.c_str(), std::string("/opt"), std::string("2 MB"),
                  std::string("1 MB")),
       1, ErrorKind::kDiskFull},
      {FormatText(texts.FolderNotWritable.c_str(), std::string("/opt/demo"),
                  std::string("Permission denied")),
       1, ErrorKind::kPermission},
      {"Unexpected hash value: table.txt\r\n\r\nPlease refresh your content", 1,
       ErrorKind::kIntegrity},
      {texts.InvalidValidationXml, 1, ErrorKind::kIntegrity},
      {texts.PackageDownloadFailed + "\r\n\r\nhttp://127.0.0.1/x answered 404", 0,
       ErrorKind::kServer},
      {texts.ConnectionFailed, -1, ErrorKind::kNetwork},
      {texts.ProxyConnectionFailed, -4, ErrorKind::kNetwork},
      {"validity list refused: " + texts.RefusalSignatureMismatch, 1, ErrorKind::kTrust},
      {"Could not copy file: /opt/demo/docs/new.txt: Not a directory", 1, ErrorKind::kFileSystem},
  };
  for (const Case& c : cases) {
    TInstallUpdateReport report;
    report.InstallOrUpdateResultMessage = c.message;
    report.DownloadResult = c.downloadResult;
    EXPECT_EQ(InstallReportKind(report), c.kind) << c.message;
  }
}

TEST(UnattendedOutcome, JsonEscapesOutsideTextAndCarriesTheErrorOnlyOnFailure) {
  // The status is left at its default, which the expected JSON shows to be "failed".
  TUnattendedOutcome outcome;
  outcome.Application = "Demo \"Quoted\"";
  outcome.Channel = "Internal-RC";
  outcome.Folder = "/opt/a\\b/";
  outcome.NewVersion = "2.0.0.0";
  outcome.Kind = ErrorKind::kServer;
  outcome.Message = "line one\r\nline\ttwo\x1b[31m";
  outcome.Seconds = 1.5;
  EXPECT_EQ(OutcomeJson(outcome),
            "{\"application\":\"Demo "
            "\\\"Quoted\\\"\",\"channel\":\"Internal-RC\",\"folder\":\"/opt/a\\\\b/\","
            "\"previous_version\":null,\"new_version\":\"2.0.0.0\",\"status\":\"failed\","
            "\"seconds\":1.500,"
            "\"error\":{\"kind\":\"server\",\"message\":\"line one\\r\\nline\\ttwo\\u001b[31m\"}}");
  // Kind and message are still set from above, so the missing error object is due to the status
  // alone.
  outcome.Status = TUnattendedStatus::Current;
  outcome.PreviousVersion = "2.0.0.0";
  EXPECT_EQ(OutcomeJson(outcome).find("error"), std::string::npos);
  EXPECT_NE(OutcomeJson(outcome).find("\"status\":\"current\""), std::string::npos);
}

TEST(UnattendedOutcome, JsonCountsWhatARunChangedAndListsWhatADryRunWould) {
  TUnattendedOutcome outcome;
  outcome.Application = "Demo";
  outcome.Status = TUnattendedStatus::Updated;
  outcome.Changes.Added = {"data/new.dat", "b"};
  outcome.Changes.Replaced = {"main \"bin\""};
  outcome.Changes.DownloadFiles = 3;
  outcome.Changes.DownloadBytes = 12345;
  const std::string run = OutcomeJson(outcome);
  // A real run reports counts: two added, one replaced, none removed. The expected text ends with
  // the closing brace, so the number of downloaded files is not written here.
  EXPECT_NE(run.find(",\"files\":{\"added\":2,\"replaced\":1,\"removed\":0},"
                     "\"bytes_downloaded\":12345}"),
            std::string::npos)
      << run;
  EXPECT_EQ(run.find("dry_run"), std::string::npos);

  // The changes stay the same, yet a dry run lists the paths instead of counting them, writes an
  // empty list for none, and names the amounts as still to be downloaded.
  outcome.DryRun = true;
  outcome.Status = TUnattendedStatus::Pending;
  const std::string dry = OutcomeJson(outcome);
  EXPECT_NE(dry.find("\"status\":\"pending\""), std::string::npos) << dry;
  EXPECT_NE(dry.find(",\"dry_run\":true,\"files\":{\"added\":[\"data/new.dat\",\"b\"],"
                     "\"replaced\":[\"main \\\"bin\\\"\"],\"removed\":[]},"
                     "\"files_to_download\":3,\"bytes_to_download\":12345}"),
            std::string::npos)
      << dry;
}

}  // namespace
}  // namespace korvel
