// The splash window on the toolkit: the picture centred on the screen and
// presented with its pixels and its progress text, the progress line placed
// and cut over the built-in picture,
// an unreadable picture leaving it invisible, the picture read before the
// window so that the window is made in place, and a held splash closed by
// a release, never by a press.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "basic/jx_file.h"
#include "common/test_scratch.h"
#include "host/jx_coreresources.h"
#include "gui_loop.h"
#include "port/jx_port_present.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgtextnode.h"
#include "sysutil/jx_systemutil_resource.h"
#include "sysutil/jx_systemutil_sysinfo.h"
#include "window/jx_splashwindow.h"

namespace {

constexpr uint32_t kSplashStyle = 0x90001000u;

std::string TempDir() {
  const std::string made = JxTestMakeScratch("splash_");
  return made.empty() ? "/nonexistent" : made;
}

// Within a few steps of each channel (the picture is opaque, so its
// premultiplied pixels are its colours).
bool NearColour(uint32_t argb, uint32_t rgb) {
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((argb >> shift) & 0xFF), b = static_cast<int>((rgb >> shift) & 0xFF);
    if (a - b > 3 || b - a > 3) return false;
  }
  return true;
}

// The text's dark red (158, 11, 15), also where its edges blend with the
// pale band: red well above green and blue.
bool IsTextColour(uint32_t argb) {
  const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return r - g > 60 && r - b > 60;
}

std::string ShownText(Jx_SplashWindow* splash) {
  Jx_AutoLock lock(splash->GetSceneGraph()->GetLock());
  return splash->GetTextNode() ? splash->GetTextNode()->m_strText.ToUtf8() : std::string();
}

class SplashGui : public GuiPreRenderTest {
 protected:
  void TearDown() override {
    for (Jx_SplashWindow* s : splashes) {
      if (s->m_hWnd && !s->m_bDestroying) s->Destroy();
      Jx_Object::Release(s);
    }
    GuiPreRenderTest::TearDown();
  }
  Jx_SplashWindow* Make(const Jx_XString& image, JX_HWND parent = nullptr) {
    auto* s = new Jx_SplashWindow;
    Jx_Object::AddRef(s);
    splashes.push_back(s);
    EXPECT_EQ(s->Create(kSplashStyle, 0, 0, s->GetImageWidth(), s->GetImageHeight(), parent), 1);
    if (!image.IsEmpty()) s->SetImage(image);
    return s;
  }

  std::vector<Jx_SplashWindow*> splashes;
};

