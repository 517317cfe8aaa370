// A style background image given by a file address, from the style code's
// request through the platform loads' asynchronous load to the node's
// record on the pre-render thread.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../host/engine_fixture.h"
#include "../scenegraph/recording_window.h"
#include "net/jx_platformloads.h"
#include "render/jx_imagecodec.h"
#include "render/jx_rawimage.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "window/jx_windowimagesource.h"

namespace {

// The platform window as far as loads need one: a headless window whose
// procedure hands each load message to the loads.
class LoadWindow : public Jx_LoadMessageSink {
 public:
  static Jx_PlatformLoads*& Loads() {
    static Jx_PlatformLoads* loads = nullptr;
    return loads;
  }
  static int64_t Proc(JX_HWND h, uint32_t msg, uint64_t w, int64_t l) {
    if (msg >= JX_WM_LOAD_COMPLETE && msg <= JX_WM_LOAD_CANCELED) {
      auto* item = reinterpret_cast<Jx_ResourceItem*>(l);
      const int rc = Loads() ? Loads()->HandleLoadMessage(msg, static_cast<intptr_t>(w), item) : -1;
      Jx_Object::Release(item);
      return rc;
    }
    return JxPortDefWindowProc(h, msg, w, l);
  }
  LoadWindow() {
    static const bool registered = [] {
      JxPortWndSetBackend(JX_PORT_WND_HEADLESS);
      Jx_PortWndClass cls;
      cls.name = u"ImageSourceTestWindow";
      cls.proc = &LoadWindow::Proc;
      return JxPortRegisterClass(cls);
    }();
    (void)registered;
    window = JxPortCreateWindow(0, u"ImageSourceTestWindow", u"", 0, 0, 0, 10, 10, nullptr);
  }
  ~LoadWindow() override { JxPortDestroyWindow(window); }
  bool IsAlive() override { return window != nullptr; }
  int PostLoadMessage(unsigned message, intptr_t value, Jx_ResourceItem* item) override {
    Jx_Object::AddRef(item);
    if (JxPortPostMessage(window, message, static_cast<uint64_t>(value), reinterpret_cast<int64_t>(item))) return 1;
    Jx_Object::Release(item);
    return 0;
  }
  int SendLoadMessage(unsigned, intptr_t, Jx_ResourceItem*) override { return 0; }
  JX_HWND window = nullptr;
};

TEST(WindowImageSource, StyleBackgroundImageLoadsIntoTheNodeRecord) {
  Jx_PlatformGlobal* platform = engine_fixture::Platform();
  ASSERT_NE(platform->GetIsolate(), nullptr);
  v8::HandleScope scope(platform->GetIsolate());
  JxWindowInstallImageSource();

  LoadWindow sink;
  Jx_LoadManager manager;
  JobManager pool{u"dv-imgsrc-test"};
  auto* loads = new Jx_PlatformLoads(*platform);
  platform->SetLoadLink(loads);
  LoadWindow::Loads() = loads;
  loads->SetWindowSink(&sink);
  loads->SetLoadManager(&manager);
  manager.SetPool(&pool);
  pool.Start(1);

  Jx_RawImage frame;
  frame.Create(12, 7, 4, 0x80);
  std::vector<uint8_t> png;
  jx_imagecodec::EncodePng(frame, 96, 96, png);
  const std::string path = engine_fixture::HomeFolder() + "/pic.png";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                               static_cast<std::streamsize>(png.size()));

  Jx_PreRenderManager* m = Jx_PreRenderManager::GetManager();
  m->SetPumpMode(1);
  m->Init();
  ASSERT_EQ(m->Start(), 0);
  {
    RecordingWindow w{{0, 0, 400, 300}};
    w.m_pPlatform = platform;
    w.m_Graph.SetSceneSize(400, 300);
    auto* control = new Jx_SGControlNode();
    control->SetElementHandle(Jx_ElementHandleManager::CreateHandle(control));
    control->SetBoundRect({0, 0, 50, 50});
    control->SetWindow(&w);
    control->SetCssNodeControlType(0);
    const std::string sheet = "Pic{background:url(file://" + path + ") no-repeat}";
    ASSERT_EQ(platform->AddCss(u"imgsrc.css", Jx_XString::FromUtf8(sheet.c_str()), 10), 1);
    control->SetCssNodeInfoClass(u"Pic");
    w.m_Graph.GetRootNode()->AddChildNode(control);

    // The style asked for the image: an empty one waits in the record.
    ASSERT_NE(control->m_pBackground, nullptr);
    ASSERT_NE(control->m_pBackground->image.Get(), nullptr);
    EXPECT_EQ(control->m_pBackground->image->GetImageList(), nullptr);

    // The load ends on the UI thread, which queues the delivery.
    Jx_PortMsg msg;
    while (m->GetIncomingCount() == 0 && JxPortGetMessage(&msg, nullptr, 0, 0) > 0) JxPortDispatchMessage(&msg);
    EXPECT_GT(m->Pump(), 0);
    Jx_ImageObject* image = control->m_pBackground->image.Get();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->GetImageList(), nullptr);
    EXPECT_EQ(image->GetWidth(0), 12);
    EXPECT_EQ(image->GetHeight(0), 7);
    EXPECT_EQ(loads->GetPendingLoadCount(), 0);
    w.m_Graph.Destroy();
  }
  m->Stop();
  pool.Stop(-1);
  LoadWindow::Loads() = nullptr;
  platform->SetLoadLink(nullptr);
}

}  // namespace
