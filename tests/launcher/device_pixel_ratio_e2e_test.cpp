// The program on high-density screens: the sample read from disk on an X
// server of the test's own (kept from resetting, so that the resources
// xrdb gives it stay), under each setting a desktop uses for such a
// screen, beside a minimal GTK program (tests/launcher/gtk_label_peer.py)
// showing the same greeting. What the display shows is read back from the
// X server; input goes through XTEST (xdotool). Every wait polls with a
// bound.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../common/test_home.h"
#include "../common/test_shell.h"
#include "program_display.h"

namespace {

constexpr const char* kTitle = "Drovana sample";
constexpr const char* kPeerTitle = "GTK label peer";
constexpr const char* kGreeting = "Hello from the sample application";

std::string g_home;

// A desktop's setting for the screen: GTK's window scale (0: not set) and
// the resolution in the X resources; the device pixel ratio it gives.
struct Setting {
  const char* name;
  int gdkScale;
  int dpi;
  double ratio;
};

// What one run showed.
struct Shown {
  int width = 0, height = 0;
  int inkHeight = 0;
  double between = 1;  // the share of in-between pixels on the glyphs
};

// The ink of dark text on a light background in a rectangle of the
// window: the height of its rows with ink, and how many of its pixels lie
// between the text's colour and the background's (anti-aliased edges; a
// blurred picture has almost only those).
void MeasureInk(Window w, int x, int y, int width, int height, unsigned background, Shown* out) {
  const std::vector<unsigned> pixels = Pixels(w, x, y, width, height);
  ASSERT_EQ(pixels.size(), size_t(width) * size_t(height));
  const auto light = [](unsigned p) {
    return (((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114) / 1000.0;
  };
  const double back = light(background);
  double text = back;
  for (unsigned p : pixels) text = std::min(text, light(p));
  ASSERT_LT(text, back - 100) << "no text in the rectangle";
  int first = -1, last = -1, ink = 0, between = 0;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const double t = (light(pixels[size_t(j) * width + i]) - text) / (back - text);
      if (t >= 0.9) continue;
      ++ink;
      if (t > 0.1) ++between;
      if (first < 0) first = j;
      last = j;
    }
  }
  out->inkHeight = last - first + 1;
  out->between = double(between) / ink;
}

// Sets a variable of the programs started next (unset for null).
void SetVariable(const char* name, const char* value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

class DevicePixelRatio : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_home = JxTestUseTempHome("dpr-e2e-", JxTestXdg::kUnset);
    s_server = new OwnXServer;
    ASSERT_TRUE(s_server->Start());
    setenv("DISPLAY", s_server->Name().c_str(), 1);
    XSetErrorHandler(IgnoreXErrors);
    g_display = XOpenDisplay(s_server->Name().c_str());
    ASSERT_NE(g_display, nullptr);
    // A copy of the sample whose greeting is given in points.
    const std::string points = g_home + "/sample-pt";
    ASSERT_EQ(std::system(("cp -r '" + std::string(DROVANA_SAMPLE_DIR) + "' '" + points + "'").c_str()), 0);
    const std::string css = points + "/styles/sample.css";
    std::string text = ReadFile(css);
    const std::string rule = ".hello { color: #1d2733; font: 16px sans-serif; }";
    ASSERT_NE(text.find(rule), std::string::npos) << text;
    text.replace(text.find(rule), rule.size(), ".hello { color: #1d2733; font: 12pt sans-serif; }");
    std::ofstream(css, std::ios::trunc) << text;
  }
  static void TearDownTestSuite() {
    if (g_display) XCloseDisplay(g_display);
    g_display = nullptr;
    delete s_server;
    unsetenv("GDK_SCALE");
    JxTestRemoveScratch(g_home);
  }

  // Gives the X server the resolution (xrdb) and the programs the scale.
  static void Use(const Setting& s) {
    const std::string command = "echo 'Xft.dpi: " + std::to_string(s.dpi) + "' | xrdb -merge";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << ": is x11-xserver-utils installed?";
    SetVariable("GDK_SCALE", s.gdkScale ? std::to_string(s.gdkScale).c_str() : nullptr);
  }

