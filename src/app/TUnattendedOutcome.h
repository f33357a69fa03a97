// What an unattended update ended with, as a script reads it: the status, the versions, the
// error kind and message, and the JSON object --json prints.
#pragma once

#include <string>

#include "transfer/TChangeSummary.h"

namespace korvel {

class TInstallUpdateReport;

// The error kinds a script can tell apart.
namespace ErrorKind {
inline constexpr char kUsage[] = "usage";
inline constexpr char kNoSuchChannel[] = "no-such-channel";
inline constexpr char kNoSuchApplication[] = "no-such-application";
inline constexpr char kNoSuchVersion[] = "no-such-version";
inline constexpr char kNetwork[] = "network";
inline constexpr char kServer[] = "server";
inline constexpr char kIntegrity[] = "integrity";
inline constexpr char kTrust[] = "trust";
inline constexpr char kDiskFull[] = "disk-full";
inline constexpr char kPermission[] = "permission";
// Another local file-system failure (a file where a folder is needed, a read error).
inline constexpr char kFileSystem[] = "file-system";
inline constexpr char kBusy[] = "busy";
inline constexpr char kCancelled[] = "cancelled";
// A fault of the client itself (a worker that died, a missing part of its installation).
inline constexpr char kInternal[] = "internal";
}  // namespace ErrorKind

// Pending: a dry run found changes the update would make.
enum class TUnattendedStatus { Updated, Current, Failed, Pending };

struct TUnattendedOutcome {
  std::string Application;
  std::string Channel;
  std::string Folder;
  std::string PreviousVersion;  // empty while not known
  std::string NewVersion;       // the version the run aimed at; empty while not known
  TUnattendedStatus Status = TUnattendedStatus::Failed;
  std::string Kind;     // one of ErrorKind; empty unless failed
  std::string Message;  // the failure's text; empty unless failed
  double Seconds = 0;
  // The run only found out what it would change.
  bool DryRun = false;
  // What the run changed and downloaded (or, in a dry run, would).
  TChangeSummary Changes;
};

// One line: {"application":...,"status":"failed","error":{"kind":...,"message":...}}. A run
// that succeeded gives the counts of files added, replaced and removed and the bytes downloaded;
// a dry run gives the paths themselves, with "dry_run":true.
std::string OutcomeJson(const TUnattendedOutcome& outcome);

// The kind of a failed catalogue or file download by its result code (network for the
// connection and proxy codes, server for a file the server did not give).
const char* DownloadResultKind(int code);
// The kind of a failed install or update by its report.
const char* InstallReportKind(const TInstallUpdateReport& report);

}  // namespace korvel
