// The script DOM wrappers: navigation, edits, character data, ownership and
// lifetime (wrappers never reach freed nodes), and serialisation.
#include <gtest/gtest.h>
#include <unistd.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>
#include <v8.h>

#include <memory>
#include <string>

#include "common/test_isolate.h"
#include "host/jx_domcontentnode.h"
#include "host/jx_domdocument.h"
#include "host/jx_domelement.h"
#include "host/xml_fixture.h"

namespace {

using Node = std::unique_ptr<Jx_DomNode>;

std::string Utf8(const Jx_XString& s) { return s.ToUtf8(); }

// Getters such as GetDocumentElement return a new wrapper that the caller must delete, hence the
// Node around it. A failed load is only recorded here and does not stop the test, so the result
// may be null and some tests assert it before use.
Node Load(Jx_DomDocument& doc, const char16_t* text) {
  EXPECT_EQ(doc.LoadXml(u"mem:doc.xml", text), 0);
  return Node(doc.GetDocumentElement());
}

// Ignores what SaveXml returns, so a failed save shows up only as text that does not match.
std::string Xml(Jx_DomNode* node) {
  Jx_XString out;
  node->SaveXml(out, u"");
  return Utf8(out);
}

// The serialisation with the indentation taken out.
std::string Flat(Jx_DomNode* node) {
  // Drops each line break together with the spaces right after it, so "<r>\n  <b/>\n</r>" becomes
  // "<r><b/></r>". Spaces that follow no line break stay. Line breaks inside text content would go
  // as well, so use it only on trees whose text holds none.
  std::string text = Xml(node), flat;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') {
      flat += text[i];
      continue;
    }
    while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
  }
  return flat;
}

// The cast is unchecked: pass only wrappers whose node is an element. A null Node stays null.
Jx_DomElement* E(const Node& n) { return static_cast<Jx_DomElement*>(n.get()); }
Jx_DomContentNode* C(const Node& n) { return static_cast<Jx_DomContentNode*>(n.get()); }

TEST(DomNode, NavigatesAndReads) {
  Jx_DomDocument doc;
  Node root = Load(doc, u"<?xml version='1.0'?>\n<r a='1'>\n<b>x</b><!--c--><![CDATA[d]]><?pi e?></r>");
  // The numbers are the DOM nodeType constants: 1 element, 2 attribute, 4 CDATA section, 7
  // processing instruction, 8 comment, 9 document, 11 fragment.
  EXPECT_EQ(doc.GetNodeType(), 9);
  EXPECT_EQ(Utf8(doc.GetDocumentURI()), "mem:doc.xml");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetNodeType(), 1);
  EXPECT_EQ(Utf8(root->GetNodeName()), "r");
  EXPECT_EQ(root->GetLineNumber(), 2);
  EXPECT_EQ(root->HasAttributes(), 1);
  EXPECT_EQ(root->HasChildNodes(), 1);

  Node b(root->GetFirstChild());
  EXPECT_EQ(Utf8(b->GetNodeName()), "b");
  EXPECT_EQ(Utf8(b->GetNodeValue()), "");  // elements have no value
  Node comment(b->GetNextSibling());
  EXPECT_EQ(comment->GetNodeType(), 8);
  EXPECT_EQ(Utf8(comment->GetNodeValue()), "c");
  Node pi(root->GetLastChild());
  EXPECT_EQ(pi->GetNodeType(), 7);
  EXPECT_EQ(Utf8(pi->GetNodeValue()), "e");
  Node cdata(pi->GetPrevSibling());
  EXPECT_EQ(cdata->GetNodeType(), 4);
  Node top(root->GetParent());
  EXPECT_EQ(top->GetNodeType(), 9);
  EXPECT_EQ(top->GetParent(), nullptr);
  EXPECT_EQ(top->GetNextSibling(), nullptr);

  Node attr(E(root)->GetAttributeNode(u"a"));
  EXPECT_EQ(attr->GetNodeType(), 2);
  EXPECT_EQ(Utf8(attr->GetNodeValue()), "1");
  // The parent of an attribute is its element, unlike parentNode in the W3C DOM, which is null for
  // attributes. The libxml nodes are compared because two wrappers of one node are different
  // objects.
  EXPECT_EQ(Node(attr->GetParent())->GetNode(), root->GetNode());

  // A default-constructed wrapper holds no node. Calls on it, or with it as an argument, must
  // answer with a neutral value instead of reaching through the null pointer.
  Jx_DomNode empty;
  EXPECT_EQ(empty.GetNodeType(), 0);
  EXPECT_EQ(empty.GetLineNumber(), -1);
  EXPECT_EQ(empty.GetFirstChild(), nullptr);
  EXPECT_EQ(empty.AppendChild(b.get()), nullptr);
  EXPECT_EQ(root->AppendChild(&empty), nullptr);
  EXPECT_EQ(empty.CloneNode(1), nullptr);
  Jx_XString out(u"kept");
  // SaveXml answers 0 for failure and 1 for success, while LoadXml answers 0 for success.
  EXPECT_EQ(empty.SaveXml(out, u""), 0);
}