  // The sample (from `folder`) under the setting: its window's size, its
  // greeting's ink; "Press me", clicked at its device position, counts.
  static void RunSample(const Setting& s, const std::string& folder, Shown* shown) {
    static int runs = 0;
    const std::string out = g_home + "/program-" + std::to_string(++runs) + ".out";
    Process program({DROVANA_PROGRAM, "-k", "sample", "-s", "file://" + folder + "/bootstrap.json"}, out);
    const Window main = WaitWindow(program.Pid(), kTitle);
    ASSERT_NE(main, 0u) << ReadFile(out);
    const auto at = [&](double css) { return static_cast<int>(std::lround(css * s.ratio)); };
    // The header, the card and the button, where the ratio puts them.
    ASSERT_TRUE(WaitPixel(main, at(600), at(32), 0x2457a6)) << "header";
    ASSERT_TRUE(WaitPixel(main, at(560), at(280), 0xffffff)) << "card";
    ASSERT_TRUE(WaitPixel(main, at(174), at(204), 0x2e8b57)) << "button Press me";
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(g_display, main, &a));
    shown->width = a.width;
    shown->height = a.height;
    MeasureInk(main, at(168), at(112), at(424), at(28), 0xffffff, shown);
    const auto counter = [&] { return Pixels(main, at(168), at(152), at(200), at(20)); };
    const std::vector<unsigned> before = counter();
    Click(main, at(238), at(218));
    EXPECT_TRUE(WaitUntil([&] { return counter() != before; }, 30)) << "the click at the device position";
    CloseWindow(main);
    EXPECT_EQ(program.WaitExit(60), 0);
  }

  // The GTK label under the setting: its ink.
  static void RunPeer(Shown* shown) {
    const std::string out = g_home + "/peer.out";
    Process peer({JxTestPython(), DROVANA_LABEL_PEER, kPeerTitle, kGreeting}, out);
    const Window w = WaitWindow(peer.Pid(), kPeerTitle, 60);
    ASSERT_NE(w, 0u) << ReadFile(out);
    // Mapped is not yet drawn: an unpainted window reads as solid black
    // ink. Wait for the white background in both corners, the text, and
    // the same picture on two reads in a row.
    XWindowAttributes a;
    std::vector<unsigned> last;
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (!XGetWindowAttributes(g_display, w, &a) || a.width < 2 || a.height < 2) return false;
          std::vector<unsigned> now = Pixels(w, 0, 0, a.width, a.height);
          const bool drawn = now.size() == size_t(a.width) * size_t(a.height) && Near(now.front(), 0xffffff) &&
                             Near(now.back(), 0xffffff) && InkIn(w, 0, 0, a.width, a.height, 0xffffff) > 50;
          const bool steady = drawn && now == last;
          last = std::move(now);
          return steady;
        },
        60));
    MeasureInk(w, 0, 0, a.width, a.height, 0xffffff, shown);
    CloseWindow(w);
    EXPECT_NE(peer.WaitExit(60), -2000);
  }

  static OwnXServer* s_server;
};

OwnXServer* DevicePixelRatio::s_server = nullptr;

// The first row is the plain screen every other row is measured against.
const Setting kSettings[] = {
    {"scale 1", 0, 96, 1.0},
    {"GDK_SCALE=2", 2, 96, 2.0},
    {"Xft.dpi 192", 0, 192, 2.0},
    {"Xft.dpi 144", 0, 144, 1.5},
};

TEST_F(DevicePixelRatio, TheFormGrowsSharpAndTakesClicksAtEverySetting) {
  Shown plain, plainPeer;
  for (const Setting& s : kSettings) {
    SCOPED_TRACE(s.name);
    Use(s);
    Shown shown, peer;
    RunSample(s, DROVANA_SAMPLE_DIR, &shown);
    RunPeer(&peer);
    if (HasFatalFailure()) return;
    if (s.ratio == 1.0) plain = shown, plainPeer = peer;
    std::printf("%s: window %dx%d, greeting %d px high, %.2f in between; GTK label %d px high, %.2f in between\n",
                s.name, shown.width, shown.height, shown.inkHeight, shown.between, peer.inkHeight, peer.between);
    // The client area is 640 x 720 CSS pixels, in device pixels rounded once.
    EXPECT_EQ(shown.width, static_cast<int>(std::lround(640 * s.ratio)));
    EXPECT_EQ(shown.height, static_cast<int>(std::lround(720 * s.ratio)));
    // The greeting grows with the ratio, as GTK's label grows with the
    // setting (which shows that the setting reached the toolkit).
    EXPECT_NEAR(shown.inkHeight, plain.inkHeight * s.ratio, s.ratio + 1) << plain.inkHeight;
    EXPECT_NEAR(double(peer.inkHeight) / plainPeer.inkHeight, s.ratio, 0.3 * s.ratio);
    // Drawn at the device's resolution, not magnified: about as many
    // in-between pixels on its glyphs as on the label's (a magnified
    // picture has almost only those).
    EXPECT_LT(shown.between, peer.between + 0.15) << "GTK label " << peer.between;
  }
}

TEST_F(DevicePixelRatio, PointsAndPixelsDrawAlikeAt192Dpi) {
  const Setting s{"Xft.dpi 192", 0, 192, 2.0};
  Use(s);
  Shown pixels, points;
  RunSample(s, DROVANA_SAMPLE_DIR, &pixels);
  RunSample(s, g_home + "/sample-pt", &points);
  if (HasFatalFailure()) return;
  // 16px and 12pt are both 16 CSS pixels: one text, 32 device pixels high.
  EXPECT_EQ(points.inkHeight, pixels.inkHeight);
  Use(kSettings[0]);
  Shown plain;
  RunSample(kSettings[0], g_home + "/sample-pt", &plain);
  if (HasFatalFailure()) return;
  EXPECT_NEAR(points.inkHeight, 2 * plain.inkHeight, 2) << plain.inkHeight;
}

}  // namespace
