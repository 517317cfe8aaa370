// The window functions of script that repaint, register animation frames
// and write the window's picture, and the event observer functions that
// fill, list and call a window's handlers and fill the platform object's.
#include <gtest/gtest.h>
#include <glob.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/test_prerender.h"
#include "common/test_scratch.h"
#include "framework_fixture.h"
#include "host/jx_parsedcmd.h"
#include "host/jx_platformglobal.h"
#include "host/jx_profilexml.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_scenegraph.h"
#include "scenegraph/jx_sgcommand.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "host/jx_eventhandler.h"
#include "port/jx_port_bitmaphandle.h"
#include "port/jx_port_confirm.h"
#include "window/jx_window.h"
#include "window/jx_windowsurface.h"

namespace {

using framework_fixture::Script;

std::string ReadAll(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return {};
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

constexpr uint32_t kHandle = 81;

class WindowEvents : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_HEADLESS));
    ASSERT_EQ(framework_fixture::Framework(), 1);
    ASSERT_EQ(JxTestStartPreRender(true), 0);
    // The render passes run when a test pumps them: flushes must not wait.
    Jx_SGCMD_Flush::SetUseLock(0);
  }
  static void TearDownTestSuite() {
    Jx_SGCMD_Flush::SetUseLock(1);
    Jx_PreRenderManager::GetManager()->Stop();
  }
  void SetUp() override {
    m_Window = new Jx_Window;
    ASSERT_EQ(m_Window->Create(0, 0, 0, 300, 200, nullptr, 1), 1);
    Jx_Window::WindowHandleMap().SetHandle(kHandle, m_Window);
    m_Window->SetWindowHandle(kHandle);
    Script(u"var win = {name: 'win'}; var log = [];");
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Value> win =
        isolate->GetCurrentContext()->Global()->Get(isolate->GetCurrentContext(), Jx_XString(u"win").ToV8String(isolate)).ToLocalChecked();
    m_Window->SetWindowScriptObject(win.As<v8::Object>());
    Pump();
  }
  void TearDown() override {
    m_Window->Destroy();  // the window's entry in the handle map goes with it
    Pump();
  }
  static void Pump() { JxTestPumpPreRender(); }
  static int Queued() { return Jx_PreRenderManager::GetManager()->GetIncomingCount(); }

  Jx_Window* m_Window = nullptr;
};

TEST_F(WindowEvents, RefreshFunctionsQueueTheirCommands) {
  const struct {
    const char16_t* call;
    int queued;
    int pending;
  } kCases[] = {
      {u"drovana.__refreshDirtyRect(81)", 1, 1},
      {u"drovana.__refreshDirtyRect(81, false)", 0, 0},
      {u"drovana.__refreshDirtyRect(81, true)", 0, 0},  // no platform object
      {u"drovana.__refreshDirtyRect(99)", 0, 0},
      {u"drovana.__refresh(81)", 1, 0},
      {u"drovana.__refreshCssAll(81)", 1, 1},
      {u"drovana.__refreshCssAll(99)", 0, 0},
      {u"drovana.__flushCommand(81)", 1, 0},
      {u"drovana.__setRenderingType(81, 3)", 1, 0},
      // An element handle that names no element queues nothing.
      {u"drovana.__refreshWindowRegion(81, 987654)", 0, 0},
  };
  for (const auto& c : kCases) {
    const std::string label = Jx_XString(c.call).ToUtf8();
    m_Window->m_bRefreshPending = 0;
    const int before = Queued();
    EXPECT_EQ(Script(std::u16string(u"String(") + c.call + u")"), "undefined") << label;
    EXPECT_EQ(Queued() - before, c.queued) << label;
    EXPECT_EQ(m_Window->m_bRefreshPending, c.pending) << label;
  }
  // A type whose conversion throws: the exception stays with script and
  // nothing is queued.
  const int before = Queued();
  EXPECT_EQ(Script(u"drovana.__setRenderingType(81, {valueOf() { throw 1; }})"), "threw");
  EXPECT_EQ(Queued(), before);
  Pump();
  EXPECT_EQ(m_Window->GetSceneGraph()->GetRenderingType(), 3);
  EXPECT_EQ(Script(u"typeof drovana.__refreshWindowRegion + typeof drovana.__dumpSceneGraph"), "functionfunction");
}

