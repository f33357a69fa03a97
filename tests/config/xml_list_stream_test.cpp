/*
 * Compares two ways of reading a list from an XML file: in pieces, and from the whole tree. Each
 * test writes a document to disk, reads it both ways through the support helpers and expects equal
 * readings, so the whole-tree reader serves as the reference for the streamed one. The first test
 * varies the markup in short documents, the second makes the list long enough to be cut many
 * times, and the last covers files that cannot be read or are too large.
 */
#include "config/XmlListStream.h"

#include "support/TestEnvironment.h"
#include "support/XmlListReadings.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel {
namespace {

class XmlListStreamTest : public test::HermeticTest {
 protected:
  // Each call overwrites the same file, so a path returned earlier then leads to the new text.
  std::string Write(const std::string& text) {
    const auto path = Root() / "list.xml";
    test::WriteTextFile(path, text);
    return path.string();
  }
};

// Markup that hides a tag, a list end or an entry end where only a reader of the whole
// markup can tell, and documents that are not well-formed: the pieces must read exactly what
// the whole tree reads, and refuse what it refuses.
TEST_F(XmlListStreamTest, ReadsWhatTheWholeTreeReadsAndRefusesWhatItRefuses) {
  // The list is the first List element directly below the root. A nested List, a second one, and
  // names that merely resemble it, such as Lists or Lis, contribute no entries.
  const struct {
    const char* Text;
    bool Read;
    int Entries;
  } cases[] = {
      {"<R><Head>h</Head><List><E n='1'>a</E><E n='2'/>text<F>b<G>c</G></F></List><Tail/></R>",
       true, 3},
      {"\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><R><List><E>\xC3\xA9</E></List></R>",
       true, 1},
      {"<R><List><!-- <E>not</E> </List> --><E>1</E><!----></List></R>", true, 1},
      {"<R><List><E><![CDATA[</List><E/>]]]]></E><E>2</E></List></R>", true, 2},
      {"<R><List><E a=\"</List>\" b='/>'>1</E><E a='\"'/></List></R>", true, 2},
      {"<R><List><?pi </List> ?><E>1</E><?pi?></List></R>", true, 1},
      {"<R><X><List><E>nested, not the list</E></X><List><E>the list</E></List></R>", false, 0},
      {"<R><X><List><E>nested, not the list</E></List></X><List><E>the list</E></List></R>", true,
       1},
      {"<R><List/><List><E>a second list is not read</E></List></R>", true, 0},
      {"<R><List><E>1</E></List><List><E>2</E></List></R>", true, 1},
      {"<R><Lists><E>1</E></Lists><Lis><E>2</E></Lis><List ><E>3</E></List ></R>", true, 1},
      {"<R/>", true, 0},
      {"<R><List></List></R>", true, 0},
      {"<!DOCTYPE R [<!ENTITY x 'y'> <!-- ]> -->]><R><List><E>&amp;</E></List></R>", true, 1},
      {"<!DOCTYPE R><R><List a='1'>text, read whole<E/></List></R>", true, 1},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><R><List><E>\xE9</E></List></R>", true, 1},
      // Not well-formed:
      {"<R><List><E>1</E>", false, 0},
      {"<R><List><E>1</F></List></R>", false, 0},
      {"<R><List><E>1</E></Lisst></R>", false, 0},
      {"<R><List><E a='1' a='2'/></List></R>", false, 0},
      {"<R><List><E>&bogus;</E></List></R>", false, 0},
      {"<R><List><!ELEMENT E ANY><E/></List></R>", false, 0},
      {"<R><List><E a='>'</List></R>", false, 0},
      {"<R><List><E><!-- </E></List></R>", false, 0},
      {"<R><List><E/></List></R><R/>", false, 0},
      {"<R><List><E/></List></R>text", false, 0},
      {"<R><List><E/></List>", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    const std::string path = Write(c.Text);
    std::string error;
    const test::TListReading streamed = test::StreamedList(path, "List", kListPieceBytes, &error);
    EXPECT_EQ(streamed, test::WholeList(path, "List")) << c.Text;
    // A piece size of one byte forces cuts even in these short documents, and the reading must not
    // depend on where they fall.
    EXPECT_EQ(test::StreamedList(path, "List", 1), streamed)
        << "a piece for every entry: " << c.Text;
    EXPECT_EQ(streamed.Read, c.Read) << c.Text << ": " << error;
    EXPECT_EQ(c.Read, error.empty()) << c.Text << ": " << error;
    int entries = 0;
    // The reading holds one line break per entry. The first case gives 3, for two E and one F; the
    // loose text and the nested G add nothing.
    for (const char ch : streamed.Entries) entries += ch == '\n';
    EXPECT_EQ(entries, c.Entries) << c.Text;
  }
}

// A list of many pieces, with markup that looks like a cut place on every side of the cuts.
TEST_F(XmlListStreamTest, ListsOfManyPiecesReadTheSame) {
  std::string text = "<?xml version='1.0'?>\n<R>\n<Head>h</Head>\n<List>\n";
  const char* const shapes[] = {
      "<E n='%'><S>folder/</S><M>0123456789ABCDEF0123456789ABCDEF</M></E>\n",
      "<E n='%' q='</List>'/>\n",
      "<!-- </E></List> % -->\n<E><![CDATA[</List>%]]></E>\n",
      "<?note % </List> ?><E>%<X/>tail</E>\n",
  };
  // The four shapes take turns, and only the first percent sign of each is replaced by the number.
  // Number 25001 leaves remainder 1 and so gets the second shape, whose attribute contains a false
  // list end. The differing lengths shift the entries against the piece borders.
  for (int i = 0; i < 30000; ++i) {
    std::string shape = shapes[i % 4];
    shape.replace(shape.find('%'), 1, std::to_string(i));
    text += shape;
  }
  text += "</List>\n<Tail>t</Tail>\n</R>\n";
  ASSERT_GT(text.size(), 4u * 256 * 1024) << "the list must span several pieces";
  const std::string path = Write(text);
  const test::TListReading streamed = test::StreamedList(path, "List");
  ASSERT_TRUE(streamed.Read);
  EXPECT_EQ(streamed, test::WholeList(path, "List"));
  // Tail stands after the list, so finding it in Root shows that reading went on past the list's
  // end.
  EXPECT_NE(streamed.Root.find("<Tail>t</Tail>"), std::string::npos)
      << streamed.Root.substr(0, 200);

  // Damage in the middle of a later piece refuses the whole list.
  const std::size_t late = text.find("<E n='25001'");
  for (const char* damage : {"<E n='25001 ", "</X><E n='25001'", "<E n='25001'<"}) {
    std::string damaged = text;
    // The 12 characters replaced are exactly the start of entry 25001 up to its closing quote. The
    // three replacements drop that quote, add an end tag that matches nothing, and put an opening
    // bracket inside the tag.
    damaged.replace(late, 12, damage);
    EXPECT_FALSE(test::StreamedList(Write(damaged), "List").Read) << damage;
    EXPECT_FALSE(test::WholeList(Write(damaged), "List").Read) << damage;
  }
}

TEST_F(XmlListStreamTest, TheDataFileCapHolds) {
  std::string error;
  EXPECT_FALSE(
      test::StreamedList((Root() / "missing.xml").string(), "List", kListPieceBytes, &error).Read);
  EXPECT_FALSE(error.empty());
  const std::string path = Write("<R><List><E/></List></R>");
  std::filesystem::resize_file(path, 4ull << 30);
  EXPECT_FALSE(test::StreamedList(path, "List", kListPieceBytes, &error).Read);
  // The zero bytes that now follow the document could fail as bad markup too, so the message is
  // checked to prove that the size was the reason.
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
}

}  // namespace
}  // namespace korvel
