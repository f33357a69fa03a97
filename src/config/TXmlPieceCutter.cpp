/*
 * Runs a small state machine over the text and reports where the list starts, where an entry ends
 * and where the list closes. Scan moves between the modes; when a tag or "<!" needs judging, it
 * asks StartTagEnded, EndTagEnded or BangTaken, which keep the depth and pick the event. The whole
 * state lives in members, so a construct may be split between two calls, provided each call
 * resumes at the byte where the last one stopped.
 */
#include "config/TXmlPieceCutter.h"

#include <cstring>

namespace korvel {

namespace {

constexpr std::string_view kCommentOpening = "--";
constexpr std::string_view kCDataOpening = "[CDATA[";

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

TXmlPieceCutter::TXmlPieceCutter(std::string listName) : FListName(std::move(listName)) {}

std::size_t TXmlPieceCutter::Scan(std::string_view text, std::size_t from, std::uint64_t base,
                                  TEvent& event) {
  event = TEvent::None;
  std::size_t i = from;
  while (i < text.size()) {
    const char c = text[i];
    switch (FMode) {
      case TMode::Text: {
        // Most of a list is text and tag names: jump to the next markup.
        const void* open = std::memchr(text.data() + i, '<', text.size() - i);
        if (open == nullptr) return text.size();
        i = static_cast<std::size_t>(static_cast<const char*>(open) - text.data());
        // Kept as a stream offset, not an index, so it still holds after the caller drops bytes
        // from the front of text.
        FTagStart = base + i;
        FMode = TMode::Open;
        break;
      }
      case TMode::Open:
        if (c == '/') {
          FMode = TMode::EndTag;
        } else if (c == '!') {
          FBang.clear();
          FMode = TMode::Bang;
        } else if (c == '?') {
          FRun = 0;
          FMode = TMode::Instruction;
        } else {
          FName.clear();
          FSlash = false;
          FMode = TMode::StartName;
          continue;  // the byte is the name's first
        }
        break;
      case TMode::StartName:
        if (IsXmlSpace(c) || c == '/' || c == '>') {
          // The byte is looked at again as part of the tag, so the '>' of "<a>" or the '/' of
          // "<a/>" is not lost.
          FMode = TMode::StartTag;
          continue;
        }
        // One byte more than the list's name is enough to tell it is another name.
        if (FName.size() <= FListName.size()) FName += c;
        break;
      case TMode::StartTag:
        if (c == '"' || c == '\'') {
          FQuote = c;
          FMode = TMode::Quoted;
        } else if (c == '>') {
          // Set before a possible return, so the next call starts in the right mode.
          FMode = TMode::Text;
          event = StartTagEnded(FSlash);
          if (event != TEvent::None) return i + 1;
        }
        // True only for a '/' directly before the '>'; any other byte clears it.
        FSlash = c == '/';
        break;
      case TMode::Quoted: {
        // A '>' or '/' inside the quotes must not count as the tag's end.
        const void* close = std::memchr(text.data() + i, FQuote, text.size() - i);
        if (close == nullptr) return text.size();
        i = static_cast<std::size_t>(static_cast<const char*>(close) - text.data());
        FMode = TMode::StartTag;
        break;
      }
      case TMode::EndTag: {
        const void* close = std::memchr(text.data() + i, '>', text.size() - i);
        if (close == nullptr) return text.size();
        i = static_cast<std::size_t>(static_cast<const char*>(close) - text.data());
        FMode = TMode::Text;
        event = EndTagEnded();
        if (event != TEvent::None) return i + 1;
        break;
      }
      case TMode::Bang:
        event = BangTaken(c);
        if (event != TEvent::None) return i + 1;
        break;
      case TMode::Comment:
        if (c == '-') {
          ++FRun;
        } else {
          // Two or more dashes count, so "--->" ends the comment too; in "<!-->" the run is still
          // 0 and the comment goes on.
          if (c == '>' && FRun >= 2) FMode = TMode::Text;
          FRun = 0;
        }
        break;
      case TMode::CData:
        if (c == ']') {
          ++FRun;
        } else {
          if (c == '>' && FRun >= 2) FMode = TMode::Text;
          FRun = 0;
        }
        break;
      case TMode::Instruction:
        if (c == '>' && FRun != 0) FMode = TMode::Text;
        FRun = c == '?' ? 1 : 0;
        break;
    }
    ++i;
  }
  return text.size();
}

TXmlPieceCutter::TEvent TXmlPieceCutter::StartTagEnded(bool empty) {
  // Only the first element of that name below the root is the list, as for a reader of the
  // whole tree, even when it is empty.
  if (FDepth == 1 && !FListSeen && FName == FListName) {
    FListSeen = true;
    if (empty) return TEvent::None;
    ++FDepth;
    FListOpen = true;
    return TEvent::ListOpened;
  }
  // An empty tag leaves the depth alone, but directly in the list it is a whole entry.
  if (empty) return FListOpen && FDepth == 2 ? TEvent::EntryEnded : TEvent::None;
  ++FDepth;
  return TEvent::None;
}

TXmlPieceCutter::TEvent TXmlPieceCutter::EndTagEnded() {
  // With root, list and entry open the depth is 3: "</entry>" makes it 2, an entry's end, and the
  // list's end tag makes it 1.
  --FDepth;
  if (!FListOpen) return TEvent::None;
  if (FDepth == 1) {
    FListOpen = false;
    return TEvent::ListClosed;
  }
  return FDepth == 2 ? TEvent::EntryEnded : TEvent::None;
}

TXmlPieceCutter::TEvent TXmlPieceCutter::BangTaken(char c) {
  FBang += c;
  FRun = 0;
  if (FBang == kCommentOpening) {
    FMode = TMode::Comment;
  } else if (FBang == kCDataOpening) {
    FMode = TMode::CData;
  } else if (!kCommentOpening.starts_with(FBang) && !kCDataOpening.starts_with(FBang)) {
    // Reached at the first byte that fits neither opening, such as the 'D' of "<!DOCTYPE".
    FMode = TMode::Text;
    return TEvent::Unsupported;
  }
  return TEvent::None;
}

}  // namespace korvel
