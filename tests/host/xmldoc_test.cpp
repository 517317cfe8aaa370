// Jx_XmlDoc: loading from every source, saving with and without the
// declaration, error texts, and what hostile documents get.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/jx_xmldoc.h"
#include "host/jx_xmlnode.h"
#include "xml_fixture.h"

namespace {

std::string Bytes(const Jx_Buffer& b) {
  return b.GetLength() ? std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLength()) : "";
}

std::string Utf8(const Jx_XString& s) { return s.ToUtf8(); }

TEST(XmlDoc, CreateThenSave) {
  Jx_XmlDoc doc;
  EXPECT_EQ(doc.GetRootNode(), nullptr);
  Jx_XString text;
  EXPECT_EQ(doc.SaveXML(text, "UTF-8", 1), 0);  // no document
  ASSERT_EQ(doc.CreateLibXml2(), 1);
  ASSERT_EQ(doc.SaveXML(text, "UTF-8", 1), 1);
  EXPECT_EQ(Utf8(text), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root/>\n");

  Jx_Buffer bytes;
  ASSERT_EQ(doc.SaveXML_NODECL(bytes, "UTF-8", 0), 1);
  EXPECT_EQ(Bytes(bytes), "<root/>\n");
  ASSERT_EQ(doc.SaveXML_NODECL(text, "UTF-8", 0), 1);
  EXPECT_EQ(Utf8(text), "<root/>\n");

  // A byte-order mark in front of the declaration is dropped.
  ASSERT_EQ(doc.SaveXML(bytes, "UTF-16", 0), 1);
  ASSERT_GE(bytes.GetLength(), 2);
  EXPECT_EQ(bytes.GetData()[0], '<');
  EXPECT_EQ(bytes.GetData()[1], 0);

  // Unknown encodings fail and leave the output alone, without a message
  // on the standard error.
  Jx_XString kept(u"kept");
  testing::internal::CaptureStderr();
  EXPECT_EQ(doc.SaveXML(kept, "X-NO-SUCH-CHARSET", 1), 0);
  EXPECT_EQ(doc.SaveXML_NODECL(kept, "X-NO-SUCH-CHARSET", 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(kept, u"kept");
}

TEST(XmlDoc, LoadsFromEverySource) {
  std::string file = ReadXmlFixture("profile.xml");
  ASSERT_FALSE(file.empty());
  Jx_XString asText = Jx_XString::FromUtf8(file);
  Jx_XmlDoc doc;
  const auto sources = {
      +[](Jx_XmlDoc& d, const std::string& f, const Jx_XString&) {
        return d.LoadXML(Jx_Buffer(f.data(), static_cast<int>(f.size())));
      },
      +[](Jx_XmlDoc& d, const std::string&, const Jx_XString& t) { return d.LoadXML(t); },
      +[](Jx_XmlDoc& d, const std::string& f, const Jx_XString&) {
        return d.LoadXML(f.data(), static_cast<int>(f.size()));
      },
      +[](Jx_XmlDoc& d, const std::string&, const Jx_XString& t) { return d.LoadXML(t.GetData(), t.GetLength()); },
  };
  for (auto load : sources) {
    ASSERT_EQ(load(doc, file, asText), 1);
    Jx_XmlNode root(doc.GetRootNode());
    EXPECT_EQ(root.CompareTag(u"DROVANA"), 0);
    EXPECT_EQ(root.GetChildCount(), 2);  // blanks between elements are dropped
  }
  // Saving and loading again keeps the content.
  Jx_XString saved;
  ASSERT_EQ(doc.SaveXML(saved, "UTF-8", 1), 1);
  Jx_XmlDoc again;
  ASSERT_EQ(again.LoadXML(saved), 1);
  Jx_XString resaved;
  ASSERT_EQ(again.SaveXML(resaved, "UTF-8", 1), 1);
  EXPECT_EQ(Utf8(resaved), Utf8(saved));
}

TEST(XmlDoc, MalformedInputFailsWithAMessage) {
  struct Bad {
    const char* fixture;
    const char* inMessage;
  };
  const Bad cases[] = {
      {"malformed.xml", "[on line 2]"},  // at the end of the file's last line
      {"truncated.xml", "[on line 3]"},
      {"wrong-encoding.xml", "[on line 2]"},
      {"unknown-encoding.xml", ""},
  };
  for (const Bad& c : cases) {
    std::string bytes = ReadXmlFixture(c.fixture);
    ASSERT_FALSE(bytes.empty()) << c.fixture;
    Jx_XmlDoc doc;
    ASSERT_EQ(doc.CreateLibXml2(), 1);
    EXPECT_EQ(doc.LoadXML(bytes.data(), static_cast<int>(bytes.size())), 0) << c.fixture;
    EXPECT_EQ(doc.GetRootNode(), nullptr) << c.fixture;  // the old document is gone too
    Jx_XString message;
    ASSERT_EQ(doc.GetLastErrorMsg(message), 1) << c.fixture;
    EXPECT_NE(Utf8(message).find(c.inMessage), std::string::npos) << c.fixture << ": " << Utf8(message);
  }
  Jx_XmlDoc doc;
  EXPECT_EQ(doc.LoadXML(static_cast<const char*>(nullptr), 10), 0);
  EXPECT_EQ(doc.LoadXML("<a/>", 0), 0);
  EXPECT_EQ(doc.LoadXML(static_cast<const char16_t*>(nullptr), 3), 0);
  EXPECT_EQ(doc.LoadXML(Jx_Buffer()), 0);
}

// Bytes are read in the encoding they declare; text is characters already,
// whatever encoding its declaration names.
TEST(XmlDoc, DeclaredEncodingDecidesHowBytesAreReadButNotText) {
  std::string latin1 = ReadXmlFixture("latin1.xml");
  Jx_XmlDoc doc;
  ASSERT_EQ(doc.LoadXML(latin1.data(), static_cast<int>(latin1.size())), 1);
  EXPECT_STREQ(Jx_XmlNode(doc.GetRootNode()).GetValue(), "caf\xc3\xa9");

  const std::u16string kTexts[] = {u"\u00b5", u"\u00b5\u20ac", u"\u00b5\u20ac\u4e2d"};
  // Little-endian UTF-16 with its byte-order mark.
  auto utf16 = [](const std::u16string& text) {
    std::string bytes = "\xff\xfe";
    for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    return bytes;
  };
  auto value = [&doc] {
    const char* v = Jx_XmlNode(doc.GetRootNode()).GetValue();
    return std::string(v ? v : "(none)");
  };
  const std::u16string kUtf16 = u"<?xml version=\"1.0\" encoding=\"utf-16\"?><a>";
  struct Case {
    std::u16string declaration;
    // The document of each text as bytes in the declared encoding; empty
    // where the encoding cannot hold the characters.
    std::string bytes[3];
  };
  const Case cases[] = {
      {u"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>",
       {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\xb5</a>", "", ""}},
      {u"<?xml version=\"1.0\" encoding=\"windows-1252\"?>",
       {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\xb5</a>",
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\xb5\x80</a>", ""}},
      {u"<?xml version=\"1.0\" encoding=\"us-ascii\"?>", {"", "", ""}},
      {u"<?xml version=\"1.0\" encoding=\"utf-16\"?>",
       {utf16(kUtf16 + kTexts[0] + u"</a>"), utf16(kUtf16 + kTexts[1] + u"</a>"), utf16(kUtf16 + kTexts[2] + u"</a>")}},
      {u"", {"<a>\xc2\xb5</a>", "<a>\xc2\xb5\xe2\x82\xac</a>", "<a>\xc2\xb5\xe2\x82\xac\xe4\xb8\xad</a>"}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) {
      const std::string expected = Jx_XString(kTexts[i]).ToUtf8();
      SCOPED_TRACE(Jx_XString(c.declaration).ToUtf8() + " " + expected);
      const Jx_XString text(c.declaration + u"<a>" + kTexts[i] + u"</a>");
      ASSERT_EQ(doc.LoadXML(text), 1);
      EXPECT_EQ(value(), expected);
      ASSERT_EQ(doc.LoadXML(text.GetData(), text.GetLength()), 1);
      EXPECT_EQ(value(), expected);
      if (c.bytes[i].empty()) continue;
      ASSERT_EQ(doc.LoadXML(Jx_Buffer(c.bytes[i].data(), static_cast<int>(c.bytes[i].size()))), 1);
      EXPECT_EQ(value(), expected);
    }
  }
}

// Validity messages (an xml:id that is no name) go to the last error, not
// to the standard error.
TEST(XmlDoc, ParsingPrintsNothing) {
  Jx_XmlDoc doc;
  testing::internal::CaptureStderr();
  const int loaded = doc.LoadXML(Jx_XString(u"<a xml:id=\"23\"/>"));
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(written, "");
  Jx_XString message;
  ASSERT_EQ(doc.GetLastErrorMsg(message), 1);
  EXPECT_NE(Utf8(message).find("xml:id"), std::string::npos) << Utf8(message);
}

// Documents never make the library read a file or the network, expand
// entities without bound, or nest without limit.
TEST(XmlDoc, HostileDocuments) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(XmlFixtureDir().c_str()), 0);  // relative system ids would resolve here
  for (const char* name : {"external-entity.xml", "external-dtd.xml", "entity-bomb.xml"}) {
    std::string bytes = ReadXmlFixture(name);
    Jx_XmlDoc doc;
    if (doc.LoadXML(bytes.data(), static_cast<int>(bytes.size()))) {
      Jx_Buffer saved;
      ASSERT_EQ(doc.SaveXML(saved, "UTF-8", 0), 1);
      EXPECT_EQ(Bytes(saved).find("TOPSECRET"), std::string::npos) << name;
      EXPECT_LT(saved.GetLength(), 4096) << name;
    }
  }
  ASSERT_EQ(chdir(cwd), 0);

  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<n>";
    for (int i = 0; i < depth; ++i) s += "</n>";
    return s;
  };
  Jx_XmlDoc doc;
  std::string ok = nested(200), tooDeep = nested(100000);
  EXPECT_EQ(doc.LoadXML(ok.data(), static_cast<int>(ok.size())), 1);
  EXPECT_EQ(doc.LoadXML(tooDeep.data(), static_cast<int>(tooDeep.size())), 0);

  std::string huge = "<a v=\"" + std::string(10'000'001, 'x') + "\"/>";
  EXPECT_EQ(doc.LoadXML(huge.data(), static_cast<int>(huge.size())), 0);
}

// One place bounds every load: the size, the attributes of one element (the
// library spends time on them that grows with the square of their count)
// and the nesting. Each refusal names the limit; delimiters inside quoted
// values, comments and sections are not markup and count for nothing.
TEST(XmlDoc, RefusesDocumentsPastTheLimits) {
  auto element = [](int attributes, const std::string& value = "1") {
    std::string s = "<r";
    for (int i = 0; i < attributes; ++i) s += " a" + std::to_string(i) + "='" + value + "'";
    return s + "/>";
  };
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<n a='1'>";
    for (int i = 0; i < depth; ++i) s += "</n>";
    return s;
  };
  auto utf16 = [](const std::string& ascii) {
    std::string s = "\xff\xfe";
    for (char c : ascii) s += std::string{c, '\0'};
    return s;
  };
  std::string inEntity = "<!DOCTYPE r [<!ENTITY e \"" + element(1100) + "\">]><r>&e;</r>";
  std::string markupInText = "<r v='=>=>'><!-- = > ' --><![CDATA[=>'\"]]><?p = > ?>" +
                             std::string(5000, '=') + "</r>";
  struct Case {
    const char* name;
    std::string bytes;
    const char* refusal;  // null: loads
  } cases[] = {
      {"most attributes", element(1024), nullptr},
      {"one attribute more", element(1025), "more than 1024 attributes"},
      {"a hundred thousand attributes", element(100000), "more than 1024 attributes"},
      {"in UTF-16", utf16(element(100000)), "more than 1024 attributes"},
      {"in an entity's text", inEntity, "more than 1024 attributes"},
      {"equals signs in values", element(800, "a=b=c>"), nullptr},
      {"markup in text", markupInText, nullptr},
      {"deepest", nested(256), nullptr},
      {"one level deeper", nested(257), "deeper than 256 levels"},
      {"too large", "<r>" + std::string(64 << 20, ' ') + "</r>", "larger than 64 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Jx_XmlDoc doc;
    EXPECT_EQ(doc.LoadXML(c.bytes.data(), static_cast<int>(c.bytes.size())), c.refusal ? 0 : 1);
    Jx_XString message;
    if (c.refusal) {
      EXPECT_EQ(doc.GetRootNode(), nullptr);
      EXPECT_EQ(doc.GetLastErrorMsg(message), 1);
      EXPECT_NE(Utf8(message).find(c.refusal), std::string::npos) << Utf8(message);
    }
  }
}

TEST(XmlDoc, ParserLifecycleCallsAreHarmless) {
  Jx_XmlDoc::InitParser();
  Jx_XmlDoc::CleanupThreadState();
  Jx_XmlDoc doc;
  EXPECT_EQ(doc.LoadXML("<a/>", 4), 1);
}

}  // namespace