TEST_F(WindowEvents, AnimationFramesAreRequestedAndCancelledPerWindow) {
  EXPECT_EQ(Script(u"var f1 = drovana.__requestAnimationFrame(81, function(t) { log.push('one'); });"
                   u"var f2 = drovana.__requestAnimationFrame(81, function(t) { log.push('two:' + (t >= 0)); });"
                   u"[f1, f2, drovana.__requestAnimationFrame(99, function() {})].join()"),
            "1,2,");
  EXPECT_EQ(Script(u"String(drovana.__cancelAnimationFrame(81, f1)) + drovana.__cancelAnimationFrame(81, 77)"),
            "undefinedundefined");
  EXPECT_TRUE(m_Window->m_AnimationFrames.RunAnimationFrames());
  EXPECT_EQ(Script(u"log.join()"), "two:true");
}

TEST_F(WindowEvents, ThePictureFileHoldsTheRawPixelsUnderABareName) {
  {
    Jx_AutoLock lock(m_Window->GetSceneGraph()->GetLock());
    auto* box = new Jx_SGControlNode();
    box->SetWindow(m_Window);
    box->SetBoundRect(Jx_Rect{10, 20, 30, 40});
    box->m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
    box->m_pBackground->color = 0xffff0000u;
    box->m_pBackground->bColorPresent = 1;
    m_Window->GetSceneGraph()->GetRootNode()->AddChildNode(box);
  }
  Script(u"drovana.__refresh(81)");
  Pump();
  const JxScratchDir scratch("windowevents-");
  ASSERT_TRUE(scratch.ok());
  const std::string folder = scratch.path();
  char* previous = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(folder.c_str()), 0);

  Script(u"drovana.__exportSceneGraphBitmapToFile(81, 'pic')");
  const std::string bytes = ReadAll("pic.data");
  ASSERT_EQ(bytes.size(), 300u * 200u * 4u);
  const size_t red = (25u * 300u + 15u) * 4u;  // blue, green, red, alpha
  EXPECT_EQ(bytes.substr(red, 4), std::string("\x00\x00\xff\xff", 4));
  const size_t white = (100u * 300u + 100u) * 4u;
  EXPECT_EQ(bytes.substr(white, 4), std::string("\xff\xff\xff\xff", 4));

  // Script names a file, never a place: a name with a folder part is refused.
  for (const char16_t* name : {u"'../escape'", u"'sub/pic'", u"'/tmp/abs'", u"''", u"'..'"})
    Script(std::u16string(u"drovana.__exportSceneGraphBitmapToFile(81, ") + name + u")");
  Script(u"drovana.__exportSceneGraphBitmapToFile(81)");
  glob_t found;
  ASSERT_EQ(glob("*", 0, nullptr, &found), 0);
  std::string names;
  for (size_t i = 0; i < found.gl_pathc; ++i) names += std::string(found.gl_pathv[i]) + " ";
  globfree(&found);
  EXPECT_TRUE(names.rfind("pic.data scenegraph-2", 0) == 0 && names.size() == std::string("pic.data scenegraph-20261212T112507.data ").size())
      << names;
  EXPECT_FALSE(access("/tmp/abs.data", F_OK) == 0);
  EXPECT_FALSE(access((folder + "/../escape.data").c_str(), F_OK) == 0);

  ASSERT_EQ(chdir(previous), 0);
  free(previous);
}

