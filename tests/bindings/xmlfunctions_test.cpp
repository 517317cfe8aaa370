// The XML functions of the script object "drovana" through the engine with
// the real plug-in: parsing and writing back, the last error, escaping,
// each family of node functions, failure values for arguments that name no
// node, and node objects that outlive their document or lose their node to
// the library.
#include <gtest/gtest.h>
#include <v8.h>

#include <string>

#include "framework_fixture.h"

namespace {

using framework_fixture::Script;

class XmlFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(framework_fixture::Framework(), 1);
    Script(u"var X = drovana;"
           u"function parse(t) { return X.__parseXMLDocument(t); }"
           u"function root(t) { return X.__xmlGetDocumentElement(parse(t)); }"
           u"function flat(n) { return X.__documentToXml(n).replace(/\\n */g, ''); }"
           u"function names(list) { return list.map(n => X.__xmlGetNodeName(n)).join(','); }");
  }
  // Collects every script object that nothing refers to any more, running
  // the native destructors before it returns.
  static void Collect() { v8::Isolate::GetCurrent()->LowMemoryNotification(); }
};

TEST_F(XmlFunctions, ParsesAndWritesBack) {
  Script(u"var doc = parse('<?xml version=\"1.0\"?><r a=\"1&amp;2\"><b>x &lt; y</b><!--c--><c><![CDATA[<d>]]></c></r>')");
  EXPECT_EQ(Script(u"X.__xmlGetDocumentURI(doc)"), "noname.xml");
  EXPECT_EQ(Script(u"X.__getLastXmlError()"), "null");
  EXPECT_EQ(Script(u"X.__documentToXml(doc)"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<r a=\"1&amp;2\">\n  <b>x &lt; y</b>\n  <!--c-->\n  <c><![CDATA[<d>]]></c>\n</r>\n");
  // Written text parses to the same text again.
  EXPECT_EQ(Script(u"var again = X.__documentToXml(parse(X.__documentToXml(doc)));"
                   u"again == X.__documentToXml(doc)"),
            "true");
  // A single node is written without declaration; "%41" stays as it is, in
  // the node and in the whole document.
  Script(u"var pct = root('<r><p>100%41 %3C</p></r>')");
  EXPECT_EQ(Script(u"X.__documentToXml(X.__xmlGetFirstNode(pct))"), "<p>100%41 %3C</p>");
  EXPECT_EQ(Script(u"flat(X.__xmlGetParentNode(pct))"), "<?xml version=\"1.0\" encoding=\"utf-8\"?><r><p>100%41 %3C</p></r>");
}

TEST_F(XmlFunctions, RefusedTextsGiveNullAndTheirError) {
  const struct {
    const char16_t* text;  // a script expression
    const char* message;   // a part of the error's message
  } kRows[] = {
      {u"'not xml'", "Start tag expected"},
      {u"'<r><a>'", ""},
      {u"''", ""},
      {u"'<r>' + '<a>'.repeat(300) + '</a>'.repeat(300) + '</r>'", ""},
      {u"'<r ' + Array.from({length: 100000}, (_, i) => 'a' + i + '=\"1\"').join(' ') + '/>'", ""},
      {u"'<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
       u"<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
       u"<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
       u"<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
       u"<r a=\"&h;\"/>'",
       ""},
  };
  for (const auto& row : kRows) {
    const std::u16string text(row.text);
    EXPECT_EQ(Script(u"parse(" + text + u")"), "null") << Jx_XString(row.text).ToUtf8();
    EXPECT_EQ(Script(u"var e = X.__getLastXmlError(); JSON.stringify([e.file, typeof e.line, typeof e.column,"
                     u" Object.keys(e).join(), e.message.length > 0])"),
              "[\"noname.xml\",\"number\",\"number\",\"file,line,column,message\",true]")
        << Jx_XString(row.text).ToUtf8();
    EXPECT_NE(Script(u"X.__getLastXmlError().message").find(row.message), std::string::npos);
  }
  // The error stays until the library's next use.
  EXPECT_EQ(Script(u"JSON.stringify(X.__getLastXmlError()) == JSON.stringify(X.__getLastXmlError())"), "true");
  EXPECT_EQ(Script(u"parse('<r/>') !== null && X.__getLastXmlError()"), "null");
}

TEST_F(XmlFunctions, OutsideResourcesStayOut) {
  // An external entity is neither read nor expanded: the document holds no
  // byte of the file.
  const std::string written =
      Script(u"var d = parse('<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>');"
             u"d === null ? 'refused' : X.__documentToXml(d)");
  EXPECT_EQ(written.find("root:"), std::string::npos) << written;
}

// A namespace error is recoverable: the document is built and the error
// is reported all the same.
TEST_F(XmlFunctions, RecoverableErrorsStillGiveADocument) {
  EXPECT_EQ(Script(u"var d = parse('<r><p:a/></r>'), e = X.__getLastXmlError();"
                   u"[d !== null, e !== null && e.line, X.__documentToXml(X.__xmlGetDocumentElement(d))].join()"),
            "true,1,<r>\n  <p:a/>\n</r>");
}

// Trees that script builds deeper than any parsed document are walked,
// written and freed; past the copy depth they are not cloned.
TEST_F(XmlFunctions, DeepTreesBuiltFromScript) {
  EXPECT_EQ(Script(u"var doc = parse('<r/>'), top = X.__xmlGetDocumentElement(doc), at = top;"
                   u"for (let i = 0; i < 3000; ++i) at = X.__xmlAppendChild(at, X.__xmlCreateElement(doc, 'e'));"
                   u"[X.__xmlGetElementsByTagName(doc, 'e').length, X.__documentToXml(doc).length > 3000,"
                   u" X.__xmlCloneNode(top, true), X.__xmlRemoveChild(top, X.__xmlGetFirstNode(top)) !== null].join()"),
            "3000,true,,true");
  Script(u"doc = top = at = null;");
  Collect();
}

// A script string is characters already: whatever encoding its declaration
// names, the text comes back as it was given, Latin-1 characters only
// (one byte a character in the engine) or beyond.
TEST_F(XmlFunctions, TheDeclaredEncodingDoesNotDecodeTheTextAgain) {
  const char16_t* kDeclarations[] = {u"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>",
                                     u"<?xml version=\"1.0\" encoding=\"windows-1252\"?>",
                                     u"<?xml version=\"1.0\" encoding=\"us-ascii\"?>",
                                     u"<?xml version=\"1.0\" encoding=\"utf-16\"?>", u"<?xml version=\"1.0\"?>", u""};
  for (const char16_t* declaration : kDeclarations) {
    for (const char16_t* text : {u"\u00b5", u"\u00b5\u20ac\u4e2d"}) {
      SCOPED_TRACE(Jx_XString(declaration).ToUtf8() + Jx_XString(text).ToUtf8());
      EXPECT_EQ(Script(u"var text = '" + std::u16string(text) + u"', r = root('" + declaration +
                       u"<r>' + text + '</r>'); X.__xmlGetNodeValue(X.__xmlGetFirstNode(r)) == text"),
                "true");
    }
  }
}

// Texts beyond ASCII cross both ways unchanged: one byte a character
// (Latin-1), any other character of the first plane, and pairs; written
// back as a whole document and as a single node (whose attributes the
// library writes as character references).
TEST_F(XmlFunctions, TextsBeyondAsciiComeBackUnchanged) {
  const char16_t* kTexts[] = {u"caf\u00e9 cr\u00e8me", u"a long ASCII start, then \u20ac",
                              u"\U0001F600 pair", u"\u00ff\u0100"};
  for (const char16_t* text : kTexts) {
    Script(u"var text = '" + std::u16string(text) + u"', doc = parse('<r a=\"' + text + '\"><s>' + text + '</s></r>'),"
           u" r = X.__xmlGetDocumentElement(doc), s = X.__xmlGetFirstNode(r);");
    EXPECT_EQ(Script(u"X.__xmlGetNodeValue(X.__xmlGetFirstNode(s)) == text"), "true") << Jx_XString(text).ToUtf8();
    EXPECT_EQ(Script(u"X.__documentToXml(doc) == '<?xml version=\"1.0\" encoding=\"utf-8\"?>\\n<r a=\"' + text +"
                     u" '\">\\n  <s>' + text + '</s>\\n</r>\\n'"),
              "true")
        << Jx_XString(text).ToUtf8();
    EXPECT_EQ(Script(u"X.__documentToXml(s) == '<s>' + text + '</s>'"), "true") << Jx_XString(text).ToUtf8();
  }
}

// A large text written back outlives its document and the engine's
// collections.
TEST_F(XmlFunctions, LargeTextsOutliveTheirDocument) {
  Script(u"var big = parse('<r>' + '<e a=\"1\">text</e>'.repeat(20000) + '</r>'), out = X.__documentToXml(big);"
         u"big = null;");
  Collect();
  EXPECT_EQ(Script(u"[out.length > 65536, out.startsWith('<?xml version'), out.split('<e a=\"1\">text</e>').length - 1,"
                   u" X.__documentToXml(parse(out)) == out].join()"),
            "true,true,20000,true");
  Script(u"out = null;");
  Collect();
}

TEST_F(XmlFunctions, EncodesAndDecodesMarkup) {
  const struct {
    const char16_t* plain;
    const char16_t* encoded;
  } kRows[] = {
      {u"", u""},
      {u"plain", u"plain"},
      {u"a<b>&\"c\"'d'", u"a&lt;b&gt;&amp;&quot;c&quot;&apos;d&apos;"},
      {u"&lt;", u"&amp;lt;"},
      {u"\u00e9\U0001F600", u"\u00e9\U0001F600"},
  };
  for (const auto& row : kRows) {
    const std::string plain = Jx_XString(row.plain).ToUtf8(), encoded = Jx_XString(row.encoded).ToUtf8();
    Script(u"var P = `" + std::u16string(row.plain) + u"`");
    EXPECT_EQ(Script(u"X.__encodeXml(P)"), encoded) << plain;
    EXPECT_EQ(Script(u"X.__decodeXml(X.__encodeXml(P)) === P"), "true") << plain;
  }
  const struct {
    const char16_t* call;
    const char* decoded;
  } kDecodes[] = {
      {u"X.__decodeXml('&#65;&#x42;&#X43;&#x1F600;')", "ABC\xF0\x9F\x98\x80"},
      // Not references: copied as they stand.
      {u"X.__decodeXml('a & b &#; &#x; &#0; &#xD800; &#x110000; &bogus; &amp')", "a & b &#; &#x; &#0; &#xD800; &#x110000; &bogus; &amp"},
      {u"X.__decodeXml('&amp;amp;')", "&amp;"},
      {u"typeof X.__encodeXml('')", "string"},
  };
  for (const auto& row : kDecodes) EXPECT_EQ(Script(row.call), row.decoded) << Jx_XString(row.call).ToUtf8();
}

// Every function, given no node in each of its node positions, answers its
// failure value and changes nothing.
TEST_F(XmlFunctions, ArgumentsThatNameNoNodeGiveTheFailureValue) {
  Script(u"var holder = root('<r a=\"1\"><t>text</t></r>'); var text = X.__xmlGetFirstNode(X.__xmlGetFirstNode(holder));"
         u"var doc = X.__xmlGetParentNode(holder);");
  const struct {
    const char16_t* call;  // @ stands for each value that names no node
    const char* answer;
  } kRows[] = {
      {u"X.__documentToXml(@)", "\"\""},
      {u"X.__xmlGetNodeType(@)", "-1"},
      {u"X.__xmlGetNodeName(@)", "\"\""},
      {u"X.__xmlGetNodeValue(@)", "\"\""},
      {u"X.__xmlSetNodeValue(@, 'v')", "undefined"},
      {u"X.__xmlGetNodeLineNumber(@)", "-1"},
      {u"X.__xmlGetChildNodes(@)", "[]"},
      {u"X.__xmlGetFirstNode(@)", "null"},
      {u"X.__xmlGetLastChildNode(@)", "null"},
      {u"X.__xmlGetNextSiblingNode(@)", "null"},
      {u"X.__xmlGetPrevSiblingNode(@)", "null"},
      {u"X.__xmlGetParentNode(@)", "null"},
      {u"X.__xmlGetDocType(@)", "null"},
      {u"X.__xmlGetDocumentElement(@)", "null"},
      {u"X.__xmlGetDocumentURI(@)", "\"\""},
      {u"X.__xmlGetElementsByTagName(@, '*')", "[]"},
      {u"X.__xmlGetElementsByTagName(@, '*', '*')", "[]"},
      {u"X.__xmlHasChildNodes(@)", "false"},
      {u"X.__xmlGetNamespaceURI(@)", "\"\""},
      {u"X.__xmlSetNamespaceURI(@, 'u')", "undefined"},
      {u"X.__xmlGetPrefix(@)", "\"\""},
      {u"X.__xmlSetPrefix(@, 'p')", "undefined"},
      {u"X.__xmlLookupNamespaceURI(@, 'p')", "\"\""},
      {u"X.__xmlLookupPrefix(@, 'u')", "\"\""},
      {u"X.__xmlAppendChild(@, text)", "null"},
      {u"X.__xmlAppendChild(holder, @)", "null"},
      {u"X.__xmlCloneNode(@, true)", "null"},
      {u"X.__xmlInsertBefore(@, text, text)", "null"},
      {u"X.__xmlInsertBefore(holder, @, text)", "null"},
      {u"X.__xmlInsertBefore(holder, text, @)", "null"},
      {u"X.__xmlRemoveChild(@, text)", "null"},
      {u"X.__xmlRemoveChild(holder, @)", "null"},
      {u"X.__xmlReplaceChild(@, text, text)", "null"},
      {u"X.__xmlReplaceChild(holder, @, text)", "null"},
      {u"X.__xmlReplaceChild(holder, text, @)", "null"},
      {u"X.__xmlHasAttributes(@)", "false"},
      {u"X.__xmlGetAttributes(@)", "[]"},
      {u"X.__xmlGetAttribute(@, 'a')", "undefined"},
      {u"X.__xmlHasAttribute(@, 'a')", "false"},
      {u"X.__xmlRemoveAttribute(@, 'a')", "undefined"},
      {u"X.__xmlRemoveAttributeNode(@, text)", "null"},
      {u"X.__xmlRemoveAttributeNode(holder, @)", "null"},
      {u"X.__xmlSetAttribute(@, 'a', 'v')", "undefined"},
      {u"X.__xmlSetAttributeNode(@, text)", "null"},
      {u"X.__xmlSetAttributeNode(holder, @)", "null"},
      {u"X.__xmlGetContentsLength(@)", "0"},
      {u"X.__xmlAppendContentsData(@, 'x')", "undefined"},
      {u"X.__xmlDeleteContentsData(@, 0, 1)", "undefined"},
      {u"X.__xmlInsertContentsData(@, 0, 'x')", "undefined"},
      {u"X.__xmlReplaceContentsData(@, 0, 1, 'x')", "undefined"},
      {u"X.__xmlSplitContentsText(@, 1)", "null"},
      {u"X.__xmlCreateAttribute(@, 'a')", "null"},
      {u"X.__xmlCreateCDATASection(@, 'c')", "null"},
      {u"X.__xmlCreateComment(@, 'c')", "null"},
      {u"X.__xmlCreateElement(@, 'e')", "null"},
      {u"X.__xmlCreateTextNode(@, 't')", "null"},
  };
  // Null, a number, a plain object, an object of another native template,
  // nothing at all.
  const char16_t* kNoNode[] = {u"null", u"5", u"({})", u"new ArrayBuffer(8)", u"undefined"};
  for (const auto& row : kRows) {
    for (const char16_t* none : kNoNode) {
      std::u16string call(row.call);
      call.replace(call.find(u'@'), 1, none);
      EXPECT_EQ(Script(u"var v = " + call + u"; v === undefined ? 'undefined' : JSON.stringify(v)"), row.answer)
          << Jx_XString(call.c_str()).ToUtf8();
    }
  }
  EXPECT_EQ(Script(u"flat(doc)"), "<?xml version=\"1.0\" encoding=\"utf-8\"?><r a=\"1\"><t>text</t></r>");
  // The functions that need a document take no other node; the others take
  // a node of any kind and leave the refusal to the tree.
  EXPECT_EQ(Script(u"JSON.stringify([X.__xmlCreateElement(holder, 'e'), X.__xmlGetDocumentElement(holder),"
                   u" X.__xmlGetDocumentURI(holder), X.__xmlGetAttributes(text), X.__xmlSplitContentsText(holder, 0),"
                   u" X.__xmlGetAttribute(text, 'a')])"),
            "[null,null,\"\",[],null,null]");
}

TEST_F(XmlFunctions, NavigatesNamesAndValues) {
  Script(u"var doc = parse('<?xml version=\"1.0\"?>\\n<!DOCTYPE r [<!ELEMENT r ANY>]>\\n"
         u"<r a=\"1\"><b>x</b><!--c--><![CDATA[d]]><?pi e?></r>');"
         u"var r = X.__xmlGetDocumentElement(doc);");
  const struct {
    const char16_t* expression;
    const char* value;
  } kRows[] = {
      {u"[X.__xmlGetNodeType(doc), X.__xmlGetNodeType(r), X.__xmlGetNodeType(X.__xmlGetDocType(doc))]", "[9,1,14]"},
      {u"names(X.__xmlGetChildNodes(r))", "\"b,comment,,pi\""},
      {u"X.__xmlGetChildNodes(r).map(n => X.__xmlGetNodeType(n))", "[1,8,4,7]"},
      {u"X.__xmlGetChildNodes(r).map(n => X.__xmlGetNodeValue(n))", "[\"\",\"c\",\"d\",\"e\"]"},
      {u"[X.__xmlGetNodeName(X.__xmlGetFirstNode(r)), X.__xmlGetNodeName(X.__xmlGetLastChildNode(r))]",
       "[\"b\",\"pi\"]"},
      {u"X.__xmlGetNodeValue(X.__xmlGetPrevSiblingNode(X.__xmlGetNextSiblingNode(X.__xmlGetNextSiblingNode("
       u"X.__xmlGetFirstNode(r)))))",
       "\"c\""},
      {u"[X.__xmlGetNextSiblingNode(X.__xmlGetLastChildNode(r)), X.__xmlGetPrevSiblingNode(X.__xmlGetFirstNode(r)),"
       u" X.__xmlGetFirstNode(X.__xmlGetFirstNode(X.__xmlGetFirstNode(r))), X.__xmlGetParentNode(doc)]",
       "[null,null,null,null]"},
      {u"X.__xmlGetNodeType(X.__xmlGetParentNode(r))", "9"},
      {u"X.__xmlGetNodeName(X.__xmlGetParentNode(X.__xmlGetAttributes(r)[0][1]))", "\"r\""},
      {u"[X.__xmlGetNodeLineNumber(r), X.__xmlGetNodeLineNumber(doc)]", "[3,-1]"},
      {u"[X.__xmlHasChildNodes(r), X.__xmlHasChildNodes(X.__xmlGetLastChildNode(r))]", "[true,false]"},
      {u"X.__xmlGetNodeValue(r)", "\"\""},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(Script(u"JSON.stringify(" + std::u16string(row.expression) + u")"), row.value)
        << Jx_XString(row.expression).ToUtf8();
  }
  // Each call makes a new object; edits through either reach the one node.
  EXPECT_EQ(Script(u"var r2 = X.__xmlGetDocumentElement(doc); X.__xmlSetAttribute(r2, 'z', '9');"
                   u"[r2 === r, X.__xmlGetAttribute(r, 'z')].join()"),
            "false,9");
  // Values are stored literally: markup in them is escaped when written.
  EXPECT_EQ(Script(u"var t = X.__xmlGetFirstNode(X.__xmlGetFirstNode(r)); X.__xmlSetNodeValue(t, 'a<&b');"
                   u"var at = X.__xmlGetAttributes(r)[0][1]; X.__xmlSetNodeValue(at, 'q\"&amp;');"
                   u"X.__xmlSetNodeValue(r, 'ignored');"
                   u"[X.__xmlGetNodeValue(t), X.__xmlGetAttribute(r, 'a'), X.__documentToXml(X.__xmlGetFirstNode(r))].join('|')"),
            "a<&b|q\"&amp;|<b>a&lt;&amp;b</b>");
}

TEST_F(XmlFunctions, FindsElementsByName) {
  Script(u"var doc = parse('<r xmlns:p=\"urn:p\"><a><a/><p:a/></a><b><p:c/></b></r>');"
         u"var r = X.__xmlGetDocumentElement(doc);");
  const struct {
    const char16_t* call;
    const char* found;
  } kRows[] = {
      {u"X.__xmlGetElementsByTagName(doc, '*')", "r,a,a,a,b,c"},
      {u"X.__xmlGetElementsByTagName(r, '*')", "a,a,a,b,c"},
      {u"X.__xmlGetElementsByTagName(doc, 'r')", "r"},
      {u"X.__xmlGetElementsByTagName(X.__xmlGetFirstNode(r), 'a')", "a,a"},
      {u"X.__xmlGetElementsByTagName(r, '')", ""},
      {u"X.__xmlGetElementsByTagName(r, 'a', 'urn:p')", "a"},
      {u"X.__xmlGetElementsByTagName(r, '*', 'urn:p')", "a,c"},
      {u"X.__xmlGetElementsByTagName(r, 'a', '')", "a,a"},
      {u"X.__xmlGetElementsByTagName(r, 'a', '*')", "a,a,a"},
      // Three arguments choose the namespace form whatever the third holds:
      // undefined is the URI "undefined", which no element has.
      {u"X.__xmlGetElementsByTagName(r, 'a', undefined)", ""},
  };
  for (const auto& row : kRows)
    EXPECT_EQ(Script(u"names(" + std::u16string(row.call) + u")"), row.found) << Jx_XString(row.call).ToUtf8();
}

TEST_F(XmlFunctions, Namespaces) {
  Script(u"var r = root('<r xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:a p:x=\"1\"/><b/></r>');"
         u"var a = X.__xmlGetFirstNode(r), b = X.__xmlGetLastChildNode(r);");
  const struct {
    const char16_t* expression;
    const char* value;
  } kRows[] = {
      {u"[X.__xmlGetNamespaceURI(a), X.__xmlGetPrefix(a), X.__xmlGetNodeName(a)]", "[\"urn:p\",\"p\",\"a\"]"},
      {u"[X.__xmlGetNamespaceURI(b), X.__xmlGetPrefix(b)]", "[\"urn:d\",\"\"]"},
      {u"[X.__xmlLookupNamespaceURI(b, 'p'), X.__xmlLookupNamespaceURI(b, 'q'), X.__xmlLookupPrefix(b, 'urn:p')]",
       "[\"urn:p\",\"\",\"p\"]"},
      {u"[X.__xmlGetAttribute(a, 'x', 'urn:p'), X.__xmlHasAttribute(a, 'x', 'urn:p'), X.__xmlHasAttribute(a, 'x', '')]",
       "[\"1\",true,false]"},
      {u"X.__xmlSetPrefix(b, 'p'), [X.__xmlGetNamespaceURI(b), X.__xmlGetPrefix(b)]", "[\"urn:p\",\"p\"]"},
      {u"X.__xmlSetNamespaceURI(b, 'urn:d'), X.__xmlGetNamespaceURI(b)", "\"urn:d\""},
      // Nothing declared in scope: nothing changes.
      {u"X.__xmlSetPrefix(b, 'zz'), X.__xmlSetNamespaceURI(b, 'urn:none'), X.__xmlGetNamespaceURI(b)", "\"urn:d\""},
      {u"X.__xmlSetAttribute(b, 'y', '2', 'urn:p'), X.__xmlSetAttribute(b, 'w', '3', 'urn:none'),"
       u" [X.__xmlGetAttribute(b, 'y', 'urn:p'), X.__xmlHasAttribute(b, 'w'), X.__documentToXml(b)]",
       "[\"2\",true,\"<b p:y=\\\"2\\\" w=\\\"3\\\"/>\"]"},
      {u"X.__xmlRemoveAttribute(a, 'x', 'urn:p'), X.__xmlHasAttributes(a)", "false"},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(Script(u"JSON.stringify((" + std::u16string(row.expression) + u"))"), row.value)
        << Jx_XString(row.expression).ToUtf8();
  }
}

TEST_F(XmlFunctions, EditsChildren) {
  Script(u"var doc = parse('<r><a/><b/><c/></r>'), r = X.__xmlGetDocumentElement(doc);"
         u"var kids = X.__xmlGetChildNodes(r), a = kids[0], b = kids[1], c = kids[2];");
  // The edits answer the very object passed in.
  EXPECT_EQ(Script(u"[X.__xmlAppendChild(r, a) === a, flat(r)].join()"), "true,<r><b/><c/><a/></r>");
  EXPECT_EQ(Script(u"[X.__xmlInsertBefore(r, a, b) === a, flat(r)].join()"), "true,<r><a/><b/><c/></r>");
  EXPECT_EQ(Script(u"var e = X.__xmlCreateElement(doc, 'e'); [X.__xmlReplaceChild(r, e, b) === b, flat(r),"
                   u" X.__xmlGetParentNode(b)].join()"),
            "true,<r><a/><e/><c/></r>,");
  EXPECT_EQ(Script(u"[X.__xmlRemoveChild(r, c) === c, flat(r), X.__xmlGetParentNode(c)].join()"),
            "true,<r><a/><e/></r>,");
  // Refused: a node under itself or its own child, a document moved, and a
  // reference that stands in no tree.
  EXPECT_EQ(Script(u"JSON.stringify([X.__xmlAppendChild(r, r), X.__xmlAppendChild(a, r),"
                   u" X.__xmlAppendChild(r, doc), X.__xmlInsertBefore(r, a, c), X.__xmlReplaceChild(r, a, c)])"),
            "[null,null,null,null,null]");
  EXPECT_EQ(Script(u"flat(doc)"), "<?xml version=\"1.0\" encoding=\"utf-8\"?><r><a/><e/></r>");
  // A node of another document moves over and stays when that document
  // is dropped.
  EXPECT_EQ(Script(u"var other = root('<o><m>moved</m></o>'); var m = X.__xmlGetFirstNode(other);"
                   u"[X.__xmlAppendChild(r, m) === m, flat(r), flat(other)].join()"),
            "true,<r><a/><e/><m>moved</m></r>,<o/>");
  Script(u"other = null;");
  Collect();
  EXPECT_EQ(Script(u"X.__xmlGetNodeValue(X.__xmlGetFirstNode(m)) + flat(doc)"),
            "moved<?xml version=\"1.0\" encoding=\"utf-8\"?><r><a/><e/><m>moved</m></r>");
}

// Names and values are read in place where the library keeps them as one
// text, and through the full reading otherwise: both give the same texts.
TEST_F(XmlFunctions, NamesAndValuesOfEveryShape) {
  Script(u"var doc = parse('<!DOCTYPE r [<!ENTITY e \"ent\">]><r a=\"x&e;y\" \u00e9=\"\u00fc\u20ac\" n=\"\" m=\"&amp;\">"
         u"t\u00e9xt<!--c\u00f6--><?p i?></r>'), r = X.__xmlGetDocumentElement(doc);");
  EXPECT_EQ(Script(u"JSON.stringify(X.__xmlGetAttributes(r).map(p => [p[0], X.__xmlGetNodeName(p[1]),"
                   u" X.__xmlGetNodeValue(p[1])]))"),
            "[[\"a\",\"a\",\"xenty\"],[\"é\",\"é\",\"ü€\"],[\"n\",\"n\",\"\"],[\"m\",\"m\",\"&\"]]");
  EXPECT_EQ(Script(u"JSON.stringify(X.__xmlGetChildNodes(r).map(n => [X.__xmlGetNodeName(n), X.__xmlGetNodeValue(n)]))"),
            "[[\"text\",\"téxt\"],[\"comment\",\"cö\"],[\"p\",\"i\"]]");
}

TEST_F(XmlFunctions, EditsAttributes) {
  Script(u"var doc = parse('<r a=\"1\" b=\"2\"><s a=\"x\"/></r>'), r = X.__xmlGetDocumentElement(doc),"
         u" s = X.__xmlGetFirstNode(r);");
  EXPECT_EQ(Script(u"JSON.stringify(X.__xmlGetAttributes(r).map(p => [p[0], X.__xmlGetNodeValue(p[1]),"
                   u" X.__xmlGetNodeType(p[1])]))"),
            "[[\"a\",\"1\",2],[\"b\",\"2\",2]]");
  // Absent attributes read undefined, present empty ones "".
  EXPECT_EQ(Script(u"X.__xmlSetAttribute(r, 'e', ''); X.__xmlSetAttribute(r, '', 'no');"
                   u"JSON.stringify([X.__xmlGetAttribute(r, 'none'), X.__xmlGetAttribute(r, 'e'),"
                   u" X.__xmlHasAttribute(r, 'e'), X.__xmlHasAttribute(r, 'none'), X.__xmlGetAttributes(r).length])"),
            "[null,\"\",true,false,3]");
  EXPECT_EQ(Script(u"X.__xmlRemoveAttribute(r, 'e'); X.__xmlRemoveAttribute(r, 'none'); flat(r)"),
            "<r a=\"1\" b=\"2\"><s a=\"x\"/></r>");
  // An attribute node set on another element leaves its first one; one of
  // the same name there comes off, and its object stays usable.
  EXPECT_EQ(Script(u"var old = X.__xmlGetAttributes(s)[0][1], moved = X.__xmlGetAttributes(r)[0][1];"
                   u"[X.__xmlSetAttributeNode(s, moved) === moved, flat(r), X.__xmlGetNodeValue(old),"
                   u" X.__xmlGetParentNode(old)].join()"),
            "true,<r b=\"2\"><s a=\"1\"/></r>,x,");
  EXPECT_EQ(Script(u"[X.__xmlRemoveAttributeNode(s, moved) === moved, flat(r), X.__xmlSetAttributeNode(r, old) === old,"
                   u" flat(r)].join()"),
            "true,<r b=\"2\"><s/></r>,true,<r b=\"2\" a=\"x\"><s/></r>");
  Script(u"old = moved = null;");
  Collect();
  EXPECT_EQ(Script(u"X.__xmlGetAttribute(r, 'a')"), "x");
}

// Offsets and counts are UTF-16 units: the same edit on a text that starts
// with non-ASCII characters hits the same characters as on ASCII.
TEST_F(XmlFunctions, EditsCharacterDataInUtf16Units) {
  const struct {
    const char16_t* edit;  // on node t
    const char* ascii;     // value after the edit of "abcdef"
    const char* wide;      // value after the edit of "é😀cde": as long
  } kRows[] = {
      {u"X.__xmlAppendContentsData(t, 'Z')", "abcdefZ", "é😀cdeZ"},
      {u"X.__xmlAppendContentsData(t, '')", "abcdef", "é😀cde"},
      {u"X.__xmlInsertContentsData(t, 3, 'Z')", "abcZdef", "é😀Zcde"},
      {u"X.__xmlInsertContentsData(t, 6, 'Z')", "abcdef", "é😀cde"},
      {u"X.__xmlInsertContentsData(t, -1, 'Z')", "abcdef", "é😀cde"},
      {u"X.__xmlDeleteContentsData(t, 3, 2)", "abcf", "é😀e"},
      {u"X.__xmlDeleteContentsData(t, 3, 100)", "abc", "é😀"},
      {u"X.__xmlDeleteContentsData(t, 3, 0)", "abcdef", "é😀cde"},
      {u"X.__xmlReplaceContentsData(t, 3, 1, 'XY')", "abcXYef", "é😀XYde"},
      {u"X.__xmlReplaceContentsData(t, 4, 9, '')", "abcd", "é😀c"},
      {u"X.__xmlReplaceContentsData(t, 6, 1, 'Z')", "abcdef", "é😀cde"},
  };
  for (const char16_t* kind : {u"text", u"cdata", u"comment", u"pi"}) {
    for (const auto& row : kRows) {
      for (int wide = 0; wide < 2; ++wide) {
        const std::u16string value = wide ? u"\u00e9\U0001F600cde" : u"abcdef";
        const std::u16string make =
            std::u16string(kind) == u"text"    ? u"X.__xmlCreateTextNode(doc, V)"
            : std::u16string(kind) == u"cdata" ? u"X.__xmlCreateCDATASection(doc, V)"
            : std::u16string(kind) == u"comment"
                ? u"X.__xmlCreateComment(doc, V)"
                : u"X.__xmlGetFirstNode(root('<r><?pi ' + V + '?></r>'))";
        const std::string got = Script(u"var doc = parse('<r/>'), V = '" + value + u"', t = " + make + u";" +
                                       row.edit + u"; X.__xmlGetNodeValue(t)");
        EXPECT_EQ(got, wide ? row.wide : row.ascii) << Jx_XString(row.edit).ToUtf8() << " on " << Jx_XString(kind).ToUtf8();
      }
    }
  }
  EXPECT_EQ(Script(u"var doc = parse('<r/>'); var t = X.__xmlCreateTextNode(doc, '\u00e9\U0001F600cde');"
                   u"[X.__xmlGetContentsLength(t), X.__xmlGetContentsLength(X.__xmlGetDocumentElement(doc))].join()"),
            "6,0");
  // Other kinds are left as they are.
  EXPECT_EQ(Script(u"var r = root('<r a=\"v\">x</r>'); X.__xmlAppendContentsData(r, 'Z');"
                   u"X.__xmlInsertContentsData(X.__xmlGetAttributes(r)[0][1], 0, 'Z'); flat(r)"),
            "<r a=\"v\">x</r>");
}

TEST_F(XmlFunctions, SplitsText) {
  Script(u"var r = root('<r>\u00e9\U0001F600cdef</r>'), t = X.__xmlGetFirstNode(r);");
  EXPECT_EQ(Script(u"var rest = X.__xmlSplitContentsText(t, 3); [X.__xmlGetNodeValue(t), X.__xmlGetNodeValue(rest),"
                   u" X.__xmlGetParentNode(rest), X.__xmlGetNodeType(rest)].join()"),
            "é😀,cdef,,3");
  // At 0 the node is left empty and the new one holds the whole text; at
  // or past the end there is nothing to split.
  EXPECT_EQ(Script(u"var all = X.__xmlSplitContentsText(rest, 0); [X.__xmlGetNodeValue(rest), X.__xmlGetNodeValue(all),"
                   u" X.__xmlSplitContentsText(all, 4), X.__xmlSplitContentsText(all, -1)].join()"),
            ",cdef,,");
  EXPECT_EQ(Script(u"X.__xmlAppendChild(r, all); flat(r)"), "<r>é😀cdef</r>");
  EXPECT_EQ(Script(u"String(X.__xmlSplitContentsText(X.__xmlCreateComment(X.__xmlGetParentNode(r), 'abc'), 1))"),
            "null");
}

TEST_F(XmlFunctions, CreatesAndClonesNodes) {
  Script(u"var doc = parse('<r/>'), r = X.__xmlGetDocumentElement(doc);");
  EXPECT_EQ(Script(u"var made = [X.__xmlCreateElement(doc, 'e'), X.__xmlCreateTextNode(doc, 't<'),"
                   u" X.__xmlCreateComment(doc, 'c'), X.__xmlCreateCDATASection(doc, ']]'), X.__xmlCreateTextNode(doc, '')];"
                   u"JSON.stringify(made.map(n => [X.__xmlGetNodeType(n), X.__xmlGetParentNode(n)]))"),
            "[[1,null],[3,null],[8,null],[4,null],[3,null]]");
  EXPECT_EQ(Script(u"made.slice(0, 4).forEach(n => X.__xmlAppendChild(r, n)); flat(r)"),
            "<r><e/>t&lt;<!--c--><![CDATA[]]]]></r>");
  EXPECT_EQ(Script(u"var at = X.__xmlCreateAttribute(doc, 'k'); X.__xmlSetNodeValue(at, 'v');"
                   u"X.__xmlSetAttributeNode(X.__xmlGetFirstNode(r), at); flat(r)"),
            "<r><e k=\"v\"/>t&lt;<!--c--><![CDATA[]]]]></r>");
  EXPECT_EQ(Script(u"JSON.stringify([X.__xmlCreateElement(doc, ''), X.__xmlCreateAttribute(doc, ''),"
                   u" X.__xmlCreateElement(r, 'e')])"),
            "[null,null,null]");

  Script(u"var src = root('<s a=\"1\" xmlns:p=\"urn:p\"><p:k>t</p:k></s>');");
  EXPECT_EQ(Script(u"var shallow = X.__xmlCloneNode(src, false), deep = X.__xmlCloneNode(src, true);"
                   u"[X.__documentToXml(shallow), flat(deep), X.__xmlGetParentNode(shallow),"
                   u" X.__xmlGetParentNode(deep)].join('|')"),
            "<s xmlns:p=\"urn:p\" a=\"1\"/>|<s xmlns:p=\"urn:p\" a=\"1\"><p:k>t</p:k></s>||");
  // A clone belongs to no document: it clones no further.
  EXPECT_EQ(Script(u"String(X.__xmlCloneNode(deep, true))"), "null");
  // Linked into a document, it is written with it.
  EXPECT_EQ(Script(u"X.__xmlAppendChild(r, deep); X.__documentToXml(X.__xmlGetLastChildNode(r))"),
            "<s xmlns:p=\"urn:p\" a=\"1\">\n  <p:k>t</p:k>\n</s>");
}

// Node objects keep their document: script drops the document object, the
// engine collects it, and the nodes stay usable.
TEST_F(XmlFunctions, NodesOutliveTheirDocumentObject) {
  Script(u"var doc = parse('<r><a>x</a><b/></r>'); var a = X.__xmlGetFirstNode(X.__xmlGetDocumentElement(doc));"
         u"var t = X.__xmlGetFirstNode(a); var loose = X.__xmlCreateElement(doc, 'loose'); doc = null;");
  Collect();
  EXPECT_EQ(Script(u"[X.__xmlGetNodeValue(t), flat(X.__xmlGetParentNode(X.__xmlGetParentNode(a))),"
                   u" X.__xmlAppendChild(a, loose) === loose, flat(a)].join('|')"),
            "x|<?xml version=\"1.0\" encoding=\"utf-8\"?><r><a>x</a><b/></r>|true|<a>x<loose/></a>");
  // The document object that navigation made shares the document: dropping
  // it leaves the document to the objects that stand on it.
  Script(u"var up = X.__xmlGetParentNode(X.__xmlGetParentNode(a)); up = null;");
  Collect();
  EXPECT_EQ(Script(u"flat(X.__xmlGetParentNode(a))"), "<r><a>x<loose/></a><b/></r>");
  // Objects dropped in any order free the document with the last.
  Script(u"var nodes = X.__xmlGetElementsByTagName(X.__xmlGetParentNode(X.__xmlGetParentNode(a)), '*');"
         u"a = t = loose = null;");
  Collect();
  EXPECT_EQ(Script(u"names(nodes)"), "r,a,loose,b");
  Script(u"nodes = null;");
  Collect();
}

// A node removed from its tree while script holds objects on it (objects
// from lists, two of them on the one node) stays usable through each of
// them after the document object and the tree are dropped, and lives on in
// another document it is linked into.
TEST_F(XmlFunctions, NodesRemovedWhileScriptHoldsThem) {
  Script(u"var doc = parse('<r><a k=\"v\">x</a><b/></r>'), r = X.__xmlGetDocumentElement(doc);"
         u"var a = X.__xmlGetChildNodes(r)[0], again = X.__xmlGetChildNodes(r)[0];"
         u"var attr = X.__xmlGetAttributes(a)[0][1];");
  EXPECT_EQ(Script(u"[a !== again, X.__xmlRemoveChild(r, a) === a, X.__xmlGetParentNode(again), flat(r)].join()"),
            "true,true,,<r><b/></r>");
  Script(u"doc = r = null;");
  Collect();
  EXPECT_EQ(Script(u"[flat(again), X.__xmlGetNodeValue(attr), X.__xmlGetNodeName(X.__xmlGetParentNode(attr))].join()"),
            "<a k=\"v\">x</a>,v,a");
  Script(u"var other = parse('<o/>'); X.__xmlAppendChild(X.__xmlGetDocumentElement(other), again);"
         u"a = again = attr = null;");
  Collect();
  EXPECT_EQ(Script(u"flat(other)"), "<?xml version=\"1.0\" encoding=\"utf-8\"?><o><a k=\"v\">x</a></o>");
  Script(u"other = null;");
  Collect();
}

// Lists of a large element hand out objects in several groups. They keep
// the document after its object is gone, and a node removed through one
// object shows its edits through every other object on it. The objects
// through which it was removed own it: once they are collected the node
// goes, and the other objects on it are left naming no node.
TEST_F(XmlFunctions, ObjectsOfManyListsShareARemovedNode) {
  struct Order {
    const char16_t* dropped;
    const char* removed;  // the removed node as the kept objects write it
  };
  for (const Order& order : {Order{u"second", "<c k=\"v\"/>"}, Order{u"first", ""}}) {
    SCOPED_TRACE(order.removed);
    Script(u"var doc = parse('<r>' + '<c/>'.repeat(100) + '</r>'), r = X.__xmlGetDocumentElement(doc);"
           u"var first = X.__xmlGetChildNodes(r), second = X.__xmlGetChildNodes(r); doc = r = null;");
    Collect();
    EXPECT_EQ(Script(u"first.every((c, i) => X.__xmlGetNodeName(c) == 'c' && X.__xmlGetNodeName(second[i]) == 'c')"),
              "true");
    Script(u"var up = X.__xmlGetParentNode(first[10]); X.__xmlRemoveChild(up, first[10]);"
           u"X.__xmlSetAttribute(second[10], 'k', 'v');");
    EXPECT_EQ(Script(u"[flat(first[10]), X.__xmlGetParentNode(second[10]), X.__xmlGetChildNodes(up).length].join()"),
              "<c k=\"v\"/>,,99");
    Script(std::u16string(order.dropped) + u" = null;");
    Collect();
    EXPECT_EQ(Script(u"var kept = first || second; [flat(kept[10]), flat(kept[99]), X.__xmlGetChildNodes(up).length].join()"),
              std::string(order.removed) + ",<c/>,99");
    Script(u"first = second = kept = up = null;");
    Collect();
  }
}

// Random edits through objects that lists and navigation hand out, with
// objects dropped and collected between rounds: every object keeps
// answering and no node is used after it was freed (the sanitizer build
// watches the last).
TEST_F(XmlFunctions, RandomEditsWithObjectsCollectedBetween) {
  Script(u"var seed = 7; function rnd(n) { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; }"
         u"var docs = [parse('<r><a k=\"1\">x<b/>y</a><c/>z</r>'), parse('<s>t<u v=\"2\"/></s>')], pool = [];"
         u"function pick() { return pool.length ? pool[rnd(pool.length)] : null; }"
         u"function round() {"
         u"  for (var i = 0; i < 40; ++i) {"
         u"    var n = pick(), m = pick();"
         u"    switch (rnd(10)) {"
         u"      case 0: pool.push(X.__xmlGetDocumentElement(docs[rnd(docs.length)])); break;"
         u"      case 1: if (n) pool.push.apply(pool, X.__xmlGetChildNodes(n)); break;"
         u"      case 2: if (n) X.__xmlGetAttributes(n).forEach(p => pool.push(p[1])); break;"
         u"      case 3: if (n && m) X.__xmlAppendChild(n, m); break;"
         u"      case 4: if (n) X.__xmlRemoveChild(n, n); break;"
         u"      case 5: if (n && m) X.__xmlInsertBefore(n, m, pick()); break;"
         u"      case 6: if (n) pool.push(X.__xmlGetParentNode(n)); break;"
         u"      case 7: if (n) X.__xmlAppendContentsData(n, 'q'); break;"
         u"      case 8: if (n) pool.push(X.__xmlCreateTextNode(docs[rnd(docs.length)], 'w')); break;"
         u"      default: if (n) { X.__documentToXml(n); X.__xmlGetNodeValue(n); X.__xmlGetNodeName(n); } break;"
         u"    }"
         u"  }"
         u"  pool = pool.filter(o => o && rnd(3) > 0);"
         u"  if (rnd(4) == 0) docs = [docs[1], parse('<n><o/>p</n>')];"
         u"}");
  for (int i = 0; i < 60; ++i) {
    Script(u"round()");
    Collect();
  }
  EXPECT_EQ(Script(u"pool.every(o => typeof X.__xmlGetNodeType(o) == 'number')"), "true");
  Script(u"pool = docs = null;");
  Collect();
}

// The library frees a text node that it merges into its neighbour, and an
// attribute node it replaces; no script object is left naming them.
TEST_F(XmlFunctions, ObjectsOfNodesTheLibraryFreedStayHarmless) {
  Script(u"var doc = parse('<r>a</r>'), r = X.__xmlGetDocumentElement(doc);"
         u"var t = X.__xmlCreateTextNode(doc, 'b'), t2 = X.__xmlCreateTextNode(doc, 'c');");
  EXPECT_EQ(Script(u"X.__xmlAppendChild(r, t); X.__xmlAppendChild(r, t2);"
                   u"[flat(r), X.__xmlGetChildNodes(r).length].join()"),
            "<r>abc</r>,1");
  // Whether the library kept or freed the appended node, its object answers
  // without reaching freed memory, and the tree is whole.
  for (const char16_t* call :
       {u"X.__xmlGetNodeValue(t)", u"X.__xmlGetNodeType(t2)", u"X.__xmlAppendContentsData(t, 'z')",
        u"X.__xmlSplitContentsText(t2, 0)", u"X.__xmlRemoveChild(r, t)", u"X.__xmlAppendChild(r, t2)",
        u"X.__documentToXml(t)", u"X.__xmlGetParentNode(t2)"}) {
    Script(call);
  }
  Script(u"t = t2 = null;");
  Collect();
  EXPECT_EQ(Script(u"X.__xmlGetNodeValue(X.__xmlGetFirstNode(r)).startsWith('abc')"), "true");
  EXPECT_EQ(Script(u"X.__xmlGetChildNodes(r).length >= 1 && X.__xmlGetChildNodes(r).length <= 2"), "true");
  // A text node that a list handed out, moved after its twin text and
  // merged into it: both objects on it are left naming no node.
  Script(u"var r2 = root('<r>a<x/>b</r>'), k = X.__xmlGetChildNodes(r2), k0 = X.__xmlGetChildNodes(r2)[0];"
         u"X.__xmlRemoveChild(r2, k[1]); X.__xmlAppendChild(r2, k[0]);");
  EXPECT_EQ(Script(u"[flat(r2), X.__xmlGetNodeType(k[0]), X.__xmlGetNodeType(k0), X.__xmlGetNodeValue(k0),"
                   u" X.__xmlGetParentNode(k0)].join('|')"),
            "<r>ba</r>|0|0||");
  Script(u"k = k0 = r2 = null;");
  Collect();
}

}  // namespace