TEST(DomNode, HtmlDocumentsReportAsDocuments) {
  // libxml gives HTML documents a node type of their own, which the wrapper must report as 9 like
  // any other document.
  htmlDocPtr html = htmlNewDoc(nullptr, nullptr);
  xmlNode* p = xmlNewDocNode(html, nullptr, reinterpret_cast<const xmlChar*>("p"), nullptr);
  xmlDocSetRootElement(html, p);
  // xmlNodeAddContent takes plain text, so the "<" is stored as it is and becomes an entity only
  // on output.
  xmlNodeAddContent(p, reinterpret_cast<const xmlChar*>("a<b"));
  {
    // The inner block ends both wrappers before xmlFreeDoc, so neither is left pointing at freed
    // memory.
    Node doc(Jx_DomNode::CreateDomNodeObject(reinterpret_cast<xmlNode*>(html)));
    EXPECT_EQ(doc->GetNodeType(), 9);
    Node para(Jx_DomNode::CreateDomNodeObject(p));
    EXPECT_EQ(Xml(para.get()), "<p>a&lt;b</p>");
  }
  xmlFreeDoc(html);  // wrapped from elsewhere: its wrappers never free it
}

TEST(DomNode, SaveXmlKeepsPercentSequences) {
  Jx_DomDocument doc;
  // If the output were URL-decoded anywhere on its way, %41 would turn into "A", %20 into a space
  // and %3C into "<", which would even break the markup.
  Node root = Load(doc, u"<r>100%41 a%20b %3C</r>");
  Node text(root->GetFirstChild());
  EXPECT_EQ(Xml(text.get()), "100%41 a%20b %3C");
  EXPECT_EQ(Xml(root.get()), "<r>100%41 a%20b %3C</r>");
  Jx_XString whole;
  ASSERT_EQ(doc.SaveXml(whole, u"UTF-8"), 1);
  EXPECT_EQ(Utf8(whole), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>100%41 a%20b %3C</r>\n");
}

TEST(DomNode, SetNodeValueStoresTextLiterally) {
  Jx_DomDocument doc;
  Node root = Load(doc, u"<r k='v'>t</r>");
  Node attr(E(root)->GetAttributeNode(u"k"));
  // The value already contains "&amp;" as five plain characters. Parsing it as markup would
  // shorten it to "&".
  attr->SetNodeValue(u"a&b<\"&amp;");
  EXPECT_EQ(Utf8(attr->GetNodeValue()), "a&b<\"&amp;");
  EXPECT_EQ(Utf8(E(root)->GetAttribute(u"k")), "a&b<\"&amp;");
  Node text(root->GetFirstChild());
  text->SetNodeValue(u"<&>");
  // Escaping happens once, on output: the literal "&amp;" becomes "&amp;amp;". The quote is
  // escaped inside the attribute, where it would otherwise end the value.
  EXPECT_EQ(Xml(root.get()), "<r k=\"a&amp;b&lt;&quot;&amp;amp;\">&lt;&amp;&gt;</r>");
  root->SetNodeValue(u"ignored");  // elements take no value
  // The text wrapper still reads its old value, so the call on the element did not replace its
  // children.
  EXPECT_EQ(Utf8(text->GetNodeValue()), "<&>");
}

TEST(DomNode, CharacterData) {
  Jx_DomDocument doc;
  Node root = Load(doc, u"<r>abcdef</r>");
  Node text(root->GetFirstChild());
  Jx_DomContentNode* t = C(text);
  EXPECT_EQ(t->GetContentLength(), 6);

  // Ranges that must be refused without changing the text: a negative offset, an offset equal to
  // the length of 6, a count of zero and a negative count.
  struct Bad {
    int offset, count;
  };
  for (Bad bad : {Bad{-1, 1}, Bad{6, 1}, Bad{0, 0}, Bad{2, -3}}) {
    EXPECT_EQ(t->DeleteData(bad.offset, bad.count), -1);
    EXPECT_EQ(t->ReplaceData(bad.offset, bad.count, u"x"), -1);
  }
  // InsertData needs an offset below the length, so adding at the end is left to AppendData.
  EXPECT_EQ(t->InsertData(6, u"x"), -1);  // not at the very end
  EXPECT_EQ(t->InsertData(0, nullptr), -1);
  EXPECT_EQ(t->AppendData(nullptr), -1);
  EXPECT_EQ(Utf8(t->GetNodeValue()), "abcdef");

  EXPECT_EQ(t->InsertData(0, u"<"), 0);
  EXPECT_EQ(t->AppendData(u">"), 0);
  EXPECT_EQ(Utf8(t->GetNodeValue()), "<abcdef>");
  EXPECT_EQ(t->DeleteData(0, 1), 0);
  // A count that runs past the end is cut to what is left. The text is now "abcdef>", 7 long, so
  // offset 6 with count 5 removes just the ">". The next call starts at 2 and leaves "ab".
  EXPECT_EQ(t->DeleteData(t->GetContentLength() - 1, 5), 0);
  EXPECT_EQ(t->DeleteData(2, 100), 0);
  EXPECT_EQ(Utf8(t->GetNodeValue()), "ab");
  // The count of 9 is cut to the single "b". The result is three UTF-16 units although é takes two
  // bytes in UTF-8, so deleting 3 units below empties it.
  EXPECT_EQ(t->ReplaceData(1, 9, u"\u00e9z"), 0);
  EXPECT_EQ(Utf8(t->GetNodeValue()), "a\u00e9z");
  EXPECT_EQ(t->DeleteData(0, 3), 0);
  EXPECT_EQ(t->GetContentLength(), 0);
  EXPECT_EQ(Xml(root.get()), "<r></r>");  // the text node stays, empty

  // Offsets count UTF-16 units, also where UTF-8 takes three bytes.
  t->SetNodeValue(u"\uac00\ub098\ub2e4");
  // SplitText cuts the text at the offset and returns the tail as a detached node owned by its
  // wrapper. The DOM standard would insert it as the next sibling instead. Offset 2 of three
  // syllables leaves two here and one in the tail.
  std::unique_ptr<Jx_DomContentNode> rest(t->SplitText(2));
  ASSERT_TRUE(rest);
  EXPECT_EQ(t->GetNodeValue(), u"\uac00\ub098");
  EXPECT_EQ(rest->GetNodeValue(), u"\ub2e4");
  EXPECT_EQ(rest->GetOwned(), 1);
  EXPECT_EQ(rest->GetNode()->parent, nullptr);
  // The remaining text is 2 units long, so offset 2 is already out of range.
  EXPECT_EQ(t->SplitText(2), nullptr);
  EXPECT_EQ(t->SplitText(-1), nullptr);
  // Offset 0 is valid: the whole text moves to the new node and this one stays behind empty.
  std::unique_ptr<Jx_DomContentNode> all(t->SplitText(0));
  EXPECT_EQ(t->GetContentLength(), 0);
  EXPECT_EQ(all->GetNodeValue(), u"\uac00\ub098");
}

TEST(DomNode, EditsTheTree) {
  Jx_DomDocument doc;
  Node root = Load(doc, u"<r><a/><b/></r>");
  Node a(root->GetFirstChild());
  Node b(root->GetLastChild());
  // On success the edit calls return the very wrapper passed in, not a new one, so the result must
  // not be put into a second Node.
  EXPECT_EQ(root->AppendChild(a.get()), a.get());  // moves to the end
  EXPECT_EQ(Flat(root.get()), "<r><b/><a/></r>");
  EXPECT_EQ(root->InsertBefore(a.get(), b.get()), a.get());
  EXPECT_EQ(Flat(root.get()), "<r><a/><b/></r>");

  // Never into itself or its own subtree; document nodes never move.
  EXPECT_EQ(a->AppendChild(root.get()), nullptr);
  EXPECT_EQ(a->AppendChild(a.get()), nullptr);
  Node top(root->GetParent());
  EXPECT_EQ(a->AppendChild(top.get()), nullptr);
  // The new node comes first and the old one second. Here root would take the place of its own
  // child a, which would make a cycle.
  EXPECT_EQ(root->ReplaceChild(root.get(), a.get()), nullptr);
  EXPECT_EQ(a->InsertBefore(root.get(), a.get()), nullptr);
  Node loose(doc.CreateElement(u"loose"));
  EXPECT_EQ(root->InsertBefore(a.get(), loose.get()), nullptr);  // the reference stands in no tree
  // Nothing goes into an attribute's value.
  E(root)->SetAttribute(u"k", u"v");
  Node k(E(root)->GetAttributeNode(u"k"));
  // libxml keeps an attribute's value as child nodes of the attribute, so there is a real
  // reference node and the refusals below do not come from a missing one.
  Node value(k->GetFirstChild());
  EXPECT_EQ(k->ReplaceChild(a.get(), value.get()), nullptr);
  EXPECT_EQ(k->InsertBefore(a.get(), value.get()), nullptr);
  EXPECT_EQ(k->AppendChild(a.get()), nullptr);
  E(root)->RemoveAttribute(u"k");
  // None of the refused calls may leave a half-done change, such as a node unlinked but not linked
  // again.
  EXPECT_EQ(Flat(root.get()), "<r><a/><b/></r>");

  Node c(doc.CreateElement(u"c"));
  EXPECT_EQ(c->GetOwned(), 0);  // it belongs to the document
  EXPECT_EQ(root->ReplaceChild(c.get(), a.get()), a.get());
  // Owned means that this wrapper frees the node when it ends. Taking a node out of the tree gives
  // its wrapper that duty, since nothing else would free it.
  EXPECT_EQ(a->GetOwned(), 1);
  EXPECT_EQ(Flat(root.get()), "<r><c/><b/></r>");
  EXPECT_EQ(root->RemoveChild(b.get()), b.get());
  EXPECT_EQ(b->GetOwned(), 1);
  EXPECT_EQ(Flat(root.get()), "<r><c/></r>");

  Node frag(doc.CreateDocumentFragment());
  EXPECT_EQ(frag->GetNodeType(), 11);
  Node comment(doc.CreateComment(u"n"));
  Node cdata(doc.CreateCDATASection(u"]]>"));
  EXPECT_EQ(c->AppendChild(comment.get()), comment.get());
  EXPECT_EQ(c->AppendChild(cdata.get()), cdata.get());
  // "]]>" would end a CDATA section early, so the one node is written as two sections, the first
  // holding "]]" and the second ">".
  EXPECT_EQ(Xml(c.get()), "<c><!--n--><![CDATA[]]]]><![CDATA[>]]></c>");
}

TEST(DomNode, MergedTextNodesEmptyTheirWrappers) {
  Jx_DomDocument doc;
  Node root = Load(doc, u"<r>a</r>");
  Node text(doc.CreateTextNode(u"b"));
  // A second wrapper on the same node, to show that wrappers other than the one passed to
  // AppendChild are emptied too.
  Node other(Jx_DomNode::CreateDomNodeObject(text->GetNode()));
  Jx_DomNode* result = root->AppendChild(text.get());
  // The library merged "b" into "a" and freed it.
  EXPECT_EQ(result, text.get());
  EXPECT_EQ(text->GetNode(), nullptr);
  EXPECT_EQ(other->GetNode(), nullptr);
  EXPECT_EQ(other->GetNodeType(), 0);
  EXPECT_EQ(Xml(root.get()), "<r>ab</r>");
}

TEST(DomNode, OwnershipAndLifetime) {
  Jx_DomDocument doc;
  Node root = Load(doc, u"<r><a><i/></a><b/></r>");
  Node a(root->GetFirstChild());
  Node inner(a->GetFirstChild());
  Node second(Jx_DomNode::CreateDomNodeObject(a->GetNode()));

  // Removed, then its wrapper ends: the subtree is freed and every other
  // wrapper on it is emptied.
  root->RemoveChild(a.get());
  // RemoveChild made this wrapper the owner, so its end frees a together with i. The wrappers
  // inner and second still exist and must read as empty afterwards.
  a.reset();
  EXPECT_EQ(second->GetNode(), nullptr);
  EXPECT_EQ(inner->GetNode(), nullptr);

  // Removed, then linked again through another wrapper: the first one's
  // end frees nothing.
  Node b(root->GetFirstChild());
  Node bAgain(Jx_DomNode::CreateDomNodeObject(b->GetNode()));
  root->RemoveChild(b.get());
  EXPECT_EQ(root->AppendChild(bAgain.get()), bAgain.get());
  b.reset();
  // Had b kept its ownership after the node was linked again, its end would have freed a node that
  // is in the tree.
  EXPECT_EQ(Flat(root.get()), "<r><b/></r>");

  // The document outlives the wrapper that loaded it while nodes are held,
  // detached ones included.
  auto owner = std::make_unique<Jx_DomDocument>();
  Node kept = Load(*owner, u"<x><y k='1'>t</y></x>");
  Node y(kept->GetFirstChild());
  kept->RemoveChild(y.get());
  owner.reset();
  EXPECT_EQ(Xml(kept.get()), "<x/>");
  EXPECT_EQ(Utf8(E(y)->GetAttribute(u"k")), "1");
  // From here only y, a detached node, keeps the document alive.
  kept.reset();
  EXPECT_EQ(Xml(y.get()), "<y k=\"1\">t</y>");
}

TEST(DomNode, MovesNodesBetweenDocuments) {
  auto first = std::make_unique<Jx_DomDocument>();
  Jx_DomDocument second;
  Node from = Load(*first, u"<a><m k='v'><n>deep</n></m></a>");
  Node to = Load(second, u"<b/>");
  Node m(from->GetFirstChild());
  // These wrappers sit on a descendant and an attribute of m. They are not passed to AppendChild,
  // yet must follow m into the second document.
  Node n(m->GetFirstChild());
  Node k(E(m)->GetAttributeNode(u"k"));
  EXPECT_EQ(to->AppendChild(m.get()), m.get());
  // The move must come before this. Once from and first are gone nothing holds the first document,
  // so anything still tied to it would dangle.
  from.reset();
  first.reset();  // the first document may now end
  EXPECT_EQ(Utf8(n->GetNodeName()), "n");
  EXPECT_EQ(Utf8(k->GetNodeValue()), "v");
  Jx_XString text;
  ASSERT_EQ(second.SaveXml(text, u"UTF-8"), 1);
  EXPECT_EQ(Utf8(text), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<b>\n  <m k=\"v\">\n    <n>deep</n>\n  </m>\n</b>\n");
  to->RemoveChild(m.get());
  m.reset();
  // The wrapper of m owned the moved subtree, so its end frees n as well, now within the second
  // document.
  EXPECT_EQ(n->GetNode(), nullptr);
}

TEST(DomNode, ClonesOutsideAnyDocument) {
  Jx_DomDocument doc;
  Node root = Load(doc, u"<r xmlns:p='urn:p'><p:a k='1'><b/></p:a></r>");
  Node a(root->GetFirstChild());
  // An argument of 1 copies the subtree and 0 the element alone, with its attributes in both
  // cases. The clone stands outside r, where p is declared, so it must carry its own xmlns:p
  // declaration.
  Node deep(a->CloneNode(1));
  Node shallow(a->CloneNode(0));
  ASSERT_TRUE(deep && shallow);
  EXPECT_EQ(deep->GetOwned(), 1);
  EXPECT_EQ(deep->GetNode()->doc, nullptr);
  EXPECT_EQ(Xml(deep.get()), "<p:a xmlns:p=\"urn:p\" k=\"1\">\n  <b/>\n</p:a>");
  EXPECT_EQ(Xml(shallow.get()), "<p:a xmlns:p=\"urn:p\" k=\"1\"/>");
  // The clone has no document, and CloneNode refuses such a node. It refuses the document node
  // itself too.
  EXPECT_EQ(deep->CloneNode(1), nullptr);  // outside any document
  Node top(root->GetParent());
  EXPECT_EQ(top->CloneNode(1), nullptr);
}

TEST(DomNode, MovedNodesKeepTheirNamespaces) {
  Jx_DomDocument doc;
  Node r = Load(doc, u"<r xmlns:p='urn:p'><x><y p:k='v'/><p:z/></x></r>");
  Node x(r->GetFirstChild());
  // Held so that the root element can be exchanged through the document node.
  Node top(r->GetParent());
  // x takes the place of r, which held the declaration and is then freed.
  EXPECT_EQ(top->ReplaceChild(x.get(), r.get()), r.get());
  // r now owns its node and frees it, along with the declaration of p. libxml nodes only point at
  // their namespace, so y's attribute and p:z must already refer to a declaration on x.
  r.reset();
  EXPECT_EQ(Flat(x.get()), "<x xmlns:p=\"urn:p\"><y p:k=\"v\"/><p:z/></x>");

  // An attribute taken off keeps its namespace after its element is gone.
  Node y(x->GetFirstChild());
  Node k(E(y)->GetAttributeNode(u"k"));
  EXPECT_EQ(E(y)->RemoveAttributeNode(k.get()), k.get());
  EXPECT_EQ(x->RemoveChild(y.get()), y.get());
  y.reset();
  EXPECT_EQ(Utf8(k->GetNamespaceURI()), "urn:p");
  // libxml writes an attribute with the space that separates it from the element name.
  EXPECT_EQ(Xml(k.get()), " p:k=\"v\"");

  // Moved into another document, which is then the only one left.
  auto other = std::make_unique<Jx_DomDocument>();
  Node o = Load(*other, u"<o xmlns:q='urn:q'/>");
  EXPECT_EQ(E(o)->SetAttributeNode(k.get()), k.get());
  EXPECT_EQ(o->AppendChild(x.get()), x.get());
  top.reset();
  x.reset();
  // o gains a declaration of p for the attribute it received, while x brings its own, so the
  // prefix is declared twice. y is missing because it was removed earlier.
  EXPECT_EQ(Flat(o.get()),
            "<o xmlns:q=\"urn:q\" xmlns:p=\"urn:p\" p:k=\"v\"><x xmlns:p=\"urn:p\"><p:z/></x></o>");
}

TEST(DomNode, DeepTreesAreNotClonedOrRehomed) {
  Jx_DomDocument doc, other;
  Node root = Load(doc, u"<r/>");
  Node otherRoot = Load(other, u"<o/>");
  Node top(doc.CreateElement(u"top"));
  ASSERT_EQ(root->AppendChild(top.get()), top.get());
  Node cursor(top->CloneNode(0));
  Node parent(Jx_DomNode::CreateDomNodeObject(top->GetNode()));
  // Builds a single chain of 3000 nested elements under top. Each linked node belongs to the tree,
  // so replacing the parent wrapper does not free it.
  for (int i = 0; i < 3000; ++i) {
    Node child(doc.CreateElement(u"n"));
    ASSERT_EQ(parent->AppendChild(child.get()), child.get());
    parent = std::move(child);
  }
  EXPECT_EQ(top->CloneNode(1), nullptr);
  EXPECT_EQ(otherRoot->AppendChild(top.get()), nullptr);  // another document
  // The refused move must leave top where it was, not unlinked from its old parent.
  EXPECT_EQ(Node(root->GetFirstChild())->GetNode(), top->GetNode());
  Node shallow(top->CloneNode(0));
  EXPECT_NE(shallow, nullptr);
  Node holder(doc.CreateElement(u"holder"));
  // Depth does not stop a move within one document, where the nodes need no new home.
  EXPECT_EQ(holder->AppendChild(top.get()), top.get());  // the same document
}

TEST(DomNode, AttributesAndNamespaces) {
  Jx_DomDocument doc;
  Node root = Load(doc, u"<r xmlns='urn:d' xmlns:p='urn:p' a='1' p:b='2'><c/></r>");
  Jx_DomElement* r = E(root);
  EXPECT_EQ(Utf8(r->GetAttribute(u"a")), "1");
  EXPECT_EQ(Utf8(r->GetAttribute(u"missing")), "");
  EXPECT_EQ(Utf8(r->GetAttributeNS(u"urn:p", u"b")), "2");
  EXPECT_EQ(r->HasAttributeNS(u"urn:p", u"b"), 1);
  EXPECT_EQ(r->HasAttribute(u""), 0);
  EXPECT_EQ(Utf8(root->GetNamespaceURI()), "urn:d");
  // The default namespace has a URI but no prefix, so the prefix reads as empty.
  EXPECT_EQ(Utf8(root->GetNamespacePrefix()), "");
  EXPECT_EQ(Utf8(root->LookupNamespaceURI(u"p")), "urn:p");
  EXPECT_EQ(Utf8(root->LookupNamespaceURI(u"")), "urn:d");
  EXPECT_EQ(Utf8(root->LookupPrefix(u"urn:p")), "p");

  r->SetAttribute(u"a", u"<&>");
  r->SetAttributeNS(u"urn:p", u"c", u"3");
  r->SetAttributeNS(u"urn:none", u"q:d", u"4");  // no such namespace: plain name
  EXPECT_EQ(Utf8(r->GetAttributeNS(u"urn:p", u"c")), "3");
  EXPECT_EQ(Utf8(r->GetAttribute(u"q:d")), "4");

  Node c(root->GetFirstChild());
  // Prefix and URI are set by finding a declaration in scope. c starts in urn:d, p leads it to
  // urn:p, and the URI urn:d leads it back to the default namespace. An undeclared prefix changes
  // nothing.
  c->SetNamespacePrefix(u"p");
  EXPECT_EQ(Utf8(c->GetNamespaceURI()), "urn:p");
  c->SetNamespaceURI(u"urn:d");
  EXPECT_EQ(Utf8(c->GetNamespacePrefix()), "");
  c->SetNamespacePrefix(u"undeclared");
  EXPECT_EQ(Utf8(c->GetNamespaceURI()), "urn:d");
  Jx_DomNode outside;
  EXPECT_EQ(Utf8(outside.LookupNamespaceURI(u"p")), "");

  // Attribute nodes: removing one keeps it for the wrapper that holds it;
  // one of the same name is taken off when another is set.
  Node a(r->GetAttributeNode(u"a"));
  r->RemoveAttribute(u"a");
  EXPECT_EQ(r->HasAttribute(u"a"), 0);
  EXPECT_EQ(a->GetOwned(), 1);
  EXPECT_EQ(Utf8(a->GetNodeValue()), "<&>");
  Node fresh(doc.CreateAttribute(u"a"));
  EXPECT_EQ(Utf8(fresh->GetNodeValue()), "");
  // Linking the attribute to c hands it to the tree, so its wrapper gives up ownership.
  EXPECT_EQ(E(c)->SetAttributeNode(a.get()), a.get());
  EXPECT_EQ(a->GetOwned(), 0);
  EXPECT_EQ(E(c)->SetAttributeNode(fresh.get()), fresh.get());
  EXPECT_EQ(a->GetOwned(), 1);  // taken off c, still held
  // An empty string is also the answer for a missing attribute. Here it is the value of fresh,
  // which has replaced "<&>".
  EXPECT_EQ(Utf8(E(c)->GetAttribute(u"a")), "");
  EXPECT_EQ(E(c)->RemoveAttributeNode(fresh.get()), fresh.get());
  EXPECT_EQ(fresh->GetOwned(), 1);
  EXPECT_EQ(E(c)->HasAttributes(), 0);
  r->RemoveAttributeNS(u"urn:p", u"b");
  EXPECT_EQ(r->HasAttributeNS(u"urn:p", u"b"), 0);
}

TEST(DomNode, LoadErrors) {
  Jx_DomDocument doc;
  EXPECT_EQ(doc.LoadXml(u"", u"<a>\n<b></a>"), -1);
  EXPECT_EQ(doc.GetNode(), nullptr);
  std::unique_ptr<Jx_DomError> error(Jx_DomDocument::GetLastXmlError());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->m_nLine, 2);
  EXPECT_GT(error->m_nColumn, 0);
  EXPECT_FALSE(error->m_strMessage.IsEmpty());

  EXPECT_EQ(doc.LoadXml(u"", u"<a/>"), 0);
  EXPECT_EQ(Jx_DomDocument::GetLastXmlError(), nullptr);  // cleared by the load
  Jx_DomError copy;
  // Setting from a null error must be accepted and leave the line at 0.
  copy.Set(nullptr);
  EXPECT_EQ(copy.m_nLine, 0);

  // Without a document only elements can be made, and they are owned.
  Jx_DomDocument none;
  Node loose(none.CreateElement(u"e"));
  ASSERT_TRUE(loose);
  EXPECT_EQ(loose->GetOwned(), 1);
  EXPECT_EQ(none.CreateTextNode(u"t"), nullptr);
  EXPECT_EQ(none.CreateAttribute(u"a"), nullptr);
  EXPECT_EQ(none.CreateElement(u""), nullptr);
  Jx_XString out;
  EXPECT_EQ(none.SaveXml(out, u"UTF-8"), 0);
}

