// Jx_XmlNode and Jx_XmlAttr: lookups, edits and moves on small documents.
#include <gtest/gtest.h>

#include <string>

#include <libxml/tree.h>

#include "host/jx_xmlattr.h"
#include "host/jx_xmldoc.h"
#include "host/jx_xmlnode.h"
#include "xml_fixture.h"

namespace {

// GoogleTest builds a new fixture object for each test, so doc carries no tree from one test into
// the next. Within a test Load may run again on the same doc; the tests then call Root() afresh
// instead of reusing cursors into the earlier tree.
class XmlNodeTest : public ::testing::Test {
 protected:
  // A failed ASSERT returns from this helper alone. The test is marked failed, but its body
  // carries on after the call.
  void Load(const std::string& text) { ASSERT_EQ(doc.LoadXML(text.data(), static_cast<int>(text.size())), 1); }
  Jx_XmlNode Root() { return Jx_XmlNode(doc.GetRootNode()); }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed save is
  // therefore reported and whatever is in out is still returned.
  std::string Save(const Jx_XmlNode& node) {
    Jx_XString out;
    EXPECT_EQ(node.SaveXML_NODECL(out, 0), 1);
    return out.ToUtf8();
  }
  // Building a std::string from a null pointer is undefined, so null becomes a visible marker.
  // This also keeps a missing value distinct from an empty one in the comparisons.
  std::string Str(const char* s) { return s ? s : "<null>"; }