TEST_F(WindowEvents, ObserversFillListAndCallTheWindowsHandlers) {
  // An element of the window: observing through its handle registers on
  // the window; stopping takes the window handle only.
  auto* node = new Jx_SGControlNode();
  const uint32_t element = Jx_ElementHandleManager::CreateHandle(node);
  Jx_ElementHandleManager::SetWindowHandle(element, m_Window);
  const std::u16string el = Jx_XString::FromUtf8(std::to_string(element)).GetData();

  Script(u"drovana.__observeSysEvent(81, 'x', 'onresize', function(w, a, b) { log.push('resize:' + w.name + ':' + a + ':' + b); });"
         u"drovana.__observeSysEvent(" + el + u", 'x', 'onclose', function(w, e) { log.push('close:' + e.kind); });"
         u"drovana.__observeSysEvent(81, 'x', 'onnull', null);"
         u"drovana.__observeSysEvent(99, 'x', 'onlost', function() {});");
  EXPECT_EQ(m_Window->GetEventHandler()->GetCount(), 3);
  EXPECT_EQ(Script(u"var l = drovana.__getSysEventListeners(81);"
                   u"Object.keys(l).sort().join() + '|' + l.onresize.length + '|' + typeof l.onresize[0].listener"),
            "onclose,onnull,onresize|1|function");
  EXPECT_EQ(Script(u"JSON.stringify(drovana.__getSysEventListeners(99))"), "{}");

  const struct {
    const char16_t* call;
    const char* log;
  } kDispatch[] = {
      {u"drovana.__dispatchSysEvent(81, {kind: 'k'}, 'onresize')", "resize:win:[object Object]:undefined"},
      {u"drovana.__dispatchSysEvent(81, 5, 'onresize', [10, 20])", "resize:win:10:20"},
      {u"drovana.__dispatchSysEvent(81, {kind: 'c'}, 'onclose', 7)", "close:c"},
      {u"drovana.__dispatchSysEvent(81, {}, 'onnull')", ""},
      {u"drovana.__dispatchSysEvent(81, {})", ""},
      {u"drovana.__dispatchSysEvent(99, {}, 'onresize')", ""},
      {u"drovana.__dispatchSysEvent(81, {}, '')", ""},
  };
  for (const auto& d : kDispatch) {
    Script(u"log = [];");
    EXPECT_EQ(Script(std::u16string(u"String(") + d.call + u")"), "undefined");
    EXPECT_EQ(Script(u"log.join()"), d.log) << Jx_XString(d.call).ToUtf8();
  }

  // Observing again replaces; stopping through an element handle names
  // nothing.
  Script(u"drovana.__observeSysEvent(81, 'x', 'onresize', function() { log.push('new'); });"
         u"drovana.__stopSysObserving(" + el + u", 'x', 'onclose'); log = [];"
         u"drovana.__dispatchSysEvent(81, {}, 'onresize'); drovana.__dispatchSysEvent(81, {kind: 1}, 'onclose')");
  EXPECT_EQ(Script(u"log.join()"), "new,close:1");
  Script(u"drovana.__stopSysObserving(81, 'x', 'onclose'); drovana.__stopSysObserving(81, 'x', 'nothing')");
  EXPECT_EQ(Script(u"Object.keys(drovana.__getSysEventListeners(81)).sort().join()"), "onnull,onresize");

  Jx_ElementHandleManager::RemoveHandle(element);
  delete node;
}

// The observer family in its order, and the platform object's own table:
// its handlers run around a real question, the one "__isTrustPath" asks
// for a path outside the personal folders.
std::string g_logAtQuestion;
int g_questions = 0;

TEST(GlobalEvents, TheElevenObserversInOrderAndTheConfirmHandlersAroundARealQuestion) {
  ASSERT_EQ(framework_fixture::Framework(), 1);
  EXPECT_EQ(Script(u"var k = Object.keys(drovana), i = k.indexOf('__observeSysEvent'); k.slice(i, i + 11).join()"),
            "__observeSysEvent,__stopSysObserving,__observeInputEvent,__stopInputObserving,__observeWrapperEvent,"
            "__stopWrapperObserving,__observeGlobalEvent,__stopGlobalEvent,__getSysEventListeners,"
            "__dispatchSysEvent,__dispatchSysEventInput");

  Jx_PlatformGlobal* platform = engine_fixture::Platform();
  JxPortSetConfirmBackEnd([](const Jx_ConfirmRequest&, int& checked) {
    ++g_questions;
    g_logAtQuestion = Script(u"log.join()");
    checked = 0;
    return static_cast<int>(JX_CONFIRM_NO);
  });
  const int level = platform->m_nFileSecureLevel;
  platform->m_nFileSecureLevel = 0;  // paths outside the personal folders are asked for
  // Positions 0 and 1 carry nothing: any values, or none given.
  EXPECT_EQ(Script(u"var log = []; drovana.getApplication = function() { return {name: 'app'}; };"
                   u"String(drovana.__observeGlobalEvent(undefined, undefined, 'onbeforeuserconfirm',"
                   u"  function() { log.push('before:' + this.name); }))"),
            "undefined");
  Script(u"drovana.__observeGlobalEvent(81, {}, 'onafteruserconfirm', function() { log.push('after:' + this.name); })");
  EXPECT_EQ(Script(u"drovana.__isTrustPath(0, '/etc/hosts')"), "false");
  EXPECT_EQ(g_questions, 1);
  EXPECT_EQ(g_logAtQuestion, "before:app");
  EXPECT_EQ(Script(u"log.join()"), "before:app,after:app");

  // A name observed again replaces its handler; a stopped one is not called.
  Script(u"log = []; drovana.__observeGlobalEvent(0, 0, 'onafteruserconfirm', function() { log.push('again'); });"
         u"drovana.__stopGlobalEvent('x', null, 'onbeforeuserconfirm'); drovana.__stopGlobalEvent(1, 2, 'nothing')");
  EXPECT_EQ(Script(u"drovana.__isTrustPath(0, '/etc/hosts')"), "false");
  EXPECT_EQ(g_questions, 2);
  EXPECT_EQ(g_logAtQuestion, "");
  EXPECT_EQ(Script(u"log.join()"), "again");
  EXPECT_EQ(platform->GetEventHandler()->GetCount(), 1);

  Script(u"drovana.__stopGlobalEvent(0, 0, 'onafteruserconfirm'); delete drovana.getApplication");
  EXPECT_EQ(platform->GetEventHandler()->GetCount(), 0);
  platform->m_nFileSecureLevel = level;
  JxPortSetConfirmBackEnd(nullptr);
}