TEST(DomNode, HostileDocumentsStayInside) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The working directory belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  ASSERT_EQ(chdir(XmlFixtureDir().c_str()), 0);  // relative system ids would resolve here
  for (const char* name : {"external-entity.xml", "external-dtd.xml", "entity-bomb.xml"}) {
    Jx_DomDocument doc;
    // Refusing the document and loading it are both acceptable. If it loads, its serialisation
    // must not contain the marker text.
    if (doc.LoadXml(u"", Jx_XString::FromUtf8(ReadXmlFixture(name))) == 0) {
      Jx_XString out;
      ASSERT_EQ(doc.SaveXml(out, u"UTF-8"), 1);
      EXPECT_EQ(Utf8(out).find("TOPSECRET"), std::string::npos) << name;
    }
  }
  ASSERT_EQ(chdir(cwd), 0);
}

// The list operations hand new wrappers to script objects.
class DomScript : public JxTestEngineSuite {
 protected:
  // The name of the node behind the script object at an index.
  static std::string NameAt(v8::Local<v8::Array> array, uint32_t i) {
    v8::Local<v8::Value> value = array->Get(m_Isolate->GetCurrentContext(), i).ToLocalChecked();
    bool light = false;
    auto* node = static_cast<Jx_DomNode*>(Jx_V8WrapObject::FromGroupMember(value, Jx_DomNode::GroupTag(), light));
    // A value that is not a DOM wrapper gives "?", so a wrong entry fails the comparison of names
    // instead of dereferencing null.
    return node ? Utf8(node->GetNodeName()) : "?";
  }
};

