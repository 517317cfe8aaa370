// Windows made and driven by script through the framework plug-in on the
// toolkit: created with their callback, sized under zoom, moved,
// minimised and restored, messaged, closed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/test_prerender.h"
#include "common/test_scratch.h"
#include "framework_fixture.h"
#include "host/jx_platformglobal.h"
#include "net/jx_platformloads.h"
#include "plugins/jx_pluginhosting.h"
#include "port/jx_port_bitmaphandle.h"
#include "port/jx_port_window.h"
#include "render/jx_pixelsurface.h"
#include "basic/jx_lock.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgtextnode.h"
#include "render/jx_windowcontext.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_sgcommand.h"
#include "window/gui_loop.h"
#include "host/jx_eventhandler.h"
#include "window/jx_startupwindows.h"
#include "window/jx_tooltipwindow.h"
#include "window/jx_window.h"

namespace {

using framework_fixture::Script;

// The suite shares one framework, one window backend and one pre-render thread, so global state a
// test changes has to be put back by that test. Script variables are global too and outlive the
// Script call that declared them, which is how later calls find d and h. Each test leaves its
// window's handle in h, because TearDown closes that one; further windows are the test's own to
// close.
class WindowFunctions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
    ASSERT_EQ(framework_fixture::Framework(), 1);
    ASSERT_EQ(JxTestStartPreRender(false), 0);
  }
  static void TearDownTestSuite() { Jx_PreRenderManager::GetManager()->Stop(); }

  // Dispatches messages until the script condition holds.
  static bool PumpUntil(const std::u16string& condition) {
    Jx_PortMsg m;
    // The condition is read before each message, so one that already holds dispatches nothing.
    // Script hands results back as text, hence the comparison with "true". The loop relies on some
    // dispatched message making the condition true.
    while (Script(condition) != "true") {
      // Zero or less from the message call ends the wait as a failure, so callers assert on the
      // result instead of going on with a half-finished state.
      if (JxPortGetMessage(&m, nullptr, 0, 0) <= 0) return false;
      JxPortDispatchMessage(&m);
    }
    return true;
  }
  // The script variable holds the handle as a number; its decimal text is parsed and looked up in
  // the window map. A variable that is undefined makes std::stoul throw, so the window must have
  // been created first.
  static Jx_Window* Window(const char16_t* variable) {
    return Jx_Window::WindowHandleMap().FromHandle(std::stoul(Script(variable)));
  }
  // Closing is finished by the message loop, so the handle is polled until it is no longer
  // prepared. A test whose window is already gone passes as well: closing an unknown handle just
  // answers false, and the condition then holds at once.
  void TearDown() override {
    // Each test's window goes, and its handle names nothing afterwards.
    Script(u"drovana.__closeWindowHandle(h)");
    EXPECT_TRUE(PumpUntil(u"!drovana.__isWindowHandlePrepared(h)"));
  }
};

TEST_F(WindowFunctions, CreatedSizedUnderZoomMovedMinimisedAndRestored) {
  // The last expression, h, is the value Script returns. Each callback call pushes two entries
  // into made, the object's name and the handle, so a length of 2 means exactly one call.
  const std::string handle = Script(
      u"var d = drovana, made = [];"
      u"var h = d.__createWindowHandle(0, {name: 'w'}, 0, 30, 40, 20000, 30, "
      u"0, false, true, false,"
      u"  function (o, handle) { made.push(o.name, handle); }, true); h");
  ASSERT_NE(handle, "undefined");
  // Bounded at creation; the callback only once the loop runs.
  EXPECT_EQ(Script(u"d.__getWindowHandleOuterWidth(h) + 'x' + "
                   u"d.__getWindowHandleOuterHeight(h)"),
            "12000x30");
  // Still empty although the handle is already valid: the callback must not run inside the
  // creating call.
  EXPECT_EQ(Script(u"made.length"), "0");
  ASSERT_TRUE(PumpUntil(u"made.length == 2"));
  // The handle given to the callback is strictly equal to the returned one, and the object passed
  // at creation can be fetched back through it.
  EXPECT_EQ(Script(u"made[0] + ',' + (made[1] === h) + ',' + "
                   u"d.__getWindowFromWindowHandle(h).name"),
            "w,true,w");
  EXPECT_EQ(Script(u"d.__isWindowHandlePrepared(h) + ',' + "
                   u"(d.__getWindowHwndHandle(h) > 0)"),
            "true,true");

  // Sizes under zoom; a negative size is no size, never a huge one.
  Script(u"d.__setWindowHandleZoom(h, 150); d.__setWindowHandleSize(h, 200, 100)");
  // The size is given before zoom: 200 * 150 / 100 = 300 and 100 * 150 / 100 = 150.
  EXPECT_EQ(Script(u"d.__getWindowHandleOuterWidth(h) + 'x' + "
                   u"d.__getWindowHandleOuterHeight(h)"),
            "300x150");
  Script(u"d.__setWindowHandleSize(h, -200, 100)");
  // A width of 0 or 1 passes. What must not happen is -200 being read as an unsigned number, which
  // would be 4294967096.
  EXPECT_LE(std::stoi(Script(u"d.__getWindowHandleOuterWidth(h)")), 1);
  // Both extremes go in one call: the huge width has to be cut to some bound, and NaN as the
  // height has to count as no size.
  Script(u"d.__setWindowHandleSize(h, 1e9, NaN)");
  EXPECT_LE(std::stoi(Script(u"d.__getWindowHandleOuterWidth(h)")), 100000);
  EXPECT_LE(std::stoi(Script(u"d.__getWindowHandleOuterHeight(h)")), 1);

  // The zoom is still 150 here, yet the area's 120 x 60 is read back unscaled, unlike the size set
  // above. The position call then replaces 10, 20 with 70, 80 and leaves the size alone.
  Script(
      u"d.__setWindowHandleArea(h, 10, 20, 120, 60); "
      u"d.__setWindowHandlePos(h, 70, 80)");
  EXPECT_EQ(Script(u"[d.__getWindowHandlePosX(h), d.__getWindowHandlePosY(h), "
                   u"d.__getWindowHandleOuterWidth(h),"
                   u" d.__getWindowHandleClientHeight(h)].join()"),
            "70,80,120,60");
  Script(u"d.__setWindowHandleViewportScale(h, true, 2.0, 1, 1)");
  // The client width is reported in viewport units: 120 pixels at a scale of 2 give 60.
  EXPECT_EQ(Script(u"d.__getWindowHandleClientWidth(h)"), "60");

  // A status is a system command, which script decides on: without its
  // "onsyscommand" nothing changes.
  JX_HWND hwnd = Window(u"h")->m_hWnd;
  Script(u"d.__setWindowHandleStatus(h, 'maximize')");
  EXPECT_FALSE(JxPortIsZoomed(hwnd));
  // The handler records the name it was given and then carries the command out itself through
  // __procSysCommand. The window changes state because of that call, so a handler that merely
  // recorded the name would leave it as it was.
  Script(
      u"var commands = []; function onsyscommand(o, el, name) { commands.push(name);"
      u"  d.__procSysCommand(h, {minimize: 2, maximize: 3, restore: 1}[name]); }");
  {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    // V8 needs a handle scope for the local handles created from C++ outside a script call. The
    // surrounding block ends the scope before the next Script call.
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    // The function declaration made onsyscommand a property of the global object; it is fetched
    // from there and registered on this window's event handler under the event's name.
    Window(u"h")->GetEventHandler()->SetHandle(
        u"onsyscommand",
        context->Global()->Get(context, Jx_XString(u"onsyscommand").ToV8String(isolate)).ToLocalChecked());
  }
  // "minimize" in any case; the other words only as written.
  Script(u"d.__setWindowHandleStatus(h, 'MiniMize')");
  EXPECT_TRUE(JxPortIsIconic(hwnd));
  Script(u"d.__setWindowHandleStatus(h, 'NORMAL')");
  // Still minimised: the capitalised word is not taken for "normal".
  EXPECT_TRUE(JxPortIsIconic(hwnd));
  Script(u"d.__setWindowHandleStatus(h, 'normal')");
  EXPECT_FALSE(JxPortIsIconic(hwnd));
  Script(u"d.__setWindowHandleStatus(h, 'maximize')");
  EXPECT_TRUE(JxPortIsZoomed(hwnd));
  Script(u"d.__setWindowHandleStatus(h, 'normal')");
  EXPECT_FALSE(JxPortIsZoomed(hwnd));
  // Five statuses were set with the handler in place and four arrived, since 'NORMAL' sent no
  // command. 'normal' reaches the handler under the name "restore". The first 'maximize' is
  // missing because no handler was registered then.
  EXPECT_EQ(Script(u"commands.join()"), "minimize,restore,maximize,restore");
}

