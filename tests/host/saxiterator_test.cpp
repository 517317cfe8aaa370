// The SAX iterator: events, capture modes, incremental feeding and the
// error results, on small inputs given inline.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/jx_saxiterator.h"

namespace {

std::string Text(const char* p, int n) { return p ? std::string(p, static_cast<size_t>(n)) : "<null>"; }
std::string Name(const Jx_Buffer& b) { return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLength()); }

// Records every event as a short token, e.g. "S(a|k=v) C(t) E(a)".
class Recorder : public Jx_SAXCtxHandler {
 public:
  std::string log;
  int startResult = 0;
  int emptyResult = 0;
  std::string stopAt;

  int OnEmptyElement(const Jx_Buffer& name, const char* attrs, int n) override {
    Add("M(" + Name(name) + "|" + Text(attrs, n) + ")");
    return emptyResult;
  }
  int OnStartElement(const Jx_Buffer& name, const char* attrs, int n) override {
    Add("S(" + Name(name) + "|" + Text(attrs, n) + ")");
    return startResult;
  }
  void OnEndElement(const Jx_Buffer* name, int* stop) override {
    Add("E(" + Name(*name) + ")");
    if (!stopAt.empty() && Name(*name) == stopAt) *stop = 1;
  }
  void OnWhitespace(const char*, int n) override { Add("W(" + std::to_string(n) + ")"); }
  void OnCharacters(const char* p, int n) override { Add("C(" + Text(p, n) + ")"); }
  void OnCData(const char* p, int n) override { Add("D(" + Text(p, n) + ")"); }
  void OnComment(const char* p, int n) override { Add("N(" + Text(p, n) + ")"); }

 private:
  void Add(const std::string& token) { log += log.empty() ? token : " " + token; }
};

int Parse2(Jx_SAXIterator& it, const std::string& s, int* incomplete) {
  return it.Parse2(s.data(), static_cast<int>(s.size()), incomplete);
}

struct Case {
  const char* input;
  const char* events;
  int result;
  int incomplete;
};

TEST(SAXIterator, ReportsConstructsInOrder) {
  const Case cases[] = {
      {"<a k=v>t</a>", "S(a|k=v) C(t) E(a)", 12, 0},
      {"<a/>", "M(a|<null>)", 4, 0},
      {"<a x='1' />", "M(a|x='1' )", 11, 0},
      {"<abc></A>", "S(abc|<null>) E(abc)", 9, 0},
      {"<a> t </a>", "S(a|<null>) W(1) C(t) W(1) E(a)", 10, 0},
      {"<a><!--c--><![CDATA[<x>]]></a>", "S(a|<null>) N(c) D(<x>) E(a)", 30, 0},
      {"<?xml version='1.0'?><!ELEMENT x><a/>", "M(a|<null>)", 37, 0},
      // "<" followed by no name is text.
      {"<a>1 < 2</a>", "S(a|<null>) C(1 < 2) E(a)", 12, 0},
      {"<a></ a></a>", "S(a|<null>) C(</ a>) E(a)", 12, 0},
      // A comment inside a tag is skipped whole; quotes are not recognised.
      {"<a <!-- > -->k>", "S(a|<!-- > -->k) ", 15, 0},
      {"<a t='x>y'>", "S(a|t='x) C(y'>)", 8, 0},
      // Trailing text is reported but only its leading white space counted.
      {"<a/>  tail  ", "M(a|<null>) W(2) C(tail) W(2)", 6, 0},
      // Document type: skipped when its subset closes, else the scan stops.
      {"<!DOCTYPE r []><a/>", "M(a|<null>)", 19, 0},
      {"<!DOCTYPE r><a/>", "", 0, 0},
      // Unterminated comment or CDATA: stop at what was delivered, without
      // the incomplete flag unless no '>' follows at all.
      {"<a/>x<!-- open >", "M(a|<null>)", 4, 0},
      {"<a/>x<!-- open", "M(a|<null>)", 4, 1},
      {"<a/><![CDATA[ open>", "M(a|<null>)", 4, 0},
  };
  for (const Case& c : cases) {
    Recorder r;
    Jx_SAXIterator it(&r);
    int incomplete = -1;
    int n = it.Parse2(c.input, static_cast<int>(std::strlen(c.input)), &incomplete);
    std::string expected = c.events;
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    EXPECT_EQ(r.log, expected) << c.input;
    EXPECT_EQ(n, c.result) << c.input;
    EXPECT_EQ(incomplete, c.incomplete) << c.input;
  }
}

TEST(SAXIterator, ZeroByteEndsTheInput) {
  Recorder r;
  Jx_SAXIterator it(&r);
  const char input[] = "<a/>x\0<b/>";
  EXPECT_EQ(it.Parse2(input, sizeof input - 1, nullptr), 4);
  EXPECT_EQ(r.log, "M(a|<null>) C(x)");
}

