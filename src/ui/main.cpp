/*
 * Starts the updater in one of two ways. A single argument is first offered to AnswerInfoOption,
 * and if that answers it, the process ends without starting the program log. Otherwise
 * RunKorvelUpdater does the work between StartProgramLog and EndProgramLog, and its exit code goes
 * both to the log and to the caller.
 */
#include <string>

#include "common/ProgramInfo.h"
#include "startup/ProgramLog.h"
#include "ui/ProgramEntry.h"

namespace {

// Nothing in main parses these options: the arguments go on to RunKorvelUpdater as they came. A
// changed option or exit code therefore has to be changed in this text by hand. The blank line at
// the end separates it from the log options that main appends.
constexpr char kUsage[] =
    "Usage: KorvelUpdater [-s | -c] [--FLAG[=VALUE]...]\n"
    "       KorvelUpdater [OPTION...] [--] APPLICATION SERVER FOLDER\n"
    "\n"
    "Keeps KORVEL applications up to date. Without arguments it opens its window; a copy that\n"
    "is already running gets the request instead. Options (--NAME) count wherever they stand;\n"
    "after \"--\" every argument is a value.\n"
    "\n"
    "Run modes (one argument; its second character decides):\n"
    "  -s               start hidden in the notification area and check for updates on a timer\n"
    "  -c               delete the download cache and end\n"
    "  anything else    open the window\n"
    "\n"
    "Unattended update (exactly three non-empty arguments; never a window, messages in English):\n"
    "  APPLICATION      the application's name in the catalogue, e.g. \"KORVEL Connect\"\n"
    "  SERVER           the channel: Internal-RC, Internal-Alpha, Connect-Beta or Connect-Release\n"
    "  FOLDER           the installation folder, created when it does not exist\n"
    "  --json           print one JSON object with the outcome on standard output at the end\n"
    "  --dry-run        fetch and check what the update needs, print the files it would add,\n"
    "                   replace and remove and what it would download; change nothing\n"
    "  --quiet          write errors only\n"
    "  --verbose        write a line per phase and per percent (a progress bar on a terminal)\n"
    "  --wait[=SECONDS] wait for a running copy to end instead of failing as busy\n"
    "  --version=VERSION  install this version instead of the latest\n"
    "  Exit codes: 0 the folder holds the version; 1 failure, with one line on standard error;\n"
    "  2 arguments that break the rule (with a short usage).\n"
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
    const std::string usage =
        kUsage + korvel::ProgramLogUsage("KorvelUpdater") + "\n" + korvel::InfoOptionsUsage();
    // The test is whether there is an answer, not what its value is, so an exit code of 0 also
    // ends the program here.
    if (const auto answered = korvel::AnswerInfoOption(argv[1], "KORVEL Connect", usage))
      return *answered;
  }
  korvel::StartProgramLog("KorvelUpdater", argc, argv);
  // The end of the log is written after this call returns; code below it that ended the process
  // directly would skip EndProgramLog.
  const int exitCode = korvel::RunKorvelUpdater(argc, argv);
  korvel::EndProgramLog(exitCode);
  return exitCode;
}