TEST_F(WindowFunctions, PostedMessagesReachOnmessageAfterTheCall) {
  // Each delivery pushes the object's name and the message text, so two entries in got stand for
  // one message.
  Script(
      u"var d = drovana, got = [];"
      u"var h = d.__createPopupWindowHandle(0, {name: 'p'}, 0, 5, 5, 50, "
      u"50, null);"
      u"function onmessage(o, text) { got.push(o.name, text); }");
  Jx_Window* window = Window(u"h");
  ASSERT_NE(window, nullptr);
  {
    v8::HandleScope scope(v8::Isolate::GetCurrent());
    v8::Local<v8::Context> context = v8::Isolate::GetCurrent()->GetCurrentContext();
    // The global function is registered on this one window's handler, in the same way as for
    // "onsyscommand" above.
    window->GetEventHandler()->SetHandle(
        u"onmessage", context->Global()
                          ->Get(context, Jx_XString(u"onmessage").ToV8String(v8::Isolate::GetCurrent()))
                          .ToLocalChecked());
  }
  // Two posts, but just one can arrive: 4242 names no window. The second argument of the first
  // post does not reach the handler, which is given the handle instead.
  Script(u"d.__postMessage(h, 'ignored'); d.__postMessage(4242)");
  EXPECT_EQ(Script(u"got.length"), "0");
  ASSERT_TRUE(PumpUntil(u"got.length == 2"));
  // The loose == is needed to compare the delivered text with the numeric handle.
  EXPECT_EQ(Script(u"got[0] + ',' + (got[1] == h)"), "p,true");
}

TEST_F(WindowFunctions, UnknownHandlesAnswerAsTheFamilySays) {
  // The window is created with null as its object, so asking for the object of this valid handle
  // gives undefined, the same as for an unknown one.
  Script(
      u"var d = drovana; var h = d.__createModalAsyncWindowHandle(0, null, "
      u"0, 0, 0, 40, 40, false, null)");
  // String() wraps the values expected to be undefined because join() turns undefined into an
  // empty text, which would hide the difference. The queries that answer yes or no give false for
  // an unknown handle.
  EXPECT_EQ(Script(u"[d.__isWindowHandlePrepared(4242), d.__closeWindowHandle(4242),"
                   u" String(d.__getWindowHwndHandle(4242)), "
                   u"String(d.__getWindowHandlePosX(4242)),"
                   u" String(d.__getWindowFromWindowHandle(h)), "
                   u"String(d.__setWindowHandleSize(4242, 5, 5)),"
                   u" String(d.__setWindowHandleResizingBorderSize(h, 3))].join()"),
            "false,false,undefined,undefined,undefined,undefined,undefined");
  // None of the calls above, including the two made with h itself, has closed or damaged the real
  // window.
  EXPECT_EQ(Script(u"d.__isWindowHandlePrepared(h)"), "true");
}

TEST_F(WindowFunctions, AModalWindowReturnsOnceItIsDestroyed) {
  // The creating call runs its own loop, and the callback closes the window from inside it. So 'm'
  // is pushed before the call returns, and by the time h is assigned and tested its handle is no
  // longer prepared, which gives "m,false".
  EXPECT_EQ(Script(u"var d = drovana, order = [];"
                   u"var h = d.__createModalWindowHandle(0, {name: 'm'}, 0, 0, 0, 50, 50, 0, false, 0,"
                   u"  function (o, handle) { order.push(o.name); d.__closeWindowHandle(handle); }, false);"
                   u"order.push(d.__isWindowHandlePrepared(h)); order.join()"),
            "m,false");
}

