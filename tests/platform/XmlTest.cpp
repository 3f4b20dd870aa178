// The XML DOM document: MSXML on Windows, pugixml elsewhere, read the same way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Com.h"
#include "platform/ErrorCodes.h"
#include "platform/Xml.h"

namespace {

// Loads XML text and checks which nodes, names and texts the DOM wrapper reports. Load hands out
// the document node, and the tests go down from it by child list, index or last child. A lookup
// that finds nothing returns S_FALSE with an empty node, which is different from an error. COM is
// initialized around each test.
class XmlDom : public ::testing::Test {
 protected:
  void SetUp() override { plat::CoInitialize(); }
  void TearDown() override { plat::CoUninitialize(); }

  // Loads the text; the document node.
  plat::XmlNode Load(const char16_t* text, bool expectLoaded = true) {
    // Created anew on each call, so one test can load several texts in turn.
    EXPECT_EQ(document_.Create(), S_OK);
    bool loaded = false;
    // Text that does not parse gives S_FALSE and a false flag, not a failure code.
    EXPECT_EQ(document_.LoadXML(text, &loaded), expectLoaded ? S_OK : S_FALSE);
    EXPECT_EQ(loaded, expectLoaded);
    plat::XmlNode node;
    EXPECT_EQ(document_.AsNode(&node), S_OK);
    return node;
  }

  static std::u16string Name(const plat::XmlNode& node) {
    std::u16string name;
    EXPECT_EQ(node.GetNodeName(&name), S_OK);
    return name;
  }

  static std::vector<std::u16string> ChildNames(const plat::XmlNode& node) {
    plat::XmlNodeList children;
    EXPECT_EQ(node.GetChildNodes(&children), S_OK);
    long count = 0;
    EXPECT_EQ(children.GetLength(&count), S_OK);
    std::vector<std::u16string> names;
    for (long i = 0; i < count; ++i) {
      plat::XmlNode child;
      EXPECT_EQ(children.GetItem(i, &child), S_OK);
      names.push_back(Name(child));
    }
    // The index equal to the count is the first past the end, so each use of this helper also
    // checks the list's upper bound.
    plat::XmlNode past;
    EXPECT_EQ(children.GetItem(count, &past), S_FALSE);
    EXPECT_FALSE(past);
    return names;
  }

 private:
  plat::XmlDocument document_;
};

TEST_F(XmlDom, CommentsAndInstructionsAreNodesAndBlankTextIsNot) {
  plat::XmlNode doc = Load(
      u"<?xml version=\"1.0\"?>\r\n<!-- before -->\r\n<root>\r\n  <A>x</A>\r\n  <!-- inside -->\r\n  <?pi data?>\r\n"
      u"  <B/>\r\n</root>\r\n<!-- after -->\r\n");
  // The XML declaration counts as a node named "xml", while the line breaks between the nodes give
  // none.
  EXPECT_EQ(ChildNames(doc), (std::vector<std::u16string>{u"xml", u"#comment", u"root", u"#comment"}));
  plat::XmlNode last;
  ASSERT_EQ(doc.GetLastChild(&last), S_OK);
  EXPECT_EQ(Name(last), u"#comment") << "a comment after the root element is the document's last node";

  plat::XmlNodeList top;
  ASSERT_EQ(doc.GetChildNodes(&top), S_OK);
  plat::XmlNode root;
  // Index 2 is the root element, after the declaration and the first comment.
  ASSERT_EQ(top.GetItem(2, &root), S_OK);
  EXPECT_EQ(ChildNames(root), (std::vector<std::u16string>{u"A", u"#comment", u"pi", u"B"}));
  plat::XmlNode lastOfB;
  plat::XmlNodeList rootChildren;
  ASSERT_EQ(root.GetChildNodes(&rootChildren), S_OK);
  plat::XmlNode b;
  ASSERT_EQ(rootChildren.GetItem(3, &b), S_OK);
  // B has no content, so it has no last child.
  EXPECT_EQ(b.GetLastChild(&lastOfB), S_FALSE);
  EXPECT_FALSE(lastOfB);
}

TEST_F(XmlDom, TextIsTheTrimmedTextOfTheDescendants) {
  plat::XmlNode doc = Load(u"<r>\n  <a>  one <b>two</b><![CDATA[<three>]]> </a>\n</r>");
  plat::XmlNode root;
  ASSERT_EQ(doc.GetLastChild(&root), S_OK);
  std::u16string text;
  ASSERT_EQ(root.GetText(&text), S_OK);
  // Only the outer ends are trimmed: "  one ", "two", "<three>" and " " join, and the space after
  // "one" stays. The CDATA section counts as plain text, brackets included.
  EXPECT_EQ(text, u"one two<three>");
  plat::XmlNodeList children;
  ASSERT_EQ(root.GetChildNodes(&children), S_OK);
  long count = 0;
  ASSERT_EQ(children.GetLength(&count), S_OK);
  EXPECT_EQ(count, 1) << "the whitespace around <a> is not kept";
}

TEST_F(XmlDom, UnreadableTextLoadsAsAnEmptyDocument) {
  // A tag left open, no text at all, no element, and two root elements.
  for (const char16_t* text : {u"<root><open></root>", u"", u"just text", u"<a/><b/>"}) {
    plat::XmlNode doc = Load(text, false);
    plat::XmlNode last;
    // The document node itself is still there after a failed load; it just has no children.
    EXPECT_EQ(doc.GetLastChild(&last), S_FALSE);
    EXPECT_FALSE(last);
  }
}

}  // namespace
