// A style background image given by a file address, from the style code's
// request through the platform loads' asynchronous load to the node's
// record on the pre-render thread.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../common/test_loadswindow.h"
#include "../common/test_prerender.h"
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

// Follows one picture from a CSS rule to decoded pixels on a scene node, with the parts that
// normally run on their own threads joined by hand. The load link, its sink, manager and job pool
// are wired up before the style is applied, because applying it makes the request. The test then
// turns the message loop until a delivery is queued and pumps the pre-render manager itself to run
// it.
TEST(WindowImageSource, StyleBackgroundImageLoadsIntoTheNodeRecord) {
  Jx_PlatformGlobal* platform = engine_fixture::Platform();
  ASSERT_NE(platform->GetIsolate(), nullptr);
  v8::HandleScope scope(platform->GetIsolate());
  JxWindowInstallImageSource();

  JxTestLoadsWindow sink;
  Jx_LoadManager manager;
  JobManager pool{u"dv-imgsrc-test"};
  auto* loads = new Jx_PlatformLoads(*platform);
  platform->SetLoadLink(loads);
  JxTestLoadsWindow::Loads() = loads;
  loads->SetWindowSink(&sink);
  loads->SetLoadManager(&manager);
  manager.SetPool(&pool);
  pool.Start(1);

  Jx_RawImage frame;
  // Width and height differ, so a swap of the two would fail the size checks at the end.
  frame.Create(12, 7, 4, 0x80);
  std::vector<uint8_t> png;
  jx_imagecodec::EncodePng(frame, 96, 96, png);
  const std::string path = engine_fixture::HomeFolder() + "/pic.png";
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // load can open the file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                               static_cast<std::streamsize>(png.size()));

  Jx_PreRenderManager* m = Jx_PreRenderManager::GetManager();
  // With true, queued commands wait for Pump, so the still empty image can be checked first.
  ASSERT_EQ(JxTestStartPreRender(true), 0);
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
    // The rule has to be known before the node takes the class name that selects it.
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
    // Read from the record again, since the delivery may have put another object there.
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
  // The sink, manager and pool are locals, so the longer-lived pointers to the loads are cleared
  // before they go.
  JxTestLoadsWindow::Loads() = nullptr;
  platform->SetLoadLink(nullptr);
}

}  // namespace
