// Script strings made from UTF-16 text and from UTF-8 bytes.
#include <gtest/gtest.h>
#include <libplatform/libplatform.h>
#include <v8.h>

#include <memory>
#include <string>

#include "basic/jx_xstring.h"
#include "common/test_isolate.h"

namespace {

std::u16string Read(v8::Isolate* isolate, v8::Local<v8::String> s) {
  std::u16string out(static_cast<size_t>(s->Length()), u'\0');
  s->Write(isolate, reinterpret_cast<uint16_t*>(out.data()), 0, s->Length(), v8::String::NO_NULL_TERMINATION);
  return out;
}

TEST(V8StringTest, TextHandlesEmptyValuesAndUtf8Bytes) {
  JxTestIsolate engine;
  ASSERT_TRUE(engine.Started());
  v8::Isolate* isolate = engine.Get();
  {
    v8::Isolate::Scope isolateScope(isolate);
    v8::HandleScope handles(isolate);
    const char16_t text[] = {u'a', 0, u'\u00e9', 0xD83D, 0xDE00, 0};  // an inner zero and a pair
    EXPECT_EQ(Read(isolate, Jx_XString(text, 5).ToV8String(isolate)), std::u16string(text, 5));
    EXPECT_EQ(Read(isolate, ToV8String(u"hello")), u"hello");
    EXPECT_EQ(Read(isolate, ToV8String(u"hello", 2)), u"he");
    EXPECT_EQ(ToV8String(nullptr)->Length(), 0);
    EXPECT_EQ(Jx_XString().ToV8String(isolate)->Length(), 0);

    // Straight from UTF-8 bytes the same string comes out as through
    // UTF-16: ASCII (also past the 16 bytes read at once), any valid UTF-8,
    // and bytes that are not UTF-8, which take the project's replacement
    // rules.
    const std::string kRows[] = {
        "",
        "plain",
        "<r a=\"1\">a text longer than sixteen bytes</r>\n",
        std::string("a\0b", 3),
        "sixteen bytes...\xC3\xA9 then \xE2\x82\xAC and \xF0\x9F\x98\x80",
        "\xC3\xA9",
        "ascii first, then a cut sequence \xE2\x82",
        "a lone \xFF byte",
        "an overlong \xC0\xAF slash",
        "a surrogate \xED\xA0\x80 coded",
    };
    for (const std::string& bytes : kRows) {
      EXPECT_EQ(Read(isolate, Utf8ToV8String(isolate, bytes)),
                Read(isolate, Jx_XString::FromUtf8(bytes).ToV8String(isolate)))
          << bytes;
    }
    EXPECT_EQ(Read(isolate, Utf8ToV8String(isolate, "\xC3\xA9\xE2\x82\xAC")), u"\u00e9\u20ac");

    // Bytes in a block the call takes over: a long ASCII text keeps its
    // block until the engine lets go of the string, any other is copied and
    // its block freed at once; every block is freed once.
    static int freed = 0;
    auto release = [](void* block) {
      delete static_cast<std::string*>(block);
      ++freed;
    };
    const std::string kBlocks[] = {"short", std::string(200000, 'x') + "<end>", std::string(200000, 'x') + "\xC3\xA9"};
    {
      v8::HandleScope inner(isolate);
      for (const std::string& text : kBlocks) {
        auto* block = new std::string(text);
        EXPECT_EQ(Read(isolate, Utf8ToV8String(isolate, *block, block, release)),
                  Read(isolate, Jx_XString::FromUtf8(text).ToV8String(isolate)));
      }
      EXPECT_EQ(freed, 2);
    }
    isolate->LowMemoryNotification();
    EXPECT_EQ(freed, 3);
  }
}

}  // namespace