  Jx_XmlDoc doc;
};

TEST_F(XmlNodeTest, ReadsTheProfileFixture) {
  Load(ReadXmlFixture("profile.xml"));
  Jx_XmlNode key(Root().GetChild(u"key", 0));
  ASSERT_FALSE(key.IsNull());
  EXPECT_EQ(key.GetAttrCount(), 2);
  EXPECT_EQ(Str(key.GetAttrID(1)), "vadl");
  EXPECT_EQ(Str(key.GetAttrStr("id")), "app1");
  EXPECT_EQ(key.GetAttrStr("Id"), nullptr);  // attribute names are case-sensitive
  // Starts out non-empty so that the check below proves a failed lookup clears the output string
  // rather than leaving old text in it.
  Jx_XString value(u"stale");
  EXPECT_EQ(key.GetAttrStr(u"missing", value), 0);
  EXPECT_TRUE(value.IsEmpty());

  Jx_XmlNode settings(key.GetFirstChild());
  EXPECT_EQ(settings.GetChildCount(), 3);
  // Element names compare ignoring case; the index counts matches only.
  Jx_XmlNode second(settings.GetChild("ITEM", 1));
  EXPECT_EQ(Str(second.GetAttrStr("id")), "second");
  EXPECT_EQ(Str(Jx_XmlNode(settings.GetChild(u"item", 2)).GetAttrStr("id")), "third");
  // The three items have indexes 0 to 2, so 3 is one past the end and gives null, as does a
  // negative index.
  EXPECT_EQ(settings.GetChild("item", 3), nullptr);
  EXPECT_EQ(settings.GetChild(-1), nullptr);

  EXPECT_EQ(Str(second.GetValue()), "two");
  // The mode tells how the value is stored: 1 for plain text, 2 for a CDATA section, 0 when there
  // is no value.
  EXPECT_EQ(second.GetValueMode(), 1);
  EXPECT_EQ(Str(second.GetAttrNS(1)), "urn:p");
  EXPECT_EQ(Str(second.GetAttrPrefix(1)), "p");
  EXPECT_EQ(second.GetAttrNS(0), nullptr);
  EXPECT_EQ(Str(second.GetNSAttrStr("kind", "urn:p")), "x");
  // A null URI asks for an attribute without a namespace. So "kind", which is in urn:p, is not
  // found this way, while "id" is; IsHaveAttr below goes by local name and finds "kind"
  // regardless.
  EXPECT_EQ(second.GetNSAttrStr("kind", nullptr), nullptr);
  EXPECT_EQ(Str(second.GetNSAttrStr("id", nullptr)), "second");
  EXPECT_EQ(second.IsHaveAttr(u"kind"), 1);

  Jx_XmlNode third(second.GetNext());
  EXPECT_EQ(Str(third.GetValue()), "<three>");
  EXPECT_EQ(third.GetValueMode(), 2);

  // Namespaced lookups compare name and URI ignoring case.
  EXPECT_NE(key.GetFirstNSChild(u"EXTRA", u"URN:P"), nullptr);
  EXPECT_EQ(key.GetFirstNSChild("extra", "urn:other"), nullptr);
  EXPECT_EQ(key.GetNSChild("extra", "urn:p", 1), nullptr);
  EXPECT_NE(settings.GetNextNS("extra", "urn:p"), nullptr);
  EXPECT_EQ(Str(Jx_XmlNode(key.GetFirstNSChild("extra", "urn:p")).GetValue()), "text & more");

  EXPECT_EQ(Jx_XmlNode(settings.GetParent()).GetNode(), key.GetNode());
  EXPECT_EQ(settings.GetRoot(), doc.GetRootNode());
}

// The children of a are blank text, a comment, blank text, the CDATA section and the text y. The
// value is the first non-blank piece alone, so the result is "x" and not "xy".
TEST_F(XmlNodeTest, ValueSkipsBlankText) {
  Load("<a>  \n\t<!--c--> <![CDATA[x]]>y</a>");
  EXPECT_EQ(Str(Root().GetValue()), "x");
  EXPECT_EQ(Root().GetValueMode(), 2);
  Load("<a><b/></a>");
  EXPECT_EQ(Root().GetValue(), nullptr);
  EXPECT_EQ(Root().GetValueMode(), 0);
}

TEST_F(XmlNodeTest, EmptyCursorChangesNothing) {
  Jx_XmlNode empty = Jx_XmlNode::_NullNode;
  Jx_XString out(u"kept");
  Jx_Buffer bytes;
  EXPECT_EQ(empty.GetFirstChild(), nullptr);
  EXPECT_EQ(empty.GetChild(0), nullptr);
  EXPECT_EQ(empty.GetParent(), nullptr);
  EXPECT_EQ(empty.GetChildCount(), 0);
  EXPECT_EQ(empty.GetValue(), nullptr);
  EXPECT_EQ(empty.CompareTag(u"a"), -1);
  EXPECT_EQ(empty.GetAttrStr(0), nullptr);
  EXPECT_EQ(empty.AddChild("a"), 0);
  EXPECT_EQ(empty.InsertChild(0, "a"), nullptr);
  EXPECT_EQ(empty.AddAttrStr("a", "b"), nullptr);
  EXPECT_EQ(empty.SetAttrStr(u"a", u"b"), nullptr);
  EXPECT_EQ(empty.RemoveChild(0), 0);
  EXPECT_EQ(empty.RemoveAllChild(nullptr), 0);
  EXPECT_EQ(empty.SetValue("x", 1), 0);
  EXPECT_EQ(empty.CopyTo(Root()), 0);
  EXPECT_EQ(empty.SaveXML_NODECL(out, 0), 0);
  // A save that fails leaves the output string as it was, unlike the attribute lookup, which
  // clears its output when nothing is found.
  EXPECT_EQ(out, u"kept");
  EXPECT_EQ(empty.MoveToChild(), 0);
  EXPECT_EQ(empty.MoveNextSibling(), 0);
  Jx_XmlAttr noAttr;
  EXPECT_EQ(noAttr.MoveToNext(), 0);
  EXPECT_EQ(noAttr.CompareTag(u"a"), -1);
}

TEST_F(XmlNodeTest, BuildsAndEditsATree) {
  ASSERT_EQ(doc.CreateLibXml2(), 1);
  Jx_XmlNode root = Root();
  root.SetName("drovana");
  EXPECT_EQ(root.AddChild(u"a"), 1);
  EXPECT_NE(root.AppendChild("c"), nullptr);
  EXPECT_EQ(root.AddChild(""), 0);  // a nameless element would not load again
  EXPECT_NE(root.InsertChild(1, "b"), nullptr);
  // Inserting b at 1 pushed c to index 2. Valid positions are those of existing children, 0 to 2
  // here, so 3 is refused.
  EXPECT_EQ(root.InsertChild(3, "d"), nullptr);  // never appends
  EXPECT_EQ(root.GetChildCount(), 3);
  EXPECT_EQ(Save(root), "<drovana><a/><b/><c/></drovana>");

  Jx_XmlNode a(root.GetChild(0));
  a.AddAttrStr("k", "1");
  a.AddAttrStr(u"k", u"2");  // added even when present
  a.SetAttrStr("s", "x\"<&>");
  a.SetAttrStr("s", "y");  // replaced
  // Mode 1 stores plain text. Percent sequences stay literal, markup characters are escaped on
  // saving, and the accented letter comes out as two UTF-8 bytes.
  EXPECT_EQ(a.SetValue(u"a%20b <&> \u00e9", 1), 1);
  EXPECT_EQ(Save(a), "<a k=\"1\" k=\"2\" s=\"y\">a%20b &lt;&amp;&gt; \xc3\xa9</a>");
  EXPECT_EQ(a.SetValue("]]>", 2), 1);
  EXPECT_EQ(a.SetValue("ignored", 3), 0);
  EXPECT_EQ(Str(a.GetValue()), "]]>");
  // Removes one match per call. Of the two k attributes the first goes, which leaves k="2" and s,
  // hence the count of 2.
  EXPECT_EQ(a.RemoveAttribute("k"), 1);
  EXPECT_EQ(a.RemoveAttribute("nope"), 0);
  EXPECT_EQ(a.GetAttrCount(), 2);

  // The saved text loads again with the same values.
  Jx_XString saved;
  ASSERT_EQ(doc.SaveXML(saved, "UTF-8", 1), 1);
  Jx_XmlDoc again;
  ASSERT_EQ(again.LoadXML(saved), 1);
  EXPECT_EQ(Str(Jx_XmlNode(Jx_XmlNode(again.GetRootNode()).GetChild(0)).GetValue()), "]]>");

  EXPECT_EQ(root.RemoveChild(1), 1);
  EXPECT_EQ(root.RemoveChild(5), 0);
  EXPECT_EQ(root.RemoveChild(a.GetChild(0)), 0);  // not a child of root
  // With b already gone the children are a and c, so index 1 now names c.
  EXPECT_EQ(root.RemoveChild(root.GetChild(1)), 1);
  // The text "]]>" would end a CDATA section early, so the saved form splits it over two sections,
  // "]]" and ">".
  EXPECT_EQ(Save(root), "<drovana><a k=\"2\" s=\"y\"><![CDATA[]]]]><![CDATA[>]]></a></drovana>");
  EXPECT_EQ(root.RemoveAllAttribute(a.GetNode()), 1);
  EXPECT_EQ(root.RemoveAllAttribute(a.GetNode()), 0);
  root.Clear(nullptr);
  EXPECT_EQ(Save(root), "<drovana/>");
  EXPECT_EQ(root.RemoveAllChild(nullptr), 0);

  // The cursor itself moves to the new child, so root stands on x here until MoveToParent brings
  // it back. It then ends on w, inserted before x.
  EXPECT_EQ(root.AddAndMoveToChild("x"), 1);
  EXPECT_EQ(root.CompareTag(u"X"), 0);
  EXPECT_EQ(root.MoveToParent(), 1);
  EXPECT_EQ(root.InsertAndMoveToChild(0, "w"), 1);
  EXPECT_EQ(root.CompareTag(u"w"), 0);

  // An entity reference's child is the entity's declaration, which the
  // document type keeps: it is no child to remove.
  Load("<!DOCTYPE r [<!ENTITY e 'x'>]><r>&e;</r>");
  // The check needs the parser to have kept &e; as a reference node. Were entities substituted on
  // load, this would be a text node and the assertion below would stop the test.
  xmlNode* reference = Root().GetNode()->children;
  ASSERT_EQ(reference->type, XML_ENTITY_REF_NODE);
  EXPECT_EQ(Root().RemoveAllChild(reference), 0);
  EXPECT_EQ(Save(Root()), "<r>&e;</r>");
}

TEST_F(XmlNodeTest, MovesCursorAndNodes) {
  Load("<r><a/>t<b/><c/></r>");
  Jx_XmlNode cur = Root();
  ASSERT_EQ(cur.MoveToChild(), 1);
  EXPECT_EQ(cur.MoveToNext(), 1);  // skips the text
  EXPECT_EQ(cur.CompareTag(u"b"), 0);
  EXPECT_EQ(cur.MoveToPrev(), 1);
  EXPECT_EQ(cur.CompareTag(u"a"), 0);

  // A separate cursor on the same element. MoveNextSibling and MovePrevSibling reorder the tree,
  // while MoveToNext and MoveToPrev just move the cursor.
  Jx_XmlNode a = cur;
  EXPECT_EQ(a.MovePrevSibling(), 0);
  EXPECT_EQ(a.MoveNextSibling(), 1);
  // The element lands directly after the next element, b, and the text t stays where it was.
  EXPECT_EQ(Save(Root()), "<r>t<b/><a/><c/></r>");
  EXPECT_EQ(a.MoveNextSibling(), 1);
  EXPECT_EQ(a.MoveNextSibling(), 0);
  EXPECT_EQ(Jx_XmlNode(Root().GetChild(0)).MovePrevSibling(), 0);
  EXPECT_EQ(Save(Root()), "<r>t<b/><c/><a/></r>");

  Jx_XmlNode last(Root().GetChild(2));
  EXPECT_EQ(last.MoveToNext(), 0);
  // Stepping past the last element empties a node cursor. An attribute cursor behaves differently
  // and stays on its last attribute.
  EXPECT_TRUE(last.IsNull());

  // From the root, the parent is the document node: nothing element-only
  // applies there.
  Jx_XmlNode top = Root();
  ASSERT_EQ(top.MoveToParent(), 1);
  EXPECT_EQ(top.GetFirstAttr(), nullptr);
  EXPECT_EQ(top.SetValue("x", 1), 0);
  EXPECT_EQ(top.AddAttrStr("k", "v"), nullptr);
  EXPECT_EQ(top.GetChildCount(), 1);
  EXPECT_EQ(top.MoveToParent(), 0);
}

TEST_F(XmlNodeTest, AttributeCursor) {
  Load("<r a='1' b='2'/>");
  Jx_XmlAttr attr(Root().GetFirstAttr());
  EXPECT_EQ(attr.CompareTag(u"A"), 0);
  EXPECT_EQ(attr.MoveToPrev(), 0);
  EXPECT_EQ(attr.MoveToNext(), 1);
  EXPECT_EQ(attr.MoveToNext(), 0);  // stays on the last one
  EXPECT_EQ(attr.CompareTag(u"b"), 0);
  // The sign is that of the argument compared with the attribute's name: a sorts before b, so the
  // result is negative. An empty cursor returns -1 too, so a negative result alone does not prove
  // that there is a name.
  EXPECT_LT(attr.CompareTag(u"a"), 0);
}

TEST_F(XmlNodeTest, CopiesWithPrefixesAndChildren) {
  Load("<r xmlns:p='urn:p'><p:s xmlns:p='urn:p' xmlns='urn:d' p:k='v' n='m'>val<!--c--><i x='1'><j/></i></p:s>"
       "<t/></r>");
  Jx_XmlNode source(Root().GetChild(0));
  Jx_XmlNode target(Root().GetChild(1));
  ASSERT_EQ(source.CopyTo(target), 1);
  // The target takes over the name, prefix, attributes and text value. The comment and the child
  // element are left out, and the default namespace declaration is not carried over.
  EXPECT_EQ(Save(target), "<p:s xmlns:p=\"urn:p\" p:k=\"v\" n=\"m\">val</p:s>");

  Jx_XmlNode deep(Root().AppendChild("u"));
  ASSERT_EQ(source.CopyAllTo(deep), 1);
  EXPECT_EQ(Save(deep), "<p:s xmlns:p=\"urn:p\" p:k=\"v\" n=\"m\">val<!--c--><i x=\"1\"><j/></i></p:s>");

  // Copying into its own subtree would never end.
  EXPECT_EQ(source.CopyAllTo(Jx_XmlNode(source.GetChild(0))), 0);
  // Copying an element onto itself succeeds and must not lose or double its attributes. The count
  // is 2, for p:k and n, because namespace declarations are not counted.
  EXPECT_EQ(source.CopyTo(source), 1);
  EXPECT_EQ(source.GetAttrCount(), 2);

  // A subtree deeper than the copy recursion allows is refused whole.
  Jx_XmlNode chain(Root().AppendChild("deep"));
  Jx_XmlNode cursor = chain;
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(cursor.AddAndMoveToChild("n"), 1);
  Jx_XmlNode copy(Root().AppendChild("copy"));
  EXPECT_EQ(chain.CopyAllTo(copy), 0);
  // The refusal comes before the target is touched, so it keeps even its own name.
  EXPECT_EQ(Save(copy), "<copy/>");

  // Onto its own ancestor the copied value would replace the ancestor's
  // children, the source among them, before the source's children are read.
  Load("<r><a>text<b/></a></r>");
  EXPECT_EQ(Jx_XmlNode(Root().GetChild(0)).CopyAllTo(Root()), 0);
  EXPECT_EQ(Save(Root()), "<r><a>text<b/></a></r>");
}

}  // namespace