TEST_F(WindowFunctions, BlockedScriptGoesOnOnceUnblockedOrItsKeyIsClosed) {
  // The creation callback of a second window runs inside the blocking
  // loop and releases it.
  const char16_t* kReleases[] = {u"d.__unblockScript(h, vw)", u"d.__closeVirtualWindowHandle(vw)"};
  // Both ways of letting go are tried with the same script: releasing the key by name, and closing
  // the virtual window that serves as the key.
  for (const char16_t* release : kReleases) {
    // The log proves the order. 'blocked' comes before the blocking call, 'released' can come only
    // from a callback dispatched while that call is running, and 'back' follows once it returns.
    // Had the callback already run during creation, 'released' would stand first. The second
    // window closes itself in its callback.
    EXPECT_EQ(Script(u"var d = drovana, log = [];"
                     u"var h = d.__createPopupWindowHandle(0, {}, 0, 0, 0, 20, 20, null);"
                     u"var vw = d.__createVirtualWindowHandle();"
                     u"d.__createModalAsyncWindowHandle(0, null, 0, 0, 0, 10, 10, 0, false, 0, function (o, handle) {"
                     u"  log.push('released'); " +
                     std::u16string(release) +
                     u"; d.__closeWindowHandle(handle); });"
                     u"log.push('blocked'); d.__blockScript(h, vw); log.push('back'); log.join()"),
              "blocked,released,back")
        << Jx_XString(release).ToUtf8();
    // The next pass assigns a new handle to h, and TearDown knows just the last one, so this
    // pass's window is closed here.
    Script(u"d.__closeWindowHandle(h)");
    EXPECT_TRUE(PumpUntil(u"!drovana.__isWindowHandlePrepared(h)"));
  }
  // A key that names nothing any more blocks nothing.
  EXPECT_EQ(Script(u"var h = d.__createPopupWindowHandle(0, {}, 0, 0, 0, 20, 20, null);"
                   u"var v2 = d.__createVirtualWindowHandle(); d.__closeVirtualWindowHandle(v2);"
                   u"String(d.__blockScript(h, v2)) + ',' + d.__closeVirtualWindowHandle(12345)"),
            "undefined,undefined");
}

// ---- frame functions, parents and screenshots

// The pixel the display shows at a client point (0 when none).
uint32_t ShownPixel(JX_HWND hwnd, int x, int y) {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  JxPortFlushWindows();
  // A failed capture and a point outside the picture both give 0, which is also the value of a
  // black pixel. The upper bounds are checked here; x and y must not be negative.
  if (!JxPortCaptureWindow(hwnd, &pixels, &width, &height) || x >= width || y >= height) return 0;
  // The pixels lie row after row, width entries to a row: in a window 240 wide, point (60, 45) is
  // entry 45 * 240 + 60 = 10860. The mask drops the top byte, so results compare directly with
  // colours written as 0xRRGGBB.
  return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFFu;
}

// True when the display shows a dark pixel in the client rectangle.
bool ShowsInk(JX_HWND hwnd, const Jx_Rect& r) {
  // Right and bottom are exclusive. The test looks at the lowest byte, which is blue, so it suits
  // dark text on a light ground: a grey of 0xE0E0E0 is above 0x80 and does not count. Each point
  // takes a fresh capture, and the search stops at the first dark one.
  for (int x = r.left; x < r.right; ++x)
    for (int y = r.top; y < r.bottom; ++y)
      if ((ShownPixel(hwnd, x, y) & 0xFF) < 0x80) return true;
  return false;
}

// Runs the render commands queued so far for the window, and leaves
// whether the script's own flushes wait as it found it.
void Flush(Jx_Window* window) {
  // The exchange sets the shared flag to 1 and fetches its old value in one step, so the flush
  // below waits for the render thread. The old value has to be put back, or later flushes made by
  // script would wait as well.
  const int waited = Jx_SGCMD_Flush::m_bUseLock.exchange(1);
  FlushRenderCommands(window);
  Jx_SGCMD_Flush::m_bUseLock = waited;
}

TEST_F(WindowFunctions, NewWindowsHangUnderThePlatformWindowAndTheMainWindowIsRecorded) {
  Jx_PlatformGlobal* platform = engine_fixture::Platform();
  Jx_StartupWindows* windows = Jx_StartupWindows::InstallOn(*platform);
  // The platform window has to exist before the script creates anything here, as it is the parent
  // expected for windows that name none.
  ASSERT_EQ(windows->CreatePlatformWindow(platform), 0);
  const JX_HWND platformWindow = windows->GetPlatformWindow()->m_hWnd;
  Script(u"var d = drovana; var h = d.__createPopupWindowHandle(0, {}, 0, 0, 0, 20, 20, null);");
  const JX_HWND own = Window(u"h")->m_hWnd;
  // (parent argument, argument 9, main window) -> parent.
  const struct {
    // Script text for the first argument: 0 names no parent, h the popup made above.
    const char16_t* parent;
    // Argument 9 counted from zero. The rows show that undefined and false leave the parent as it
    // would be, while null and true both make a window without one, even where the first argument
    // is h.
    const char16_t* noParent;
    // Argument 10. A main window does not hang under the platform window, although its argument 9
    // is false.
    const char16_t* main;
    // The window expected from JxPortGetParent; nullptr stands for a window without a parent.
    JX_HWND expected;
  } kRows[] = {
      {u"0", u"undefined", u"false", platformWindow}, {u"0", u"false", u"false", platformWindow},
      {u"0", u"null", u"false", nullptr},             {u"0", u"true", u"false", nullptr},
      {u"0", u"false", u"true", nullptr},             {u"h", u"false", u"false", own},
      {u"h", u"true", u"false", nullptr},
  };
  for (const auto& row : kRows) {
    const std::u16string made = u"var w = d.__createWindowHandle(" + std::u16string(row.parent) +
                                u", {}, 0, 5, 5, 30, 30, 0, false, " + row.noParent + u", " + row.main +
                                u", null, true); w";
    ASSERT_NE(Script(made), "undefined") << Jx_XString(made.c_str()).ToUtf8();
    Jx_Window* w = Window(u"w");
    EXPECT_EQ(JxPortGetParent(w->m_hWnd), row.expected) << Jx_XString(made.c_str()).ToUtf8();
    const bool main = std::u16string(row.main) == u"true";
    // Checked on every row, so an ordinary window that got itself recorded as the main window
    // would fail as surely as a main window that did not.
    EXPECT_EQ(platform->GetMainWindow() == w, main) << Jx_XString(made.c_str()).ToUtf8();
    // The main window would end the loop: closed as an ordinary one.
    w->m_bMainFrame = 0;
    Script(u"d.__closeWindowHandle(w)");
    EXPECT_TRUE(PumpUntil(u"!d.__isWindowHandlePrepared(w)"));
    // Closing must also clear the record, otherwise the next row would start with a pointer to a
    // window that is gone.
    EXPECT_EQ(platform->GetMainWindow(), nullptr);
  }
  // The modal creation function, which takes no argument 9 of that kind here, follows the same
  // default: with parent 0 its window hangs under the platform window.
  Script(u"var w = d.__createModalAsyncWindowHandle(0, null, 0, 0, 0, 10, 10, false, null)");
  EXPECT_EQ(JxPortGetParent(Window(u"w")->m_hWnd), platformWindow);
  Script(u"d.__closeWindowHandle(w)");
  EXPECT_TRUE(PumpUntil(u"!d.__isWindowHandlePrepared(w)"));
  delete windows;
}

