/*
 * Checks how values are read from parsed XML and how documents are loaded before that. The reader
 * tests parse short texts in memory and pin down when a default is used, when text is returned as
 * it stands and when TXmlReadError is thrown. The loader tests write files and run the ordinary
 * and the large-document loader over them, expecting the same acceptance and the same values. The
 * last tests feed in extreme nesting, entity definitions, oversized files and a named pipe.
 */
#include "config/XmlValueReaders.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/DataFileCap.h"

namespace korvel {
namespace {

// The caller supplies the document because the returned node is only a handle into it and is valid
// no longer than the document lives.
pugi::xml_node Parse(pugi::xml_document& document, const std::string& text) {
  std::string error;
  EXPECT_TRUE(LoadXmlText(text, document, &error)) << error;
  return document.document_element();
}

TEST(ReadElementText, EmptyChildGivesEmptyTextAndAbsentChildGivesDefault) {
  pugi::xml_document document;
  const auto root = Parse(document, "<r><Empty/><Pair></Pair><Blank>  </Blank><V>x</V><V>y</V></r>");
  EXPECT_EQ(ReadElementText(root, "Empty", "default"), "");
  EXPECT_EQ(ReadElementText(root, "Pair", "default"), "");
  // White space alone counts as text here, unlike in an attribute, where ReadAttributeText falls
  // back to the default.
  EXPECT_EQ(ReadElementText(root, "Blank", "default"), "  ");
  EXPECT_EQ(ReadElementText(root, "Missing", "default"), "default");
  EXPECT_EQ(ReadElementText(root, "V", "default"), "x") << "the first child of a name counts";
}

TEST(ReadElementText, CdataOnlyChildKeepsMarkupCharacters) {
  pugi::xml_document document;
  const auto root = Parse(document,
                          "<r><A><![CDATA[<b>Fish & Chips</b> ]]></A>"
                          "<B>\n  <![CDATA[a<b]]>\n</B><C>&lt;&amp;</C></r>");
  EXPECT_EQ(ReadElementText(root, "A", ""), "<b>Fish & Chips</b> ");
  // The line breaks and blanks around the CDATA section are dropped, while the blank inside A's
  // section is kept.
  EXPECT_EQ(ReadElementText(root, "B", ""), "a<b");
  EXPECT_EQ(ReadElementText(root, "C", ""), "<&");
  EXPECT_EQ(ReadNodeText(root.child("A"), "d"), "<b>Fish & Chips</b> ");
  EXPECT_EQ(ReadNodeText(pugi::xml_node(), "d"), "d");
}

TEST(ReadElementText, MissingElementIsAnError) {
  // A null parent is an error even though a default is given; the default covers only a child
  // missing from an existing parent.
  EXPECT_THROW(ReadElementText(pugi::xml_node(), "A", ""), TXmlReadError);
  EXPECT_THROW(ReadElementBool(pugi::xml_node(), "A", true), TXmlReadError);
  EXPECT_THROW(ReadElementInteger(pugi::xml_node(), "A", 1), TXmlReadError);
}

TEST(ReadAttributeText, BlankAttributeGivesDefaultOtherwiseUntrimmedValue) {
  pugi::xml_document document;
  const auto root = Parse(document, "<r blank='   ' empty='' padded=' 2.0 '/>");
  EXPECT_EQ(ReadAttributeText(root, "blank", "d"), "d");
  EXPECT_EQ(ReadAttributeText(root, "empty", "d"), "d");
  EXPECT_EQ(ReadAttributeText(root, "missing", "d"), "d");
  EXPECT_EQ(ReadAttributeText(root, "padded", "d"), " 2.0 ");
}

TEST(ReadElementBool, FirstCharacterDecidesIgnoringCase) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {{"Yes", true}, {"yes", true}, {"True", true}, {"t", true}, {"1", true},
                        {"No", false}, {"n", false}, {"False", false}, {"f", false}, {"0", false},
                        {"Trouble", true}};
  for (const Case& c : cases) {
    pugi::xml_document document;
    const auto root = Parse(document, std::string("<r><B>") + c.text + "</B></r>");
    // The default is the opposite of the expected value, so a reader that ignored the text and
    // returned the default would fail.
    EXPECT_EQ(ReadElementBool(root, "B", !c.expected), c.expected) << c.text;
  }
  // An element that is present but unreadable throws instead of giving the default. The text is
  // not trimmed: " True" fails because its first character is a blank.
  for (const char* bad : {"", "maybe", " True", "2"}) {
    pugi::xml_document document;
    const auto root = Parse(document, std::string("<r><B>") + bad + "</B></r>");
    EXPECT_THROW(ReadElementBool(root, "B", true), TXmlReadError) << '"' << bad << '"';
  }
  pugi::xml_document document;
  const auto root = Parse(document, "<r/>");
  EXPECT_TRUE(ReadElementBool(root, "B", true));
  EXPECT_FALSE(ReadElementBool(root, "B", false));
}

TEST(ReadElementInteger, DecimalOrError) {
  pugi::xml_document document;
  const auto root = Parse(document,
                          "<r><A>42</A><B>-7</B><C> 12 </C><D>12a</D><E></E><F>99999999999</F>"
                          "<G>0x10</G><H>+-3</H></r>");
  EXPECT_EQ(ReadElementInteger(root, "A", 0), 42);
  EXPECT_EQ(ReadElementInteger(root, "B", 0), -7);
  // Blanks around a number are accepted, unlike those before a boolean.
  EXPECT_EQ(ReadElementInteger(root, "C", 0), 12);
  EXPECT_EQ(ReadElementInteger(root, "Missing", 5), 5);
  // In order: trailing letter, empty text, a number beyond the 32-bit range (the largest is
  // 2147483647), hexadecimal notation and a double sign.
  for (const char* bad : {"D", "E", "F", "G", "H"}) {
    EXPECT_THROW(ReadElementInteger(root, bad, 0), TXmlReadError) << bad;
  }
}

class LoadXmlDocumentTest : public test::HermeticTest {};

// Both file loaders, which must agree on what they accept and on the values read.
std::string buffer;
using FileLoader = bool (*)(const std::string&, pugi::xml_document&, std::string*);
// Lambdas without captures convert to plain function pointers, which gives both loaders one
// signature. The second passes the buffer at namespace scope, which outlives the documents local
// to the tests.
const FileLoader kLoaders[] = {
    [](const std::string& path, pugi::xml_document& document, std::string* error) {
      return LoadXmlDocument(path, document, error);
    },
    [](const std::string& path, pugi::xml_document& document, std::string* error) {
      return LoadLargeXmlDocument(path, buffer, document, error);
    }};

TEST_F(LoadXmlDocumentTest, AcceptsByteOrderMarkAndRejectsDocumentsThatAreNotWellFormed) {
  const auto path = Root() / "doc.xml";
  for (const FileLoader load : kLoaders) {
    test::WriteTextFile(path, "\xEF\xBB\xBF<r><A>\xC3\xA9</A></r>");
    pugi::xml_document document;
    ASSERT_TRUE(load(path.string(), document, nullptr));
    EXPECT_EQ(ReadElementText(document.document_element(), "A", ""), "\xC3\xA9");

    // The explicit length carries the text past the zero byte. Cut off there, it would be a
    // complete document and would load.
    test::WriteTextFile(path, std::string("<r/>\0 <r/>", 9));
    EXPECT_FALSE(load(path.string(), document, nullptr)) << "a zero byte ends no document";
    // Beyond broken tags, the list has references to characters that XML forbids (zero and the
    // surrogate D800) and to nbsp, an entity that HTML defines but XML does not.
    const char* broken[] = {"<r><A>x</A>",      "<r><A>x</r>",  "",
                            "<a/><b/>",         "<r/>trailing", "<r/>1",
                            "not xml at all",   "<r><A>x</A",   "<r>a & b</r>",
                            "<r a='1' a='2'/>", "<r>&#0;</r>",  "<r>&#xD800;</r>",
                            "<r a='&nbsp;'/>"};
    for (const char* text : broken) {
      test::WriteTextFile(path, text);
      std::string error;
      EXPECT_FALSE(load(path.string(), document, &error)) << text;
      EXPECT_FALSE(error.empty()) << text;
      // This document held a good tree from the first load, so the check also shows that a failed
      // load does not leave earlier content behind.
      EXPECT_FALSE(document.document_element()) << "a failed load leaves no half document";
    }
    EXPECT_FALSE(load((Root() / "missing.xml").string(), document, nullptr));
    EXPECT_FALSE(load(Root().string(), document, nullptr)) << "a folder is not a document";
  }
}

TEST_F(LoadXmlDocumentTest, LargeDocumentsReadTheSameValues) {
  const auto path = Root() / "list.xml";
  test::WriteTextFile(path,
                      "<r><A><![CDATA[<b>Fish & Chips</b> ]]></A><B>\n  <![CDATA[a<b]]>\n</B>"
                      "<C>&lt;&amp;</C><D>  </D><E/><F>x<!-- note -->y</F><G>1</G><G>2</G>"
                      "<H n='&quot;q&quot;'>text</H></r>");
  pugi::xml_document small;
  pugi::xml_document large;
  ASSERT_TRUE(LoadXmlDocument(path.string(), small));
  ASSERT_TRUE(LoadLargeXmlDocument(path.string(), buffer, large));
  for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H", "Missing"}) {
    EXPECT_EQ(ReadElementText(large.document_element(), name, "default"),
              ReadElementText(small.document_element(), name, "default"))
        << name;
  }
  // Agreement alone would also hold if both loaders were wrong, so two values are checked
  // outright. The comment splits the text of F into two nodes, and the reader joins them.
  EXPECT_EQ(ReadElementText(large.document_element(), "F", ""), "xy");
  EXPECT_EQ(ReadAttributeText(large.document_element().child("H"), "n", ""), "\"q\"");
}