TEST_F(DomScript, ListsChildrenElementsAndAttributes) {
  v8::Isolate::Scope isolateScope(m_Isolate);
  {
    // The handles and the context live only in this block. They must be gone before the collection
    // below, or they would keep the script objects reachable.
    v8::HandleScope handles(m_Isolate);
    v8::Local<v8::Context> context = v8::Context::New(m_Isolate);
    v8::Context::Scope contextScope(context);

    Jx_DomDocument doc;
    Node root = Load(doc, u"<r xmlns:p='urn:p' a='1' b='2'><item/>t<p:item><x><item/></x></p:item></r>");
    v8::Local<v8::Array> children = v8::Array::New(m_Isolate);
    EXPECT_EQ(root->GetChildNodes(m_Isolate, children), 3);
    EXPECT_EQ(NameAt(children, 0), "item");
    EXPECT_EQ(NameAt(children, 1), "text");

    v8::Local<v8::Array> all = v8::Array::New(m_Isolate);
    // Matches come in document order and include the root when the search starts at the document.
    // Names read without their prefix, so p:item appears as "item".
    EXPECT_EQ(doc.GetElementsByTagName(u"*", m_Isolate, all), 5);
    const char* order[] = {"r", "item", "item", "x", "item"};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(NameAt(all, i), order[i]);
    // Matches are appended after what the array holds.
    EXPECT_EQ(root->GetElementsByTagName(u"item", m_Isolate, all), 3);
    EXPECT_EQ(all->Length(), 8u);
    EXPECT_EQ(root->GetElementsByTagName(u"", m_Isolate, all), 0);

    v8::Local<v8::Array> ns = v8::Array::New(m_Isolate);
    EXPECT_EQ(root->GetElementsByTagNameNS(u"*", u"item", m_Isolate, ns), 3);
    EXPECT_EQ(root->GetElementsByTagNameNS(u"urn:p", u"*", m_Isolate, ns), 1);
    // An empty URI selects elements in no namespace: the two plain items, not p:item.
    EXPECT_EQ(root->GetElementsByTagNameNS(u"", u"item", m_Isolate, ns), 2);

    v8::Local<v8::Array> attrs = v8::Array::New(m_Isolate);
    // The xmlns:p declaration is not counted as an attribute. Each entry is a pair of the name and
    // the attribute's wrapper.
    EXPECT_EQ(E(root)->GetAttributes(m_Isolate, attrs), 2);
    v8::Local<v8::Array> pair = attrs->Get(context, 1).ToLocalChecked().As<v8::Array>();
    v8::String::Utf8Value name(m_Isolate, pair->Get(context, 0).ToLocalChecked());
    EXPECT_EQ(std::string(*name), "b");
    EXPECT_EQ(NameAt(pair, 1), "b");
  }
  // The script objects own the wrappers; collecting them ends the wrappers
  // and then the document.
  m_Isolate->LowMemoryNotification();
}

}  // namespace