TEST_F(WindowFunctions, MenusIconSystemMenuAndTooltipsThroughScript) {
  Jx_PlatformGlobal* platform = engine_fixture::Platform();
  Script(u"var d = drovana; var h = d.__createWindowHandle(0, {}, 0, 40, 40, 200, 120, 0, false, true);");
  Jx_Window* w = Window(u"h");
  // The window becomes visible through the message loop, so the test waits for that before opening
  // a menu on it.
  ASSERT_TRUE(RunUntil(w->m_hWnd, [&] { return JxPortIsWindowVisible(w->m_hWnd); }));

  // The edit menu: five commands, the choice posted back as a command.
  EXPECT_EQ(Script(u"d.__showEditContextMenu(h, 'ignored', 90, 100)"), "true");
  Jx_PortOpenMenu open;
  ASSERT_TRUE(JxPortGetOpenPopupMenu(&open));
  EXPECT_EQ(open.owner, w->m_hWnd);
  // The 0 is an entry without a command that stands between the fourth and the fifth one. It takes
  // up an index, which is why the text of 40008 is found at texts[5].
  EXPECT_EQ(open.ids, (std::vector<uint32_t>{40004, 40005, 40006, 40007, 0, 40008}));
  EXPECT_EQ(open.texts[5], u"SelectAll");
  // Both coordinates are checked at once: 90 * 1000 + 100 = 90100.
  EXPECT_EQ(open.x * 1000 + open.y, 90100);
  ASSERT_TRUE(JxPortChoosePopupMenuItem(40005));
  Jx_PortMsg m;
  // The same number as lower and upper bound makes the peek take just this kind of message and
  // leave others in the queue.
  ASSERT_TRUE(RunUntil(w->m_hWnd, [&] { return JxPortPeekMessage(&m, w->m_hWnd, 0x0111, 0x0111, JX_PM_REMOVE); }));
  EXPECT_EQ(m.wParam, 40005u);
  EXPECT_FALSE(JxPortGetOpenPopupMenu(&open));
  // The quick-view menu only in quick-view mode; unknown windows: false.
  EXPECT_EQ(Script(u"[d.__showQuickviewMenu(h, 0, 5, 5), d.__showEditContextMenu(4242, 0, 5, 5),"
                   u" d.__showQuickviewMenu(4242, 0, 5, 5)].join()"),
            "false,false,false");
  // The mode belongs to the platform object the whole suite shares, so it is set for this single
  // call and cleared right after it. The menu already open stays open.
  platform->m_nQuickViewMode = 1;
  EXPECT_EQ(Script(u"d.__showQuickviewMenu(h, 0, 5, 5)"), "true");
  platform->m_nQuickViewMode = 0;
  ASSERT_TRUE(JxPortGetOpenPopupMenu(&open));
  EXPECT_EQ(open.ids, (std::vector<uint32_t>{40001, 40002, 0, 40003}));
  // Nothing was chosen from this menu, so it has to be closed explicitly.
  JxPortClosePopupMenu();

  Script(u"d.__setSystemMenuResizable(h, false)");
  // The four style bits in 0xF0000 go and come back together: none may be left after false, and
  // all four must be set after true.
  EXPECT_EQ(JxPortGetWindowLongPtr(w->m_hWnd, JX_GWL_STYLE) & 0xF0000, 0);
  Script(u"d.__setSystemMenuResizable(h, true)");
  EXPECT_EQ(JxPortGetWindowLongPtr(w->m_hWnd, JX_GWL_STYLE) & 0xF0000, 0xF0000);

  // The icon from the picture the object names; not an object: nothing.
  // The platform object owns its loads: they go with the link's removal.
  platform->SetLoadLink(new Jx_PlatformLoads(*platform));
  int width = 0, height = 0;
  Script(u"d.__setWindowHandleIconObject(h, 'data:image/png;base64,x')");
  ASSERT_TRUE(JxPortGetWindowIconSize(w->m_hWnd, &width, &height));
  // The sum is zero when neither dimension is set, which means the plain string gave the window no
  // icon.
  EXPECT_EQ(width + height, 0);
  Script(u"d.__setWindowHandleIconObject(h, {value: '', _sysurl: 'data:image/png;base64,"
         u"iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddGYaAAAAEElEQVR4nGNgaPj/H46ROQC4Cg71MgUCWAAAAABJRU5ErkJggg=='})");
  ASSERT_TRUE(JxPortGetWindowIconSize(w->m_hWnd, &width, &height));
  // The picture is 3 pixels wide and 2 high: 3 * 10 + 2 = 32. Swapped dimensions would give 23.
  EXPECT_EQ(width * 10 + height, 32);
  platform->SetLoadLink(nullptr);

  // A tooltip set on a control shows next to it and hides again.
  Script(u"var c = d.__createControlElementHandle({}, h, 20, 30, 80, 40); d.__appendElementHandle(0, c);"
         u"d.__setElementHandleToolTip(c, 'Saves the form', 'inplace');");
  // The control and its tooltip text were handed over as render commands, so they are run before
  // the tooltip is asked for.
  Flush(w);
  EXPECT_EQ(Script(u"d.__showElementHandleTooltip(c, 0, 0)"), "true");
  ASSERT_NE(w->m_pTooltipWnd, nullptr);
  const JX_HWND tip = w->m_pTooltipWnd->m_hWnd;
  EXPECT_EQ(w->m_pTooltipWnd->GetTooltipText().ToUtf8(), "Saves the form");
  // The tooltip paints through the loop; its grey corner pixel shows that it has really been drawn
  // and not just created.
  ASSERT_TRUE(RunUntil(w->m_hWnd, [&] { return ShownPixel(tip, 0, 0) == 0x767676u; }));
  Jx_PortWndRect at, frame;
  JxPortGetWindowRect(tip, &at);
  JxPortGetWindowRect(w->m_hWnd, &frame);
  // With 'inplace' the tooltip starts at the control's own top left corner, which was placed at
  // 20, 30 in the window.
  EXPECT_EQ(at.left - frame.left, 20);
  EXPECT_EQ(at.top - frame.top, 30);
  // Hiding takes the window's handle, while showing took the element's.
  Script(u"d.__hideElementHandleTooltip(h)");
  EXPECT_FALSE(JxPortIsWindowVisible(tip));
  EXPECT_EQ(Script(u"[String(d.__showElementHandleTooltip(4242, 0, 0)), String(d.__hideElementHandleTooltip(4242))].join()"),
            "undefined,undefined");
}