TEST_F(SplashGui, BuiltInPictureCentredAndPresented) {
  Jx_SplashWindow* s = Make(u"default_splash");  // the name in any case
  ASSERT_EQ(s->GetImageWidth(), 470);
  ASSERT_EQ(s->GetImageHeight(), 170);
  int sw = 0, sh = 0;
  Jx_SystemUtil::GetScreenSize(Jx_SystemUtil::GetMonitorIndex(0, 0), sw, sh);
  Jx_PortWndRect r;
  s->GetWindowRect(&r);
  EXPECT_EQ(r.left, (sw - 470) / 2);
  EXPECT_EQ(r.top, (sh - 170) / 2);
  EXPECT_EQ(r.right - r.left, 470);
  EXPECT_EQ(r.bottom - r.top, 170);

  // The whole picture is presented: its known points (the ground darkening
  // downwards, the pale band of the progress line, the three squares of
  // the mark), each far enough from an edge of its area that a shift of a
  // few pixels would not change it.
  struct Point {
    int x, y;
    uint32_t rgb;
  };
  const Point points[] = {{40, 2, 0x2B4B97},   {420, 166, 0x182E5D}, {40, 100, 0xECEEF2},
                          {430, 118, 0xECEEF2}, {212, 35, 0xF0B43C}, {236, 35, 0xF08C3C},
                          {260, 35, 0xF0643C}};
  std::vector<uint32_t> pixels;
  auto shown = [&] {
    int w = 0, h = 0;
    if (!JxPortGetPresentedPixels(s->m_hWnd, &pixels, &w, &h) || w != 470 || h != 170) return false;
    for (const Point& p : points)
      if (!NearColour(pixels[p.y * 470 + p.x], p.rgb)) return false;
    return true;
  };
  EXPECT_TRUE(RunUntil(s->m_hWnd, shown));
  for (const Point& p : points) {
    if (!pixels.empty()) {
      EXPECT_TRUE(NearColour(pixels[p.y * 470 + p.x], p.rgb)) << p.x << "," << p.y;
    }
  }

  // The progress text: drawn in its colour, centred, inside the pale band
  // with its line's bottom 59 pixels above the picture's. (The mark's
  // orange squares above are left out of the search.)
  const int kBelowMark = 60;
  s->SetLoadMessage(u"Initialize Drovana engine");
  int left = 470, right = -1, top = 170, bottom = -1;
  auto textShown = [&] {
    int w = 0, h = 0;
    if (!JxPortGetPresentedPixels(s->m_hWnd, &pixels, &w, &h) || w != 470 || h != 170) return false;
    left = 470, right = -1, top = 170, bottom = -1;
    for (int y = kBelowMark; y < 170; ++y)
      for (int x = 0; x < 470; ++x)
        if (IsTextColour(pixels[y * 470 + x])) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    return right >= 0;
  };
  ASSERT_TRUE(RunUntil(s->m_hWnd, textShown));
  EXPECT_GE(top, 94);
  EXPECT_LE(bottom, 170 - Jx_SplashWindow::kTextBottomGap);
  EXPECT_GT(right - left, 100);
  EXPECT_NEAR((left + right) / 2, 235, 8);
}

TEST_F(SplashGui, ProgressLineCutOnlyOverTheBuiltInPicture) {
  const std::string longLine(80, 'W');
  const std::string cut = std::string(66, 'W') + "...";

  Jx_SplashWindow* builtIn = Make(u"DEFAULT_SPLASH");
  builtIn->SetLoadMessage(Jx_XString::FromUtf8(longLine));
  EXPECT_TRUE(RunUntil(builtIn->m_hWnd, [&] { return ShownText(builtIn) == cut; })) << ShownText(builtIn);
  // The text node spans the width; its bottom stands 59 pixels above the
  // window's bottom.
  {
    Jx_AutoLock lock(builtIn->GetSceneGraph()->GetLock());
    Jx_Rect bound = builtIn->GetTextNode()->GetBoundRect();
    EXPECT_EQ(bound.right - bound.left, 470);
    // Position and height are each truncated from the measured height.
    EXPECT_NEAR(bound.bottom, 170 - Jx_SplashWindow::kTextBottomGap, 1);
  }
  EXPECT_EQ(builtIn->GetLoadMessage().ToUtf8(), longLine);

  // The same picture as an application's file: shown whole.
  Jx_Buffer png;
  ASSERT_EQ(Jx_SystemUtil::LoadResourceData(JxCoreModule(), JX_RESID_DEFAULT_SPLASH, JX_RESTYPE_DEFAULT_SPLASH, png), 0);
  const std::string file = TempDir() + "/app.png";
  ASSERT_EQ(Jx_File::WriteFile(Jx_XString::FromUtf8(file), png.GetData(), png.GetLength()), png.GetLength());
  Jx_SplashWindow* own = Make(Jx_XString::FromUtf8(file));
  EXPECT_EQ(own->GetImageWidth(), 470);
  own->SetLoadMessage(Jx_XString::FromUtf8(longLine));
  EXPECT_TRUE(RunUntil(own->m_hWnd, [&] { return ShownText(own) == longLine; })) << ShownText(own);
}