TEST_F(LoadXmlDocumentTest, HostileDocumentsDoNotCrashOrExpand) {
  pugi::xml_document document;
  // Deep nesting, closed and unclosed.
  std::string deep;
  // Half a million open tags fail for want of their ends. Once the matching end tags are appended
  // the same depth must load, so nesting is not refused as such, and parsing it must not exhaust
  // the stack.
  for (int i = 0; i < 500000; ++i) deep += "<a>";
  EXPECT_FALSE(LoadXmlText(deep, document));
  for (int i = 0; i < 500000; ++i) deep += "</a>";
  EXPECT_TRUE(LoadXmlText(deep, document));

  // Entity definitions are never expanded, so a "billion laughs" stays a few bytes.
  std::string bomb = "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY a 'aaaaaaaaaa'>";
  // Each entity from b to j refers ten times to the one before it. With ten characters in a, a
  // full expansion of j would be 10 to the power of 10 characters; the unexpanded reference has
  // three.
  for (int i = 1; i < 10; ++i) {
    bomb += "<!ENTITY " + std::string(1, static_cast<char>('a' + i)) + " '";
    for (int j = 0; j < 10; ++j) bomb += "&" + std::string(1, static_cast<char>('a' + i - 1)) + ";";
    bomb += "'>";
  }
  bomb += "<!ENTITY ext SYSTEM 'file:///etc/passwd'>]><r><A>&j;</A><B>&ext;</B></r>";
  ASSERT_TRUE(LoadXmlText(bomb, document));
  EXPECT_LT(ReadElementText(document.document_element(), "A", "").size(), 10u);
  // The external entity names a system file whose lines would include "root:" if it had been read
  // in.
  EXPECT_EQ(ReadElementText(document.document_element(), "B", "").find("root:"), std::string::npos);

  // Deeply nested declarations inside a document type.
  std::string doctype = "<!DOCTYPE r [";
  for (int i = 0; i < 200000; ++i) doctype += "<![";
  EXPECT_FALSE(LoadXmlText(doctype + "<r/>", document));
}

