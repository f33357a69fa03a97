// Where a large list document can be cut into pieces that the XML parser reads one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

// Follows the markup of a UTF-8 document just far enough to know the element depth: start and
// end tags (with quoted attribute values), comments, CDATA sections and processing
// instructions. It judges nothing else. Every piece it marks is parsed afterwards starting at a
// node boundary, so a cut in the wrong place leaves a piece that ends inside a construct and
// does not parse: a mistake here refuses a document instead of misreading it.
class TXmlPieceCutter {
 public:
  enum class TEvent {
    None,
    ListOpened,   // the start tag of the first list element below the root has just ended
    EntryEnded,   // a tag has just ended, and the depth is back at the list's content
    ListClosed,   // the list's end tag has just ended; TagStart() is where it began
    Unsupported,  // "<!" that is neither a comment nor CDATA: a document type or damage
  };

  explicit TXmlPieceCutter(std::string listName);

  // Scans text from index from on, text[0] being the byte at stream offset base. Stops after
  // the byte that completes an event and returns the index after it; returns text.size() with
  // TEvent::None when the text ends first. Later calls go on where this one stopped.
  std::size_t Scan(std::string_view text, std::size_t from, std::uint64_t base, TEvent& event);

  // The stream offset of the '<' of the tag that ended last.
  std::uint64_t TagStart() const { return FTagStart; }

 private:
  enum class TMode {
    Text,
    Open,
    StartName,
    StartTag,
    Quoted,
    EndTag,
    Bang,
    Comment,
    CData,
    Instruction
  };

  TEvent StartTagEnded(bool empty);
  TEvent EndTagEnded();
  TEvent BangTaken(char c);

  std::string FListName;
  TMode FMode = TMode::Text;
  int FDepth = 0;  // open elements
  bool FListOpen = false;
  bool FListSeen = false;
  std::string FName;  // a start tag's name, kept while it may still be the list's
  std::string FBang;  // what followed "<!" so far
  char FQuote = '\0';
  int FRun = 0;  // '-', ']' or '?' just before, for the end of a comment, CDATA or instruction
  bool FSlash = false;
  std::uint64_t FTagStart = 0;
};

}  // namespace korvel