namespace {

// Entity references in the tree point into the document type's entity
// declarations: a document type that declares entities stays in place.
TEST(DomNode, DocumentTypeWithEntitiesStays) {
  Jx_DomDocument doc;
  Node root = Load(doc, u"<!DOCTYPE r [<!ENTITY e 'x'>]><r a='&e;'>&e;</r>");
  {
    Node type(doc.GetDocType());
    ASSERT_TRUE(type);
    EXPECT_EQ(root->RemoveChild(type.get()), nullptr);
  }
  Node attr(static_cast<Jx_DomElement*>(root.get())->GetAttributeNode(u"a"));
  ASSERT_TRUE(attr);
  EXPECT_EQ(Utf8(attr->GetNodeValue()), "x");
  // Reading the value expands the reference to "x", but the tree keeps the reference itself and
  // saves it as "&e;".
  EXPECT_EQ(Flat(root.get()), "<r a=\"&e;\">&e;</r>");

  Jx_DomDocument plain;
  Node plainRoot = Load(plain, u"<!DOCTYPE r [<!ELEMENT r ANY>]><r/>");
  Node type(plain.GetDocType());
  ASSERT_TRUE(type);
  // The call succeeds although the document type is a child of the document, not of the root
  // element. The refusal above is therefore due to the declared entities and not to the parent.
  EXPECT_EQ(plainRoot->RemoveChild(type.get()), type.get());
  EXPECT_EQ(Node(plain.GetDocType()), nullptr);
}

}  // namespace