// Runs what was posted to the calling thread's windows.
void RunPosted() {
  Jx_PortMsg m;
  while (JxPortPeekMessage(&m, nullptr, 0, 0, JX_PM_REMOVE)) JxPortDispatchMessage(&m);
}

TEST_F(WindowEvents, FocusedElementStyleAnswersAndDecoratedTextHits) {
  Script(u"var d = drovana;"
         u"function make(f, o, y) { var h = d[f](o, 81, 0, y, 50, 20, '', '', 0, false); d.__appendElementHandle(0, h);"
         u"  return h; }"
         u"var a = make('__createControlElementHandle', {n: 'a'}, 0), b = make('__createControlElementHandle', {n: 'b'}, 20),"
         u"  t = make('__createTextElementHandle', {n: 't'}, 40);");
  Pump();
  auto handleOf = [](const char16_t* variable) {
    const std::string text = Script(variable);
    EXPECT_NE(text.find_first_of("0123456789"), std::string::npos) << text;
    return static_cast<int32_t>(std::atoi(text.c_str()));
  };

  // The element last focused in the window, and the check against it.
  const struct {
    int32_t focused;  // 0: none
    const char* answer;
  } kFocus[] = {{0, "undefined false false"}, {handleOf(u"a"), "a true false"}, {handleOf(u"b"), "b false true"}};
  for (const auto& f : kFocus) {
    m_Window->SetLastFocusedElement(f.focused);
    EXPECT_EQ(Script(u"var o = d.__getActiveElement(t); (o ? o.n : String(o)) + ' ' + d.__checkActiveElement(a) + ' ' +"
                     u"d.__checkActiveElement(b)"),
              f.answer);
  }
  EXPECT_EQ(Script(u"[d.__checkActiveElement(99999), d.__checkActiveElement(), String(d.__getActiveElement())].join()"),
            "false,false,undefined");
  m_Window->SetLastFocusedElement(0);

  // A style read queued for this window is answered through its handler.
  Script(u"log = []; d.__observeSysEvent(81, 'x', 'onstylevalue', function (w, n, text) {"
         u"  log.push(w.name + ':' + n + ':' + text); });"
         u"d.__getElementHandleStyleValueWithCallback(a, 'color', 81, 7);");
  Pump();
  RunPosted();
  EXPECT_EQ(Script(u"log.length + ' ' + log[0].indexOf('win:7:')"), "1 0") << Script(u"log.join()");

  // A decorated-text hit calls its function from the window's queue, with
  // the text found (none on a text that drew no tagged run).
  Script(u"log = []; d.__hitTestByDecorateText(t, 5, 45, function (s) { log.push('hit:' + s + ':' + (this === globalThis)); });"
         u"d.__hitTestByDecorateText(t, 5, 45);"
         u"d.__hitTestByDecorateText(a, 5, 5, function () { log.push('control'); });");
  EXPECT_EQ(Script(u"log.length"), "0");
  RunPosted();
  EXPECT_EQ(Script(u"log.join()"), "hit::true");
  Script(u"[a, b, t].forEach(function (h) { d.__destroyElementHandle(0, h); })");
  Pump();
}