TEST_F(SplashGui, UnreadablePictureLeavesItInvisible) {
  const std::string dir = TempDir();
  const std::string broken = dir + "/broken.png";
  ASSERT_EQ(Jx_File::WriteFile(Jx_XString::FromUtf8(broken), "not a picture", 13), 13);
  for (const std::string& name : {dir + "/missing.png", broken}) {
    Jx_SplashWindow* s = Make(Jx_XString::FromUtf8(name));
    EXPECT_EQ(s->GetImageWidth(), 0) << name;
    Jx_PortWndRect r;
    s->GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, 0) << name;
  }
}

// The start-up splash reads its picture before it has a window, so that
// the window is made where it stays: the toolkit never maps it elsewhere.
TEST_F(SplashGui, PictureReadBeforeTheWindowPlacesItFromTheStart) {
  const std::string dir = TempDir();
  struct Case {
    std::string name;
    bool readable;
  } cases[] = {{"DEFAULT_SPLASH", true}, {dir + "/missing.png", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* s = new Jx_SplashWindow;
    Jx_Object::AddRef(s);
    splashes.push_back(s);
    ASSERT_EQ(s->ReadImage(Jx_XString::FromUtf8(c.name)), c.readable);
    EXPECT_EQ(s->GetImageWidth(), c.readable ? 470 : 0);
    int x = 0, y = 0;
    if (c.readable) s->CentredOrigin(0, 0, x, y);
    ASSERT_EQ(s->Create(kSplashStyle, x, y, s->GetImageWidth(), s->GetImageHeight(), nullptr), 1);
    Jx_PortWndRect made;
    s->GetWindowRect(&made);
    if (c.readable) s->ShowImage();
    Jx_PortWndRect shown;
    s->GetWindowRect(&shown);
    int l = 0, t = 0, r = 0, b = 0;
    Jx_SystemUtil::GetScreenWorkArea(Jx_SystemUtil::GetMonitorIndex(0, 0), l, t, r, b);
    const int ex = l + (r - l - 470) / 2, ey = t + (b - t - 170) / 2;
    const Jx_PortWndRect expected =
        c.readable ? Jx_PortWndRect{ex, ey, ex + 470, ey + 170} : Jx_PortWndRect{0, 0, 0, 0};
    for (const Jx_PortWndRect& r : {made, shown}) {
      EXPECT_EQ(r.left, expected.left);
      EXPECT_EQ(r.top, expected.top);
      EXPECT_EQ(r.right, expected.right);
      EXPECT_EQ(r.bottom, expected.bottom);
    }
    if (c.readable) {
      std::vector<uint32_t> pixels;
      EXPECT_TRUE(RunUntil(s->m_hWnd, [&] {
        int w = 0, h = 0;
        return JxPortGetPresentedPixels(s->m_hWnd, &pixels, &w, &h) && w == 470 && h == 170 &&
               NearColour(pixels[2 * 470 + 40], 0x2B4B97);
      }));
    }
  }
}

TEST_F(SplashGui, HeldSplashClosesOnReleaseOnly) {
  // Not held: a release changes nothing.
  Jx_SplashWindow* loose = Make(u"DEFAULT_SPLASH");
  loose->OnLButtonUp(0, 0);
  loose->OnKeyUp(0, 0);
  EXPECT_FALSE(loose->m_bDestroying);

  // Held under an owner: a press does nothing, a release destroys it.
  Jx_SplashWindow* child = Make(u"DEFAULT_SPLASH", loose->m_hWnd);
  child->m_bHold = 1;
  child->OnLButtonDown(0, 0);
  child->OnKeyDown(0, 0);
  EXPECT_FALSE(child->m_bDestroying);
  child->OnKeyUp(0, 0);
  EXPECT_TRUE(child->m_bDestroying);

  // Held as its own main window: a release ends the message loop.
  loose->m_bHold = 1;
  loose->OnLButtonUp(0, 0);
  Jx_PortMsg m;
  int got = 1;
  for (int turns = 0; turns < 15000 && got > 0; ++turns) {
    got = JxPortGetMessage(&m, nullptr, 0, 0);
    if (got > 0) JxPortDispatchMessage(&m);
  }
  EXPECT_EQ(got, 0);
}

}  // namespace