TEST_F(LoadXmlDocumentTest, FilesPastTheDataFileCapAreRefusedBeforeReading) {
  const auto path = Root() / "big.xml";
  pugi::xml_document document;
  // The two tags take 3 and 4 characters, so cap minus 7 blanks makes the file exactly as long as
  // the cap.
  std::string text = "<r>" + std::string(kDataFileCapBytes - 7, ' ') + "</r>";
  test::WriteTextFile(path, text);
  EXPECT_TRUE(LoadXmlDocument(path.string(), document)) << "a file of exactly the cap is read";

  std::string error;
  // A blank after the root element is still well-formed, so only the one extra byte can cause the
  // refusal.
  test::WriteTextFile(path, text + " ");
  EXPECT_FALSE(LoadXmlDocument(path.string(), document, &error));
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
  // Sparse: 4 GiB that would take seconds and all the memory to read, refused at once.
  std::filesystem::resize_file(path, 4ull << 30);
  // Filled beforehand so that the check below shows a refused read clears the caller's text.
  std::string content = "left over";
  EXPECT_FALSE(ReadDataFile(path.string(), content, &error));
  EXPECT_TRUE(content.empty());
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;

  // A named pipe is no data file, and asking for it does not wait for a writer.
  const auto pipe = Root() / "pipe.xml";
  // Opening a pipe for reading normally blocks until a writer appears, and none does here, so a
  // plain open would hang the test.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(ReadDataFile(pipe.string(), content, &error));
  EXPECT_NE(error.find("Not a readable file"), std::string::npos) << error;
}

}  // namespace
}  // namespace korvel