TEST_F(WindowEvents, AWindowBitmapHandleNamesTheLatestCapture) {
  ASSERT_NE(m_Window->GetSurface(), nullptr);
  Script(u"var d = drovana, c = d.__createControlElementHandle({}, 81, 0, 0, 50, 20, '', '', 0, false),"
         u"  t = d.__createTextElementHandle({}, 81, 0, 20, 50, 20, '', '', 0, false);"
         u"d.__appendElementHandle(0, c); d.__appendElementHandle(0, t);");
  Pump();
  EXPECT_EQ(Script(u"[d.__getWindowBitmap(), d.__getWindowBitmap(t), d.__getWindowBitmap(99999)].map(String).join()"),
            "undefined,undefined,undefined");
  const void* image = &m_Window->GetSurface()->GetDesignImage();
  const uint32_t first = static_cast<uint32_t>(std::stoul(Script(u"d.__getWindowBitmap(c)")));
  ASSERT_NE(first, 0u);
  EXPECT_EQ(JxPortBitmapHandleLookup(first), image);
  EXPECT_GT(m_Window->GetSurface()->GetDesignImage().Width(), 0);
  // A new capture, a new number; the old one names nothing.
  const uint32_t second = static_cast<uint32_t>(std::stoul(Script(u"d.__getWindowBitmap(c)")));
  EXPECT_NE(second, first);
  EXPECT_EQ(JxPortBitmapHandleLookup(first), nullptr);
  EXPECT_EQ(JxPortBitmapHandleLookup(second), image);
  // The image going takes its handle with it.
  m_Window->GetSurface()->GetDesignImage().Finalize();
  EXPECT_EQ(JxPortBitmapHandleLookup(second), nullptr);
  Script(u"d.__destroyElementHandle(0, c); d.__destroyElementHandle(0, t)");
  Pump();
}

TEST_F(WindowEvents, SizeLimitsComeFromTheWorkAreaAndTheScriptsAnswer) {
  // A monitor right of another, with a panel along its top.
  const Jx_PortWndRect monitor{1920, 0, 3840, 1080}, work{1920, 30, 3840, 1080};
  JxPortSetHeadlessMonitor(&monitor, &work);
  Script(u"var answer; drovana.__observeSysEvent(81, 'x', 'ongetminmaxinfo',"
         u"  function(w) { log.push(this.name + ':' + w.name); return answer; });");
  const struct {
    const char16_t* answer;
    int minWidth, minHeight;
  } kAnswers[] = {
      {u"[400, 300]", 400, 300},
      {u"[400.9, '250']", 400, 250},
      {u"'400,300'", 7, 8},  // not an array
      {u"({0: 400, 1: 300})", 7, 8},
      {u"[1e12, {valueOf() { throw 1; }}]", INT32_MAX, 8},
      {u"[]", 0, 0},  // undefined and NaN are 0
      {u"undefined", 7, 8},
  };
  for (const auto& a : kAnswers) {
    Script(u"log = []; answer = " + std::u16string(a.answer) + u";");
    Jx_PortMinMaxInfo info;
    info.ptMinTrackSize = Jx_PortPoint{7, 8};
    JxPortSendMessage(m_Window->m_hWnd, JX_WM_GETMINMAXINFO, 0, reinterpret_cast<int64_t>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, a.minWidth) << Jx_XString(a.answer).ToUtf8();
    EXPECT_EQ(info.ptMinTrackSize.y, a.minHeight) << Jx_XString(a.answer).ToUtf8();
    EXPECT_EQ(info.ptMaxSize.x, 1920);
    EXPECT_EQ(info.ptMaxSize.y, 1050);
    EXPECT_EQ(info.ptMaxPosition.x, 0);
    EXPECT_EQ(info.ptMaxPosition.y, 30);
    EXPECT_EQ(Script(u"log.join()"), "win:win");
  }
  EXPECT_EQ(JxPortSendMessage(m_Window->m_hWnd, JX_WM_GETMINMAXINFO, 0, 0), 0) << "a null record";

  // While the user drags the frame the record is left as the system made it.
  JxPortSendMessage(m_Window->m_hWnd, JX_WM_ENTERSIZEMOVE, 0, 0);
  Jx_PortMinMaxInfo info;
  info.ptMaxSize = Jx_PortPoint{5, 6};
  Script(u"answer = [1, 2];");
  JxPortSendMessage(m_Window->m_hWnd, JX_WM_GETMINMAXINFO, 0, reinterpret_cast<int64_t>(&info));
  EXPECT_EQ(info.ptMaxSize.x, 5);
  EXPECT_EQ(info.ptMinTrackSize.y, 2);
  JxPortSendMessage(m_Window->m_hWnd, JX_WM_EXITSIZEMOVE, 0, 0);

  // Maximised, the window covers the work area; a maximised size beyond it
  // is cut, and the window stays where the desktop put it: a move of its
  // own would become the place a window manager restores it to.
  Script(u"answer = undefined; log = []; drovana.__observeSysEvent(81, 'x', 'onresize',"
         u"  function(w, width, height, type) { log.push([width, height, type].join('/')); });");
  JxPortShowWindow(m_Window->m_hWnd, JX_SW_MAXIMIZE);
  Jx_PortWndRect r;
  ASSERT_TRUE(JxPortGetWindowRect(m_Window->m_hWnd, &r));
  EXPECT_EQ(r.left, 1920);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right, 3840);
  EXPECT_EQ(r.bottom, 1080);
  JxPortMoveWindow(m_Window->m_hWnd, 100, 200, 1920, 1050, true);
  Script(u"log = [];");
  JxPortSendMessage(m_Window->m_hWnd, JX_WM_SIZE, JX_SIZE_MAXIMIZED, 4000 | (2000 << 16));
  ASSERT_TRUE(JxPortGetWindowRect(m_Window->m_hWnd, &r));
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 200);
  EXPECT_EQ(Script(u"log.join()"), "1920/1050/2");

  // Without a monitor nothing limits the maximised size.
  JxPortSetHeadlessMonitor(nullptr, nullptr);
  Script(u"log = [];");
  JxPortSendMessage(m_Window->m_hWnd, JX_WM_SIZE, JX_SIZE_MAXIMIZED, 640 | (480 << 16));
  EXPECT_EQ(Script(u"log.join()"), "640/480/2");
  JxPortShowWindow(m_Window->m_hWnd, JX_SW_RESTORE);
}