namespace {

// An entity reference moved into another document refers to that
// document's entity of its name, not to the declaration in the document it
// came from, which may be freed first.
TEST(DomNode, MovedEntityReferencesFollowTheirDocument) {
  Jx_DomDocument to;
  Node toRoot = Load(to, u"<!DOCTYPE q [<!ENTITY e 'y'>]><q>&e;</q>");
  {
    // The source document and its wrappers end with this block, so the checks after it run when
    // the moved nodes can no longer lean on the old declarations.
    Jx_DomDocument from;
    Node root = Load(from, u"<!DOCTYPE r [<!ENTITY e 'x'><!ENTITY f 'z'>]><r><s a='&e;&f;'>&e;</s></r>");
    Node s(root->GetFirstChild());
    ASSERT_TRUE(s);
    ASSERT_EQ(toRoot->AppendChild(s.get()), s.get());
  }
  Node s(toRoot->GetLastChild());
  ASSERT_TRUE(s);
  Node attr(static_cast<Jx_DomElement*>(s.get())->GetAttributeNode(u"a"));
  ASSERT_TRUE(attr);
  // e now reads as "y" from this document instead of "x", and the undeclared f adds nothing. Both
  // references are still saved as written.
  EXPECT_EQ(Utf8(attr->GetNodeValue()), "y");  // f is not declared here
  EXPECT_EQ(Flat(toRoot.get()), "<q>&e;<s a=\"&e;&f;\">&e;</s></q>");
}

}  // namespace

