#include <string>

#include "common/ProgramInfo.h"
#include "startup/ProgramLog.h"
#include "ui/ProgramEntry.h"

namespace {

constexpr char kUsage[] =
    "Usage: KorvelUpdater [-s | -c | --FLAG[=VALUE]...]\n"
    "       KorvelUpdater APPLICATION SERVER FOLDER\n"
    "\n"
    "Keeps KORVEL applications up to date. Without arguments it opens its window; a copy that\n"
    "is already running gets the request instead.\n"
    "\n"
    "Run modes (one argument; its second character decides):\n"
    "  -s               start hidden in the notification area and check for updates on a timer\n"
    "  -c               delete the download cache and end\n"
    "  anything else    open the window\n"
    "\n"
    "Unattended update (exactly three non-empty arguments):\n"
    "  APPLICATION      the application's name in the catalogue, e.g. \"KORVEL Connect\"\n"
    "  SERVER           the server (release channel) name, e.g. Connect-Release\n"
    "  FOLDER           the installation folder, created when it does not exist\n"
    "  Exit code 0 when the folder was updated; 1 otherwise, with one line on standard error.\n"
    "\n"
    "Runtime flags (--NAME sets a flag, --NAME=0 clears it; a file NAME in the folder Toggles\n"
    "beside the program sets it too):\n"
    "  --KVL_BETA_USER  offer the external beta channel \"Connect-Beta-External\"\n"
    "  --DEBUGUPDATER   write debug lines to the log as well\n"
    "  --language=CODE  show the texts in this language (e.g. de), without asking\n"
    "\n";

}  // namespace

int main(int argc, char** argv) {
  // Asked before the run-mode rule, which would read "--help" as a request for the window.
  if (argc == 2) {
    const std::string usage = kUsage + korvel::ProgramLogUsage("KorvelUpdater") + "\n" + korvel::InfoOptionsUsage();
    if (const auto answered = korvel::AnswerInfoOption(argv[1], "KORVEL Connect", usage)) return *answered;
  }
  korvel::StartProgramLog("KorvelUpdater", argc, argv);
  const int exitCode = korvel::RunKorvelUpdater(argc, argv);
  korvel::EndProgramLog(exitCode);
  return exitCode;
}