TEST_F(WindowFunctions, SizingRefitsTheRoundedRegionOfTheMainframeControl) {
  Script(u"var d = drovana; var h = d.__createWindowHandle(0, {}, 0, 40, 40, 200, 120, 0, false, true);"
         u"var f = d.__createControlElementHandle({}, h, 0, 0, 200, 120, '', 'MainFrame');"
         u"d.__appendElementHandle(0, f);"
         u"d.__setElementHandleBorderObject(f, {value: '2px solid #000000'});"
         u"d.__setElementHandleBorderRadiusObject(f, {value: '12px'});");
  Jx_Window* w = Window(u"h");
  // The border and its radius must have reached the scene before the window is resized, since the
  // resize takes the rounding from them.
  Flush(w);
  Script(u"d.__setWindowHandleSize(h, 160, 100)");
  std::vector<Jx_PortWndRect> rects;
  ASSERT_TRUE(JxPortGetWindowRgn(w->m_hWnd, &rects));
  ASSERT_FALSE(rects.empty());
  // The region comes as rectangles from top to bottom. The first is the topmost strip, and a left
  // edge above 0 means the corner is cut off. The last one ends at 100, the new height, so the
  // region was made anew and not kept from the 120 pixel window.
  EXPECT_GT(rects.front().left, 0);
  EXPECT_EQ(rects.front().top, 0);
  EXPECT_EQ(rects.back().bottom, 100);
  // The corner is cut on the display too.
  ASSERT_TRUE(RunUntil(w->m_hWnd, [&] { return ShownPixel(w->m_hWnd, 80, 1) == 0; }));
}

// The region command: the render thread finds the control's rounded border
// and the window cuts itself by it; other handles change nothing.
TEST_F(WindowFunctions, TheRegionCommandCutsTheWindowByAControlsRoundedBorder) {
  // Unlike the control in the test before, f is not named 'MainFrame', so the cut seen at the end
  // is due to the command.
  Script(u"var d = drovana; var h = d.__createWindowHandle(0, {}, 0, 40, 40, 200, 120, 0, false, true);"
         u"var f = d.__createControlElementHandle({}, h, 0, 0, 200, 120);"
         u"d.__appendElementHandle(0, f);"
         u"var t = d.__createTextElementHandle({}, h, 0, 0, 20, 20);"
         u"d.__appendElementHandle(f, t);"
         u"d.__setElementHandleBorderObject(f, {value: '2px solid #000000'});"
         u"d.__setElementHandleBorderRadiusObject(f, {value: '12px'});");
  Jx_Window* w = Window(u"h");
  Flush(w);
  std::vector<Jx_PortWndRect> rects;
  // Three requests that must leave the window whole: a text element without a border, a handle
  // that names no element, and a window handle that names no window.
  for (const char16_t* other : {u"d.__refreshWindowRegion(h, t)", u"d.__refreshWindowRegion(h, 987654)",
                                u"d.__refreshWindowRegion(4242, f)"}) {
    EXPECT_EQ(Script(std::u16string(u"String(") + other + u")"), "undefined");
    Flush(w);
    rects.clear();
    // Any of three answers means uncut: no region, an empty one, or one whose first rectangle
    // starts at the left edge. The list is cleared beforehand so that rectangles of the previous
    // round cannot be mistaken for this one's.
    EXPECT_TRUE(!JxPortGetWindowRgn(w->m_hWnd, &rects) || rects.empty() || rects.front().left == 0) << Jx_XString(other).ToUtf8();
  }
  Script(u"d.__refreshWindowRegion(h, f)");
  // The cut is made some time after the call, once the render thread has answered, so the region
  // is read afresh on each turn until its first rectangle is indented.
  ASSERT_TRUE(RunUntil(w->m_hWnd, [&] {
    rects.clear();
    return JxPortGetWindowRgn(w->m_hWnd, &rects) && !rects.empty() && rects.front().left > 0;
  }));
  EXPECT_EQ(rects.front().top, 0);
  EXPECT_EQ(rects.back().bottom, 120);
}

