/*
 * Turns a failed transfer's outcome into one translated phrase, which the paragraph function sets
 * beside the address. The checks run in a fixed order and the first match wins.
 */
#include "transfer/TransferFailureText.h"

#include "common/FormatText.h"
#include "common/Translate.h"

namespace korvel {

namespace {

// The transfer library's numbers for the two failures a person can act on by name.
constexpr int kTransferHostNotFound = 6;
constexpr int kTransferCannotConnect = 7;

}  // namespace

std::string TransferFailureReason(const THttpOutcome& outcome, int result) {
  // Tested first, so an outcome with Status 503 reads "HTTP status 503" even when TimedOut or
  // CurlCode is set too.
  if (outcome.Status >= 400)
    return FormatText(TranslateText("HTTP status %d").c_str(), static_cast<int>(outcome.Status));
  if (outcome.TimedOut) return TranslateText("no answer in time");
  if (outcome.CurlCode == kTransferHostNotFound) return TranslateText("server name not found");
  if (outcome.CurlCode == kTransferCannotConnect) return TranslateText("connection refused");
  // Codes without wording of their own keep their number: 35 gives "transfer error 35".
  if (outcome.CurlCode != 0)
    return FormatText(TranslateText("transfer error %d").c_str(), outcome.CurlCode);
  // Only here does result reach the text.
  return FormatText(TranslateText("download result %d").c_str(), result);
}

std::string TransferFailureParagraph(const std::string& address, const THttpOutcome& outcome,
                                     int result) {
  return FormatText(TranslateText("Address: %s (%s).").c_str(), address,
                    TransferFailureReason(outcome, result));
}

}  // namespace korvel
