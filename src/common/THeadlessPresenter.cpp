#include "common/THeadlessPresenter.h"

#include <cstdio>
#include <string>

#include "common/MessageDialogs.h"
#include "common/StringUtils.h"

namespace korvel {

namespace {

const char* KindOf(unsigned style) {
  switch (style & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_OKCANCEL:
      return "Question";
    default:
      break;
  }
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
      return "Error";
    case MB_ICONEXCLAMATION:
      return "Warning";
    case MB_ICONASTERISK:
      return "Information";
    case MB_ICONQUESTION:
      return "Question";
    default:
      return "Message";
  }
}

}  // namespace

int THeadlessPresenter::UnattendedAnswer(unsigned style) {
  switch (style & MB_TYPEMASK) {
    case MB_OK:
      return IDOK;
    case MB_YESNO:
      return IDNO;
    default:
      return IDCANCEL;  // every other button set offers Cancel
  }
}

int THeadlessPresenter::Show(void*, const std::string& text, const std::string& caption,
                             unsigned style) {
  // One write per box so boxes from several threads do not interleave. Box texts carry outside
  // text (versions, names, server answers) that must not drive the terminal; each box stays one
  // line.
  const std::string line = std::string("[") + KindOf(style) + "] " +
                           SingleLine(caption, kLineSeparator) + ": " +
                           SingleLine(text, kLineSeparator) + '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  return UnattendedAnswer(style);
}

std::string THeadlessPresenter::AskFolder(const std::string& text, const std::string& caption,
                                          const std::string& proposed) {
  const std::string line = "[Question] " + SingleLine(caption, kLineSeparator) + ": " +
                           SingleLine(text, kLineSeparator) + " " +
                           SingleLine(proposed, kLineSeparator) + '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  return std::string();
}

}  // namespace korvel
