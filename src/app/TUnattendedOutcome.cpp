/*
 * Renders the outcome of an unattended update as one line of JSON and sorts failures into error
 * kinds. OutcomeJson writes the common fields first and then either the error, the dry run's paths
 * or the finished run's counts. InstallReportKind works backwards from the report's message: it
 * compares it with the translated texts such messages are made from, and uses the numeric result
 * only for download failures.
 */
#include "app/TUnattendedOutcome.h"

#include <cstdio>

#include "common/MessageTexts.h"
#include "transfer/TInstallUpdateReport.h"

namespace korvel {

namespace {

// Escapes text as a JSON string. Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Without the unsigned value a byte above 0x7f could be negative where char is signed, and
    // would pass the test for control characters below.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// An unknown version is written as a bare null, so a script can tell it from a string.
std::string OrNull(const std::string& text) { return text.empty() ? "null" : Quoted(text); }

std::string QuotedList(const std::vector<std::string>& texts) {
  std::string out = "[";
  // A length above 1 means an entry already follows the bracket. Even an empty text adds two
  // quotes, so the comma is right after it too.
  for (const std::string& text : texts) out += (out.size() > 1 ? "," : "") + Quoted(text);
  return out + "]";
}

const char* StatusName(TUnattendedStatus status) {
  switch (status) {
    case TUnattendedStatus::Updated:
      return "updated";
    case TUnattendedStatus::Current:
      return "current";
    case TUnattendedStatus::Pending:
      return "pending";
    default:
      return "failed";
  }
}

// Whether text begins with a message made from the format text: the literal pieces of its first
// paragraph stand in it in order, the first one at the start. A sentence's closing full stop may
// have become a colon with a detail in the text.
bool MadeFrom(const std::string& text, const std::string& format) {
  // Messages may go on after the first paragraph, so only the format up to its first line break
  // counts.
  std::string paragraph = format.substr(0, format.find_first_of("\r\n"));
  // With "Cannot write %s." the pieces compared are "Cannot write " and an empty one, so "Cannot
  // write a.txt: disk error" still matches.
  if (!paragraph.empty() && paragraph.back() == '.') paragraph.pop_back();
  std::size_t at = 0;
  std::size_t from = 0;
  bool first = true;
  while (from <= paragraph.size()) {
    const std::size_t conversion = paragraph.find('%', from);
    const std::string piece = paragraph.substr(
        from, conversion == std::string::npos ? std::string::npos : conversion - from);
    if (!piece.empty()) {
      const std::size_t found = text.find(piece, at);
      // The search starts behind the previous piece, which keeps the pieces in order. Only the
      // first is tied to the start of the text, as a filled-in value of any length may precede the
      // others.
      if (found == std::string::npos || (first && found != 0)) return false;
      at = found + piece.size();
    } else if (first && conversion != 0) {
      return false;
    }
    first = false;
    if (conversion == std::string::npos) break;
    // Steps over the percent sign and one letter, so the formats compared here must use
    // two-character conversions such as %s or %d.
    from = conversion + 2;
  }
  return !paragraph.empty();
}

}  // namespace

std::string OutcomeJson(const TUnattendedOutcome& outcome) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", outcome.Seconds);
  std::string json = "{\"application\":" + Quoted(outcome.Application) +
                     ",\"channel\":" + Quoted(outcome.Channel) +
                     ",\"folder\":" + Quoted(outcome.Folder) +
                     ",\"previous_version\":" + OrNull(outcome.PreviousVersion) +
                     ",\"new_version\":" + OrNull(outcome.NewVersion) + ",\"status\":\"" +
                     StatusName(outcome.Status) + "\",\"seconds\":" + seconds;
  // A failed run ends here, without file lists or counts, and without "dry_run" even when it was
  // one.
  if (outcome.Status == TUnattendedStatus::Failed) {
    json += ",\"error\":{\"kind\":" + Quoted(outcome.Kind) +
            ",\"message\":" + Quoted(outcome.Message) + "}";
    return json + "}";
  }
  const TChangeSummary& changes = outcome.Changes;
  if (outcome.DryRun) {
    // "files" holds arrays of paths here but plain numbers in the other branch; a reader has to
    // look at "dry_run" first.
    json += ",\"dry_run\":true,\"files\":{\"added\":" + QuotedList(changes.Added) +
            ",\"replaced\":" + QuotedList(changes.Replaced) +
            ",\"removed\":" + QuotedList(changes.Removed) +
            "},\"files_to_download\":" + std::to_string(changes.DownloadFiles) +
            ",\"bytes_to_download\":" + std::to_string(changes.DownloadBytes);
  } else {
    json += ",\"files\":{\"added\":" + std::to_string(changes.Added.size()) +
            ",\"replaced\":" + std::to_string(changes.Replaced.size()) +
            ",\"removed\":" + std::to_string(changes.Removed.size()) +
            "},\"bytes_downloaded\":" + std::to_string(changes.DownloadBytes);
  }
  return json + "}";
}

const char* DownloadResultKind(int code) {
  switch (code) {
    case -1:
    case -4:
      return ErrorKind::kNetwork;
    case -2:
      return ErrorKind::kPermission;
    case -3:
      return ErrorKind::kIntegrity;
    default:
      return ErrorKind::kServer;
  }
}

// The first match decides, so the order of the tests matters when a message fits several texts.
// The texts must be in the language the message was made in, or it falls through to kFileSystem.
const char* InstallReportKind(const TInstallUpdateReport& report) {
  const TMessageTexts& texts = MessageTexts();
  const std::string& message = report.InstallOrUpdateResultMessage;
  if (MadeFrom(message, texts.NoSpaceWhileWriting) || MadeFrom(message, texts.NotEnoughSpace))
    return ErrorKind::kDiskFull;
  if (MadeFrom(message, texts.FolderNotWritable)) return ErrorKind::kPermission;
  if (MadeFrom(message, texts.UnexpectedHashValue) ||
      MadeFrom(message, texts.InvalidValidationXml) || MadeFrom(message, texts.SetupFileCorrupt))
    return ErrorKind::kIntegrity;
  for (const std::string* refusal : {&texts.RefusalNoTrustedKey, &texts.RefusalSignatureMissing,
                                     &texts.RefusalSignatureMismatch}) {
    // A refusal may stand anywhere in the message, unlike the texts tested with MadeFrom. An empty
    // text is skipped because find would report it in every message.
    if (!refusal->empty() && message.find(*refusal) != std::string::npos) return ErrorKind::kTrust;
  }
  for (const std::string* download :
       {&texts.ValidationFileMissing, &texts.PackageDownloadFailed, &texts.SetupDownloadFailed,
        &texts.ConnectionFailed, &texts.ProxyConnectionFailed, &texts.RepositoryNotFound}) {
    if (MadeFrom(message, *download)) return DownloadResultKind(report.DownloadResult);
  }
  return ErrorKind::kFileSystem;
}

}  // namespace korvel