TEST(SAXIterator, ErrorResults) {
  Recorder r;
  {
    Jx_SAXIterator it(&r);
    EXPECT_EQ(it.Parse2("</a>", 4, nullptr), -1);  // closes nothing
    EXPECT_EQ(it.Parse2(nullptr, 4, nullptr), 0);
    EXPECT_EQ(it.Parse2("<a>", 0, nullptr), 0);
  }
  {
    Jx_SAXIterator it(&r);
    r.log.clear();
    EXPECT_EQ(it.Parse2("<a>text</b>", 11, nullptr), -1);  // mismatch
    EXPECT_EQ(it.GetDepth(), 1);                          // state as before the tag
    EXPECT_EQ(r.log, "S(a|<null>)");                      // text before it not reported
    EXPECT_EQ(it.Parse2("</ab>", 5, nullptr), -1);        // longer than the open name
    EXPECT_EQ(it.Parse2("</a>", 4, nullptr), 4);
  }
  Jx_SAXIterator noHandler(nullptr);
  EXPECT_EQ(noHandler.Parse2("<a/>", 4, nullptr), -1);
  EXPECT_EQ(noHandler.Parse("<a/>", 4), -1);
}

TEST(SAXIterator, FeedsInPieces) {
  Recorder r;
  Jx_SAXIterator it(&r);
  int incomplete = 0;
  std::string first = "<a>hi <b";
  int n = Parse2(it, first, &incomplete);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(incomplete, 1);
  EXPECT_EQ(r.log, "S(a|<null>)");
  EXPECT_EQ(it.GetDepth(), 1);

  std::string rest = first.substr(n) + " x='1'>y</b></a>";
  n = Parse2(it, rest, &incomplete);
  EXPECT_EQ(n, static_cast<int>(rest.size()));
  EXPECT_EQ(incomplete, 0);
  EXPECT_EQ(r.log, "S(a|<null>) C(hi) W(1) S(b|x='1') C(y) E(b) E(a)");
  EXPECT_EQ(it.GetDepth(), 0);

  // An unfinished end tag, and a '<' with no '>' anywhere after it, wait
  // for more input too.
  Recorder r2;
  Jx_SAXIterator it2(&r2);
  EXPECT_EQ(Parse2(it2, "<a>x</a", &incomplete), 3);
  EXPECT_EQ(incomplete, 1);
  EXPECT_EQ(Parse2(it2, "x</a", &incomplete), 0);
  EXPECT_EQ(incomplete, 1);
  EXPECT_EQ(r2.log, "S(a|<null>)");
}

TEST(SAXIterator, CaptureModes) {
  {
    Recorder r;
    r.startResult = 1;  // collect the inside of a
    Jx_SAXIterator it(&r);
    std::string s = "<a>  <b k=1>  x  </b> <!--n--> <c/> </a><d/>";
    EXPECT_EQ(Parse2(it, s, nullptr), static_cast<int>(s.size()));
    EXPECT_EQ(r.log, "S(a|<null>) C(<b k=1>x</b><c/>) E(a) M(d|<null>)");
  }
  {
    Recorder r;
    r.startResult = 2;  // skip the inside of a
    Jx_SAXIterator it(&r);
    std::string s = "<a><b>x</b><![CDATA[y]]></a><c/>";
    EXPECT_EQ(Parse2(it, s, nullptr), static_cast<int>(s.size()));
    EXPECT_EQ(r.log, "S(a|<null>) E(a) M(c|<null>)");
  }
}

TEST(SAXIterator, StopFlagAndAbort) {
  Recorder r;
  r.stopAt = "b";
  Jx_SAXIterator it(&r);
  std::string s = "<a><b></b><c/></a>";
  EXPECT_EQ(Parse2(it, s, nullptr), 10);
  EXPECT_EQ(r.log, "S(a|<null>) S(b|<null>) E(b)");

  // Parse aborts with 0 on a handler's -1; Parse2 takes it as mode -1,
  // which reports like mode 0.
  Recorder abort;
  abort.startResult = -1;
  Jx_SAXIterator it2(&abort);
  EXPECT_EQ(it2.Parse("<a><b/></a>", 11), 0);
  EXPECT_EQ(abort.log, "S(a|<null>)");
  Recorder keepGoing;
  keepGoing.startResult = -1;
  Jx_SAXIterator it3(&keepGoing);
  EXPECT_EQ(it3.Parse2("<a><b/></a>", 11, nullptr), 11);
  EXPECT_EQ(keepGoing.log, "S(a|<null>) M(b|<null>) E(a)");
}

TEST(SAXIterator, DeepNestingAndLongNames) {
  Recorder r;
  Jx_SAXIterator it(&r);
  std::string open, close;
  for (int i = 0; i < 20000; ++i) open += "<n>";
  for (int i = 0; i < 20000; ++i) close += "</n>";
  EXPECT_EQ(Parse2(it, open, nullptr), static_cast<int>(open.size()));
  EXPECT_EQ(it.GetDepth(), 20000);
  EXPECT_EQ(Parse2(it, close, nullptr), static_cast<int>(close.size()));
  EXPECT_EQ(it.GetDepth(), 0);

  std::string name(1 << 20, 'x');
  std::string s = "<" + name + " k=v>";
  Recorder r2;
  Jx_SAXIterator it2(&r2);
  EXPECT_EQ(Parse2(it2, s, nullptr), static_cast<int>(s.size()));
  EXPECT_EQ(it2.GetDepth(), 1);
}

}  // namespace