TEST_F(WindowEvents, ASecondLaunchHandsItsGlobalValueToTheMainFrame) {
  Jx_PlatformGlobal* host = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  ASSERT_NE(host, nullptr);
  const unsigned previous = Jx_PlatformGlobal::GetDuplicateExecutionMsg();
  const uint32_t msg = JxPortRegisterWindowMessage(u"window-events-duplicate");
  Jx_PlatformGlobal::SetDuplicateExecutionMsg(msg);
  host->m_strAppKey = u"dupapp";
  host->m_strCmdBootstrapUrl = u"http://example.test/boot.xml";
  m_Window->m_bMainFrame = 1;

  // What the later launch does: the text into a file the profile names.
  auto handOver = [&](const char16_t* value) {
    Jx_ParsedCmd cmd;
    cmd.m_strGlobalValue = value;
    Jx_ProfileXml profile;
    ASSERT_EQ(profile.Load(host->m_strAppKey, host->m_strCmdBootstrapUrl, Jx_XString(u"drovana.xml")), 0);
    ASSERT_EQ(cmd.WriteGlobalValue(profile), 1);
    profile.Save();
    profile.Close();
  };
  auto post = [&] {
    Script(u"log = [];");
    ASSERT_TRUE(JxPortPostMessage(m_Window->m_hWnd, msg, 0, 0));
    RunPosted();
  };

  // Without a handler (or a null one) the file waits for one.
  handOver(u"first=1");
  post();
  Script(u"drovana.__observeSysEvent(81, 'x', 'onduplicateexecution', null);");
  post();
  Script(u"drovana.__stopSysObserving(81, 'x', 'onduplicateexecution');"
         u"drovana.__observeSysEvent(81, 'x', 'onduplicateexecution',"
         u"  function(w, text) { log.push(this.name + ':' + w.name + ':' + text); });");
  // Only the main frame hears it, and only this message id.
  m_Window->m_bMainFrame = 0;
  post();
  EXPECT_EQ(Script(u"log.join()"), "");
  m_Window->m_bMainFrame = 1;
  JxPortSendMessage(m_Window->m_hWnd, msg + 1, 0, 0);
  EXPECT_EQ(Script(u"log.join()"), "");

  // A minimised frame comes back; the file is read once and deleted.
  JxPortShowWindow(m_Window->m_hWnd, JX_SW_MINIMIZE);
  post();
  EXPECT_EQ(Script(u"log.join()"), "win:win:first=1");
  EXPECT_FALSE(JxPortIsIconic(m_Window->m_hWnd));
  post();
  EXPECT_EQ(Script(u"log.join()"), "win:win:") << "the file went with the first reading";
  handOver(u"second=2");
  post();
  EXPECT_EQ(Script(u"log.join()"), "win:win:second=2") << "the old value is not kept";

  Jx_PlatformGlobal::SetDuplicateExecutionMsg(previous);
  host->m_strGlobalValue.Empty();
  host->m_strGlobalValueFile.Empty();
}

}  // namespace