TEST_F(WindowFunctions, AFormBuiltByScriptAndRestyledBySheets) {
  // A sheet styles the controls named "Box"; the form: a grey panel, a
  // bordered box and a text.
  ASSERT_EQ(Script(u"var d = drovana; d.__reloadCssData('form.css', 'Box { background: #ff0000; }', 10)"),
            "true");
  // The box covers x 20 to 120 and y 20 to 70 with a border of 3. So (60, 45) lies in its red
  // inside, (21, 40) on its blue left border and (5, 5) on the bare panel. The red comes from the
  // sheet alone; the script sets no background on the box.
  Script(u"var h = d.__createWindowHandle(0, {}, 0, 60, 60, 240, 140, 0, false, true);"
         u"var panel = d.__createControlElementHandle({}, h, 0, 0, 240, 140);"
         u"d.__appendElementHandle(0, panel);"
         u"d.__setElementHandleBackgroundObject(panel, {value: '#e0e0e0'});"
         u"var box = d.__createControlElementHandle({}, h, 20, 20, 100, 50, 'Box');"
         u"d.__appendElementHandle(panel, box);"
         u"d.__setElementHandleBorderObject(box, {value: '3px solid #0000ff'});"
         u"var label = d.__createTextElementHandle({}, h, 140, 20, 90, 30);"
         u"d.__appendElementHandle(panel, label);"
         u"d.__setElementHandleText(label, 'Hello');"
         u"d.__setElementHandleColorObject(label, {value: '#000000'});"
         u"d.__refresh(h);");
  Jx_Window* w = Window(u"h");
  const JX_HWND hwnd = w->m_hWnd;
  Flush(w);
  ASSERT_TRUE(RunUntil(hwnd, [&] { return ShownPixel(hwnd, 60, 45) == 0xFF0000u; })) << ShownPixel(hwnd, 60, 45);
  EXPECT_EQ(ShownPixel(hwnd, 5, 5), 0xE0E0E0u);
  EXPECT_EQ(ShownPixel(hwnd, 21, 40), 0x0000FFu);
  // The window bitmap's image holds what the display shows.
  const uint32_t handle = static_cast<uint32_t>(std::stoul(Script(u"d.__getWindowBitmap(panel)")));
  const auto* image = static_cast<const Jx_WindowImageBitmap*>(JxPortBitmapHandleLookup(handle));
  ASSERT_NE(image, nullptr);
  const Jx_PixelSurface held = image->GetPixelSurface();
  ASSERT_TRUE(held.IsValid());
  // Width and height in one number: 240 * 1000 + 140.
  EXPECT_EQ(held.width * 1000 + held.height, 240140);
  // The points cover the panel near two corners, the inside of the box, and its border on the left
  // and at the lower right, so a shifted or flipped image would differ somewhere.
  const Jx_Point kPoints[] = {{5, 5}, {60, 45}, {21, 40}, {118, 68}, {230, 130}};
  for (const Jx_Point& p : kPoints) {
    uint32_t pixel = 0;
    // The stride is counted in bytes and each pixel takes four, so (60, 45) starts at 45 * stride
    // + 240. Copying with memcpy avoids reading the byte buffer through a pointer of another type.
    std::memcpy(&pixel, held.pixels + static_cast<size_t>(p.y) * held.stride + 4 * p.x, 4);
    EXPECT_EQ(pixel & 0xFFFFFFu, ShownPixel(hwnd, p.x, p.y)) << p.x << "," << p.y;
  }
  // The text put dark pixels in its box.
  EXPECT_TRUE(ShowsInk(hwnd, Jx_Rect{140, 20, 230, 50}));
  // A new sheet restyles the form once the window refreshes its styles.
  ASSERT_EQ(Script(u"d.__reloadCssData('form.css', 'Box { background: #00ff00; }', 10)"), "true");
  // Loading the sheet again under the same name does not by itself repaint a form that is already
  // styled; this call makes the window read its styles anew.
  Script(u"d.__refreshCssAll(h)");
  ASSERT_TRUE(RunUntil(hwnd, [&] { return ShownPixel(hwnd, 60, 45) == 0x00FF00u; })) << ShownPixel(hwnd, 60, 45);
  EXPECT_EQ(ShownPixel(hwnd, 5, 5), 0xE0E0E0u);
  // The sheet was loaded before the window existed and does not belong to it, so it is dropped
  // here to keep it from styling controls named "Box" in other tests.
  Script(u"d.__clearCssData()");
}

TEST_F(WindowFunctions, ACanvasDrawnByScriptShowsInItsControl) {
  // The canvas sits at 20, 20 in the window and is 60 wide. Its left half is filled directly in
  // red, giving window x 20 to 50, its right half through a path in blue, giving 50 to 80. Both
  // ways of filling and both ways of writing a colour are thus covered.
  Script(u"var d = drovana; var h = d.__createWindowHandle(0, {}, 0, 60, 60, 120, 100, 0, false, true);"
         u"var panel = d.__createControlElementHandle({}, h, 0, 0, 120, 100);"
         u"d.__appendElementHandle(0, panel);"
         u"d.__setElementHandleBackgroundObject(panel, {value: '#e0e0e0'});"
         u"var holder = d.__createControlElementHandle({}, h, 20, 20, 60, 40);"
         u"d.__appendElementHandle(panel, holder);"
         u"var cvs = d.__createCanvasElementHandle({}, h, 0, 0, 60, 40);"
         u"d.__appendElementHandle(holder, cvs);"
         u"d.__setCanvasElementHandleFillColor(cvs, {value: 'red'});"
         u"d.__fillCanvasElementHandleRect(cvs, 0, 0, 30, 40);"
         u"d.__setCanvasElementHandleFillColor(cvs, {value: 'rgb(0, 0, 255)'});"
         u"d.__plotCanvasElementHandleRectPath(cvs, 30, 0, 30, 40);"
         u"d.__fillCanvasElementHandlePath(cvs);"
         u"d.__refresh(h);");
  Jx_Window* w = Window(u"h");
  const JX_HWND hwnd = w->m_hWnd;
  Flush(w);
  // Window point (35, 40) is canvas point (15, 20), the middle of the red half.
  ASSERT_TRUE(RunUntil(hwnd, [&] { return ShownPixel(hwnd, 35, 40) == 0xFF0000u; })) << ShownPixel(hwnd, 35, 40);
  EXPECT_EQ(ShownPixel(hwnd, 65, 40), 0x0000FFu);
  EXPECT_EQ(ShownPixel(hwnd, 5, 5), 0xE0E0E0u);
  // Just past the canvas, which ends at x 80: the panel's grey must be untouched.
  EXPECT_EQ(ShownPixel(hwnd, 90, 40), 0xE0E0E0u);
}