namespace {

// An entity referenced many times in an attribute would expand to hundreds
// of megabytes: reading the value is refused with an error that says so,
// and the document stays as it was. Values within the bound read in full.
TEST(DomNode, EntityExpansionIsBounded) {
  // 10000 references to an entity of 65536 characters would expand to 655,360,000 characters,
  // though the source text stays small. Attribute b has just two references, 131072 characters,
  // and must read in full.
  std::u16string refs;
  for (int i = 0; i < 10000; ++i) refs += u"&e;";
  const std::u16string text = u"<!DOCTYPE r [<!ENTITY e '" + std::u16string(65536, u'x') + u"'>]><r a='" + refs +
                              u"' b='&e;&e;'/>";
  Jx_DomDocument doc;
  Node root = Load(doc, text.c_str());
  ASSERT_TRUE(root);
  Node attr(E(root)->GetAttributeNode(u"a"));
  ASSERT_TRUE(attr);
  // The list performs all three reads before the body first runs. Fetching the error does not
  // clear it, so each pass finds it again.
  for (const Jx_XString& value : {E(root)->GetAttribute(u"a"), E(root)->GetAttributeNS(u"", u"a"),
                                  attr->GetNodeValue()}) {
    EXPECT_TRUE(value.IsEmpty());
    std::unique_ptr<Jx_DomError> error(Jx_DomDocument::GetLastXmlError());
    ASSERT_TRUE(error);
    EXPECT_NE(Utf8(error->m_strMessage).find("expand"), std::string::npos) << Utf8(error->m_strMessage);
  }
  EXPECT_EQ(E(root)->GetAttribute(u"b").GetLength(), 2 * 65536);
  // Saving writes the references and does not expand them, so the bound does not get in its way.
  EXPECT_EQ(Flat(root.get()).substr(0, 12), "<r a=\"&e;&e;");
}

// Script documents pass the same limits as every other load.
TEST(DomNode, LoadRefusesAnElementOfTooManyAttributes) {
  std::u16string text = u"<r";
  // The names run from a0 to a4999 and are all different, so the load cannot fail for a duplicate
  // attribute instead of for the count.
  for (int i = 0; i < 5000; ++i) text += u" a" + std::u16string(Jx_XString::Format(u"%d", i).View()) + u"='1'";
  text += u"/>";
  Jx_DomDocument doc;
  EXPECT_EQ(doc.LoadXml(u"", text.c_str()), -1);
  std::unique_ptr<Jx_DomError> error(Jx_DomDocument::GetLastXmlError());
  ASSERT_TRUE(error);
  EXPECT_NE(Utf8(error->m_strMessage).find("attributes"), std::string::npos);
  EXPECT_EQ(Node(doc.GetDocumentElement()), nullptr);
}

}  // namespace
