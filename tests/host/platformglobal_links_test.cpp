// What the platform object lends to the style engine and the system
// utilities: its style-sheet store (directly, and through the resolver the
// value printers use), its user-font table, and its application key.
#include <gtest/gtest.h>
#include <v8.h>

#include <string>

#include "basic/jx_scriptutil.h"
#include "css/jx_cssdata.h"
#include "css/jx_cssfont.h"
#include "engine_fixture.h"
#include "css/jx_userfont.h"
#include "sysutil/jx_systemutil_path.h"

namespace {

using engine_fixture::Platform;
using engine_fixture::RunText;

// The font declaration of the one rule that applies to an element.
JX_CSS_FONT_INFO* FontOf(Jx_PlatformGlobal* platform, const char16_t* element) {
  Jx_CSSNodeInfo node{JX_CSS_NODE_ELEMENT2, nullptr, element, nullptr, nullptr, 0};
  Jx_CSSSearchList found;
  if (platform->FindCssList(found, node) != 1) return nullptr;
  JX_CSS_DECL* decl = JxCSSBlockDecl(found[0]->declBlock, JxCSSBlockSlotOf(JX_CSS_BLOCK_GENERAL, JX_CSS_PROP_FONT));
  return decl ? JxCSSDeclValue<JX_CSS_FONT_INFO>(decl) : nullptr;
}

// Prints the font of element "B" with no platform object named, as a value
// printer called from script does.
void PrintFont(const v8::FunctionCallbackInfo<v8::Value>& info) {
  JX_CSS_FONT_INFO* font = FontOf(Platform(), u"B");
  Jx_XString out;
  if (font && _ToStrCSSValueFont(nullptr, *font, out, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0) == JX_CSS_PROP_SET)
    info.GetReturnValue().Set(out.ToV8String(info.GetIsolate()));
}

TEST(PlatformLinks, SheetsAddedThroughThePlatformObjectAreFoundAndPrinted) {
  Jx_PlatformGlobal* platform = Platform();
  ASSERT_NE(platform->GetInlineCssData(0), nullptr);  // "inline", from construction
  EXPECT_EQ(platform->GetInlineCssData(1), nullptr);

  const std::string css = "A{font:12px Gulim}";
  Jx_Buffer bytes(css.data(), static_cast<int>(css.size()));
  ASSERT_EQ(platform->AddCss(u"http://h/a.css", bytes, 10), 1);
  EXPECT_EQ(bytes.GetLength(), 0);  // parsed: the bytes are consumed
  ASSERT_EQ(platform->AddCss(u"http://h/b.css", Jx_XString(u"B{font:bold 14px \"My Face\"}"), 11), 1);
  EXPECT_EQ(platform->AddCss(u"http://h/a.css?drovversion=2", Jx_XString(u"C{color:red}"), 10), 0);

  JX_CSS_FONT_INFO* a = FontOf(platform, u"A");
  ASSERT_NE(a, nullptr);
  int index = a->familyIndex;
  short ref = a->sheetRef;
  EXPECT_EQ(platform->GetCSSFontName(index, ref, 0).ToUtf8(), "Gulim");
  Jx_XString renamed(u"Dotum");
  EXPECT_EQ(platform->SetCSSFontName(index, ref, renamed, 0), 0);
  EXPECT_EQ(platform->GetCSSFontName(index, ref, 0).ToUtf8(), "Dotum");

  // From inside a script callback the printer finds the store through the
  // current context.
  {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    ASSERT_TRUE(context->Global()
                    ->Set(context, ToV8String(u"printFont"),
                          v8::FunctionTemplate::New(isolate, PrintFont)->GetFunction(context).ToLocalChecked())
                    .FromJust());
    std::string value;
    EXPECT_EQ(RunText(u"String(printFont())", &value), JX_SCRIPT_OK);
    EXPECT_EQ(value, "normal bold 14px/normal \"My Face\"");

    // A context that carries no platform object has no store to ask.
    v8::Local<v8::Context> plain = v8::Context::New(isolate);
    v8::Context::Scope inPlain(plain);
    Jx_XString out;
    EXPECT_EQ(_ToStrCSSValueFont(nullptr, *FontOf(platform, u"B"), out, nullptr, JX_CSS_SHEETREF_NOSHEET, 0, 0),
              JX_CSS_PROP_UNSET);
  }

  EXPECT_EQ(platform->ClearCss(), 0);
  EXPECT_EQ(FontOf(platform, u"A"), nullptr);
  EXPECT_NE(platform->GetInlineCssData(0), nullptr);  // the inline list stays
  // A URL cleared away can be added again.
  EXPECT_EQ(platform->AddCss(u"http://h/a.css", Jx_XString(u"A{font:12px Gulim}"), 10), 1);
  platform->ClearCss();
}

TEST(PlatformLinks, UserFontFacesComeFromTheTableAddUserFontFills) {
  Jx_PlatformGlobal p;
  p.AddUserFont(u"Brand", u"normal", u"400", u"Brand-Regular");
  p.AddUserFont(u"brand", u"", u"Bold", u"Brand-Bold");
  p.AddUserFont(u"Brand", u"Italic", u"400", u"Brand-Italic");
  const struct {
    const char16_t* family;
    int italic;
    int weight;
    const char* face;
  } kCases[] = {
      {u"BRAND", 0, 0, "Brand-Regular"},          {u"Brand", 0, 1, "Brand-Bold"},
      {u"Brand", 0, 64, "Brand-Bold"},            {u"Brand", JX_USERFONT_ITALIC, 128, "Brand-Italic"},
      {u"Other", 0, 0, ""},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(p.GetUserFontFaceName(c.family, c.italic, c.weight).ToUtf8(), c.face)
        << Jx_XString(c.family).ToUtf8() << " " << c.italic << " " << c.weight;
}

TEST(PlatformLinks, ComponentHomeTakesTheCurrentPlatformObjectsApplicationKey) {
  Jx_PlatformGlobal* platform = Platform();
  auto componentHome = [] {
    Jx_XString out;
    Jx_SystemUtil::ConvertRealPath(u"%COMPONENTHOME%", Jx_XString(), out, Jx_XString::_JxNullString);
    std::string text = out.ToUtf8();
    size_t at = text.rfind("/Component/");
    return at == std::string::npos ? text : text.substr(at);
  };
  platform->m_strAppKey = u"app.key";
  EXPECT_EQ(componentHome(), "/Component/app.key/");
  platform->m_strAppKey.Empty();
  EXPECT_EQ(componentHome(), "/Component/");
  platform->m_strAppKey = u"app.key";
  {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> plain = v8::Context::New(isolate);
    v8::Context::Scope inPlain(plain);
    EXPECT_EQ(componentHome(), "/Component/");  // no platform object here
  }
  platform->m_strAppKey.Empty();
}

}  // namespace