// A web-view element made by script as a form's framework makes it: the
// view says "Initialize" while the element is completed. Its handler hears
// it once, whether script observes the element before completing it (at
// once, inside the completion) or right after (once the script's turn
// ends), and can call the view from there.
TEST_F(WindowFunctions, AWebViewElementsHandlerHearsInitializeOnce) {
  // The views show no page, so no page process starts; the engine keeps
  // its data in the test's folders.
  setenv("XDG_DATA_HOME", (JxTestProgramScratch() + "/webview-xdg-data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (JxTestProgramScratch() + "/webview-xdg-cache").c_str(), 1);
  Jx_PluginHosting::Install();
  // The variable completing is true only while the completing call runs, so " during" marks a
  // handler called from inside it. The typeof shows whether the view's object can already be
  // reached from the handler.
  Script(u"var d = drovana, h = d.__createWindowHandle(0, {}, 0, 40, 40, 240, 180, 0, false, true);"
         u"var root = d.__createControlElementHandle({}, h, 0, 0, 240, 180); d.__appendElementHandle(0, root);"
         u"function make(log, observeFirst) {"
         u"  var w = d._plugin.__createWebViewPluginElementHandle({}, h, 10, 10, 200, 140), completing = false;"
         u"  d.__appendElementHandle(root, w);"
         u"  var observe = function () {"
         u"    d.__observeWrapperEvent(w, '', '_on_plugin_event', function (name) {"
         u"      log.push(name + (completing ? ' during' : '') + ' ' + typeof d.__getPluginElementHandleObject(w));"
         u"    });"
         u"  };"
         u"  if (observeFirst) observe();"
         u"  completing = true;"
         u"  d._plugin.__createdWebViewPluginElementHandle(w);"
         u"  completing = false;"
         u"  if (!observeFirst) observe();"
         u"  return w;"
         u"}"
         u"var before = [], after = [];"
         u"make(before, true); make(after, false);");
  // The early observer has its one event; the late one has none yet, as its event waits for the
  // script's turn to end.
  EXPECT_EQ(Script(u"before.join() + '|' + after.join()"), "Initialize during object|");
  // A few turns more: nothing comes twice.
  int turns = 0;
  // The count starts once the late event has arrived, because && skips ++turns while the length is
  // "0". Six further checks then have to pass, which gives a repeated event the chance to show up
  // in the comparison below.
  RunUntil(Window(u"h")->m_hWnd, [&] { return Script(u"after.length") != "0" && ++turns > 5; });
  EXPECT_EQ(Script(u"before.join() + '|' + after.join()"), "Initialize during object|Initialize object");
}

// ---- element queries answered through real windows

// Runs what was posted to the test thread's windows so far.
void RunPosted() {
  // Peeking returns at once when the queue is empty, so this suits tests where nothing is expected
  // to arrive and PumpUntil would wait. Messages posted while others are dispatched are run as
  // well.
  Jx_PortMsg m;
  while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
}

TEST_F(WindowFunctions, AQueuedStyleListIsAnsweredThroughTheAnswerWindowsHandler) {
  // The element lives in h; the answers are asked for in a second window,
  // whose handler parses them. h has a handler too that must stay silent.
  Script(u"var d = drovana, got = [], wrong = [];"
         u"var h = d.__createWindowHandle(0, {name: 'form'}, 0, 40, 40, 200, 120, 0, false, true);"
         u"var c = d.__createControlElementHandle({}, h, 10, 20, 80, 40); d.__appendElementHandle(0, c);"
         u"d.__setElementHandleColorObject(c, {value: '#ff0000'});"
         u"d.__setElementHandleBackgroundObject(c, {value: '#00ff00 url(c:\\\\img\\\\a.png) no-repeat', _sysurl: 'c:\\\\img\\\\a.png'});"
         u"var a = d.__createPopupWindowHandle(0, {name: 'answers'}, 0, 5, 5, 50, 50, null);"
         u"d.__observeSysEvent(a, 'x', 'onstylevalue', function (w, n, text) {"
         u"  got.push({w: w.name, n: n, v: JSON.parse('{' + text + '}')}); });"
         u"d.__observeSysEvent(h, 'x', 'onstylevalue', function () { wrong.push(1); });");
  Flush(Window(u"h"));
  // The call itself returns undefined; the values come later through the handler, together with
  // the number 7 that tells this request from the next.
  EXPECT_EQ(Script(u"String(d.__getElementHandleStyleValueWithCallback(c, 'color,background,left,nothing', a, 7))"),
            "undefined");
  Script(u"d.__getElementHandleStyleValueWithCallback(c, 'color', a, 8)");
  ASSERT_TRUE(PumpUntil(u"got.length == 2"));
  // In the order asked, each value as the single read gives it.
  EXPECT_EQ(Script(u"got.map(function (g) { return g.w + ':' + g.n + ':' + Object.keys(g.v).join('|'); }).join()"),
            "answers:7:color|background|left|nothing,answers:8:color");
  // Each value must equal what the direct read gives, including the unknown name. 'left' is exempt
  // from the comparison; that it was answered is covered by the list of keys above.
  EXPECT_EQ(Script(u"['color', 'background', 'left', 'nothing'].every(function (k) {"
                   u"  return got[0].v[k] === d.__getElementHandleStyleValue(c, k) || k == 'left'; })"),
            "true")
      << Script(u"JSON.stringify(got[0].v)");
  // The handler wraps the text in braces and parses it as JSON, so backslashes must arrive
  // escaped. The four in the C++ source are two in the script and one in the path, and one is what
  // must come out of the parse.
  EXPECT_NE(Script(u"got[0].v.background").find(R"(c:\img\a.png)"), std::string::npos) << Script(u"JSON.stringify(got[0].v)");
  EXPECT_EQ(Script(u"wrong.length"), "0");
  // TearDown closes h alone, so the answer window is closed here.
  Script(u"d.__closeWindowHandle(a)");
  EXPECT_TRUE(PumpUntil(u"!d.__isWindowHandlePrepared(a)"));
}

TEST_F(WindowFunctions, AnAnswerWindowGoneBeforeItsAnswerGetsNothing) {
  Script(u"var d = drovana, got = [];"
         u"var h = d.__createWindowHandle(0, {}, 0, 40, 40, 200, 120, 0, false, true);"
         u"var c = d.__createControlElementHandle({}, h, 10, 20, 80, 40); d.__appendElementHandle(0, c);"
         u"function answerWindow() { var a = d.__createPopupWindowHandle(0, {}, 0, 5, 5, 50, 50, null);"
         u"  d.__observeSysEvent(a, 'x', 'onstylevalue', function (w, n) { got.push(n); }); return a; }");
  Jx_Window* form = Window(u"h");
  Flush(form);
  // The answer already waits in the window's queue when the window goes.
  Script(u"var a = answerWindow(); d.__getElementHandleStyleValueWithCallback(c, 'color', a, 1)");
  Jx_Window* answer = Window(u"a");
  ASSERT_NE(answer, nullptr);
  Flush(form);  // the read has run and posted its answer
  // Destroyed directly, without the loop in between, so that the answer is still in the queue when
  // its window goes.
  answer->Destroy();
  RunPosted();
  // The read still queued, or running, when the window goes.
  Script(u"a = answerWindow(); d.__getElementHandleStyleValueWithCallback(c, 'color', a, 2)");
  // Here the order is reversed: the window goes first, and the flush after it makes sure the read
  // has finished and tried to answer.
  Window(u"a")->Destroy();
  Flush(form);
  RunPosted();
  // Neither request may reach a handler, and the handle in a names nothing any more.
  EXPECT_EQ(Script(u"got.length + ',' + d.__isWindowHandlePrepared(a)"), "0,false");
}

TEST_F(WindowFunctions, AClickOnADecoratedLinkCallsItsFunctionWithTheLinksText) {
  // The form's click handler asks the text what link lies at the point.
  Script(u"var d = drovana, hits = [];"
         u"var h = d.__createWindowHandle(0, {}, 0, 60, 60, 240, 100, 0, false, true);"
         u"var panel = d.__createControlElementHandle({}, h, 0, 0, 240, 100); d.__appendElementHandle(0, panel);"
         u"d.__setElementHandleBackgroundObject(panel, {value: '#ffffff'});"
         u"var t = d.__createTextElementHandle({}, h, 20, 30, 200, 30); d.__appendElementHandle(panel, t);"
         u"d.__setElementHandleColorObject(t, {value: '#000000'});"
         u"d.__setElementHandleDecorateText(t, 'Go <l v=\"next page\">here</l> now');"
         u"d.__observeSysEvent(h, 'x', 'onclick', function (w, el, b, alt, ctrl, shift, cx, cy) {"
         u"  d.__hitTestByDecorateText(t, cx, cy, function (text) { hits.push(text); }); });"
         u"d.__refresh(h);");
  Jx_Window* w = Window(u"h");
  const JX_HWND hwnd = w->m_hWnd;
  Flush(w);
  // The cast relies on t having been made by __createTextElementHandle, so that the node behind
  // the handle is a text node.
  auto* text = static_cast<Jx_SGTextNode*>(
      Jx_ElementHandleManager::FromHandle(static_cast<uint32_t>(std::stoul(Script(u"t")))));
  ASSERT_NE(text, nullptr);
  Jx_Rect link{};
  // The hit rectangles belong to the scene graph, so they are read under its lock and copied into
  // link, which the test then uses freely. The text has one <l> part, so anything but a single
  // rectangle counts as not yet painted.
  const auto painted = [&] {
    Jx_AutoLock lock(w->GetSceneGraph()->GetLock());
    if (text->m_DecorateHitRects.GetSize() != 1) return false;
    link = text->m_DecorateHitRects[0];
    return true;
  };
  // The white background is checked first; the lock is taken only once that shows.
  ASSERT_TRUE(RunUntil(hwnd, [&] { return ShownPixel(hwnd, 5, 5) == 0xFFFFFFu && painted(); }));
  // Recorded where the window shows the link: after "Go " in the text's
  // box, over painted ink.
  EXPECT_TRUE(link.left > 20 && link.right < 220 && link.top < 60 && link.bottom > 30)
      << link.left << "," << link.top << "," << link.right << "," << link.bottom;
  EXPECT_TRUE(ShowsInk(hwnd, link));
  // On the link its text; beside it an empty text.
  const struct {
    // Client coordinate; the height is the middle of the link for both clicks.
    int x;
    // What the hit test must hand to the function: the link's v value, not the visible word
    // "here".
    const char* text;
  } kClicks[] = {{(link.left + link.right) / 2, "next page"}, {link.right + 30, ""}};
  for (size_t i = 0; i < std::size(kClicks); ++i) {
    int x = kClicks[i].x, y = (link.top + link.bottom) / 2;
    // Converted in place, since xdotool moves the pointer in screen coordinates.
    ASSERT_TRUE(JxPortClientToScreen(hwnd, &x, &y));
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    // A real pointer click that takes the way through the display server to the window. It needs
    // xdotool installed and a running X display.
    ASSERT_EQ(std::system(("xdotool mousemove " + at + " click 1").c_str()), 0);
    // The expected count is built as a single digit, "1" for the first click and "2" for the
    // second, so the table can hold at most nine rows. The count grows for the click beside the
    // link too, because the function is also called with an empty text.
    ASSERT_TRUE(PumpUntil(u"hits.length == " + std::u16string(1, char16_t(u'1' + i)))) << at;
    EXPECT_EQ(Script(u"hits[hits.length - 1]"), kClicks[i].text) << at;
  }
}

}  // namespace
