// Animated pictures under a clock the test moves by hand: the "dv-agif"
// thread runs for real, every sleep it asks for is recorded and ends only
// when the test moves the clock (or an animation arrives), and its commands
// run when the test pumps the pre-render manager.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "basic/jx_buffer.h"
#include "common/test_prerender.h"
#include "common/test_webp_animation.h"
#include "recording_window.h"
#include "render/jx_imageloader.h"
#include "render/jx_imageloadinfolist.h"
#include "render/jx_imageobject.h"
#include "render/jx_rawimage.h"
#include "scenegraph/jx_imageanimation.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgimagenode.h"

namespace {

using Bytes = std::vector<uint8_t>;

class HandClock final : public Jx_AnimationClock {
 public:
  int64_t NowMs() override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Now;
  }
  void Wait(Jx_SingleEvent& event, uint32_t ms) override {
    if (ms != JX_INFINITE) {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Sleeps.push_back(static_cast<int>(ms));
      m_Changed.notify_all();
    }
    // Ends when the test moves the clock (it wakes the thread) or when an
    // animation arrives or the thread stops.
    event.Wait(JX_INFINITE);
  }
  // The next sleep the thread asks for after the ones already seen.
  int NextSleep() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait(lock, [this] { return m_Sleeps.size() > m_nSeen; });
    return m_Sleeps[m_nSeen++];
  }
  void Advance(int ms) {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Now += ms;
    }
    ImageAnimationThread::Get().Wake();
  }

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  int64_t m_Now = 5000;
  std::vector<int> m_Sleeps;
  size_t m_nSeen = 0;
};

// A GIF of 2 x 2 solid frames, each with its delay in milliseconds (GIF
// keeps hundredths).
Bytes GifAnimation(const std::vector<int>& delays) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, [](GifFileType* g, const GifByteType* data, int n) {
    auto* bytes = static_cast<Bytes*>(g->UserData);
    bytes->insert(bytes->end(), data, data + n);
    return n;
  }, &error);
  GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, 2, 2, 2, 0, map);
  for (size_t i = 0; i < delays.size(); ++i) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.DelayTime = delays[i] / 10;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(gif, 0, 0, 2, 2, false, nullptr);
    GifPixelType row[2] = {GifPixelType(i % 4), GifPixelType(i % 4)};
    EGifPutLine(gif, row, 2);
    EGifPutLine(gif, row, 2);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

Jx_ImageObject* Decode(const Bytes& bytes) {
  auto* image = new Jx_ImageObject;
  Jx_ImageLoader::Startup();
  EXPECT_EQ(image->LoadImage(Jx_Buffer(bytes.data(), static_cast<int>(bytes.size())), 0, 0, 0), 0);
  Jx_ImageLoader::Shutdown();
  return image;
}

// A list of `count` 2 x 2 frames of 10 ms of the given kind.
Jx_ImageObject* Frames(int count, _JX_IMAGETYPE type) {
  auto* list = new Jx_ImageLoadInfoList;
  for (int i = 0; i < count; ++i) {
    auto* frame = new Jx_RawImage;
    frame->Create(2, 2, 4, 0);
    frame->SetFrameDelay(10);
    list->AddImageLoadInfo(frame);
  }
  list->SetType(type);
  auto* image = new Jx_ImageObject;
  image->SetImageList(list);
  return image;
}

class ImageAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImageAnimationThread::SetClock(&clock);
    ASSERT_EQ(ImageAnimationThread::Get().StartThread(), 0);
    ASSERT_EQ(JxTestStartPreRender(true), 0);
    w.m_Graph.SetSceneSize(400, 300);
    layer = new Jx_SGContainerNode;
    layer->SetWindow(&w);
    layer->SetBoundRect({0, 0, 400, 300});
    w.m_Graph.AddNode(w.m_Graph.GetRootNode(), layer);
  }
  void TearDown() override {
    Jx_PreRenderManager::GetManager()->Stop();
    w.m_Graph.Destroy();
    EXPECT_EQ(ImageAnimationThread::Get().GetCount(), 0);
    ImageAnimationThread::Get().StopThread();
    ImageAnimationThread::SetClock(nullptr);
  }
  Jx_SGImageNode* Image(Jx_ImageObject* image, Jx_Rect rect = {10, 20, 30, 40}) {
    auto* node = new Jx_SGImageNode;
    node->SetElementHandle(Jx_ElementHandleManager::CreateHandle(node));
    node->SetWindow(&w);
    node->SetBoundRect(rect);
    w.m_Graph.AddNode(layer, node);
    node->m_pImage = image;
    return node;
  }
  // What painting does.
  void Paint(Jx_SGImageNode* node) {
    Jx_AutoLock lock(w.m_Graph.GetLock());
    node->StartAnimation();
  }
  // The commands of the last pass run.
  int Frame(Jx_SGImageNode* node) {
    JxTestPumpPreRender();
    return node->m_nCurrentFrame;
  }

  HandClock clock;
  RecordingWindow w{{0, 0, 400, 300}};
  Jx_SGContainerNode* layer = nullptr;
};

TEST_F(ImageAnimationTest, FramesShowForTheirDelaysAndLoopForEver) {
  // A GIF written with giflib: 50, 0 (shown as 100) and 200 ms.
  Jx_SGImageNode* node = Image(Decode(GifAnimation({50, 0, 200})));
  Paint(node);
  EXPECT_EQ(clock.NextSleep(), 50);  // the first frame's delay, from the start
  clock.Advance(30);
  EXPECT_EQ(clock.NextSleep(), 20);  // not due yet
  EXPECT_EQ(Frame(node), 0);
  const struct {
    int advance, frame, sleep;
  } steps[] = {{20, 1, 100}, {100, 2, 200}, {200, 0, 50}, {50, 1, 100}, {100, 2, 200}, {200, 0, 50}};
  for (const auto& s : steps) {
    clock.Advance(s.advance);
    EXPECT_EQ(clock.NextSleep(), s.sleep);
    EXPECT_EQ(Frame(node), s.frame);
  }
  EXPECT_EQ(ImageAnimationThread::Get().GetCount(), 1);
}

TEST_F(ImageAnimationTest, AnimatedWebpAnimatesToo) {
  Jx_SGImageNode* node = Image(Decode(JxTestWebpAnimation(2, {{0xFFFF0000u, 70}, {0xFF0000FFu, 30}})));
  Paint(node);
  EXPECT_EQ(clock.NextSleep(), 70);
  clock.Advance(70);
  EXPECT_EQ(clock.NextSleep(), 30);
  EXPECT_EQ(Frame(node), 1);
}

TEST_F(ImageAnimationTest, LoopCountStopsAfterTheLastFrameShownThatOften) {
  Jx_SGImageNode* node = Image(Frames(3, JX_IMAGETYPE_GIF));
  {
    Jx_AutoLock lock(w.m_Graph.GetLock());
    node->m_pAnimation = new ImageAnimation;
    node->m_pAnimation->Start(node, node->m_pImage.Get(), 2);
  }
  EXPECT_EQ(clock.NextSleep(), 10);
  const int frames[] = {1, 2, 0, 1, 2};
  for (int f : frames) {
    EXPECT_EQ(ImageAnimationThread::Get().GetCount(), 1);
    clock.Advance(10);
    clock.NextSleep();
    EXPECT_EQ(Frame(node), f);
  }
  EXPECT_EQ(ImageAnimationThread::Get().GetCount(), 0);
  EXPECT_EQ(node->m_pAnimation->IsPending(), 0);
}

TEST_F(ImageAnimationTest, HiddenNodeDropsItsAnimationAndPaintingRestartsIt) {
  Jx_SGImageNode* node = Image(Frames(3, JX_IMAGETYPE_GIF));
  Paint(node);
  EXPECT_EQ(clock.NextSleep(), 10);
  w.m_Graph.SetVisible(layer, 0);  // the container, not the node
  clock.Advance(10);
  clock.NextSleep();
  EXPECT_EQ(Frame(node), 0);
  EXPECT_EQ(ImageAnimationThread::Get().GetCount(), 0);

  w.m_Graph.SetVisible(layer, 1);
  Paint(node);  // due at once; the hidden pass had moved the record on
  clock.NextSleep();
  EXPECT_EQ(Frame(node), 2);
  EXPECT_EQ(ImageAnimationThread::Get().GetCount(), 1);

  // Unlinked by script: it waits where nothing paints it.
  node->UnLinked();
  w.m_Graph.UnlinkNode(layer, node);
  clock.Advance(10);
  clock.NextSleep();
  JxTestPumpPreRender();
  EXPECT_EQ(ImageAnimationThread::Get().GetCount(), 0);
}

TEST_F(ImageAnimationTest, TwoNodesAnimateIndependently) {
  Jx_SGImageNode* a = Image(Decode(GifAnimation({30, 30})));
  Jx_SGImageNode* b = Image(Decode(GifAnimation({50, 50})), {40, 40, 60, 60});
  Paint(a);
  EXPECT_EQ(clock.NextSleep(), 30);
  Paint(b);
  // The thread sleeps until the earlier due time.
  EXPECT_EQ(clock.NextSleep(), 30);
  clock.Advance(30);
  EXPECT_EQ(clock.NextSleep(), 20);
  EXPECT_EQ(Frame(a), 1);
  EXPECT_EQ(Frame(b), 0);
  clock.Advance(20);
  EXPECT_EQ(clock.NextSleep(), 10);
  EXPECT_EQ(Frame(a), 1);
  EXPECT_EQ(Frame(b), 1);
}

TEST_F(ImageAnimationTest, TopLayerRepaintsThroughItsOwnRectangle) {
  w.m_Graph.SetZIndex(nullptr, layer, JX_SG_TOPLAYER_ZINDEX);
  Jx_SGImageNode* node = Image(Frames(2, JX_IMAGETYPE_GIF), {50, 60, 70, 90});
  Paint(node);
  clock.NextSleep();
  // The first frame's repaint goes through the pending rectangle (and
  // clears the direct one); from the second on, the direct one is used.
  clock.Advance(10);
  clock.NextSleep();
  EXPECT_EQ(Frame(node), 1);
  clock.Advance(10);
  clock.NextSleep();
  EXPECT_EQ(Frame(node), 0);
  Jx_Rect direct = w.m_Graph.GetDirectRepaintRect();
  EXPECT_EQ(direct.left, 50);
  EXPECT_EQ(direct.top, 60);
  EXPECT_EQ(direct.right, 70);
  EXPECT_EQ(direct.bottom, 90);
}

TEST_F(ImageAnimationTest, TiffPagesAndIconEntriesAndStillPicturesDoNotAnimate) {
  const struct {
    int count;
    _JX_IMAGETYPE type;
  } cases[] = {{3, JX_IMAGETYPE_TIFF}, {3, JX_IMAGETYPE_ICON}, {1, JX_IMAGETYPE_GIF}};
  for (const auto& c : cases) {
    Jx_SGImageNode* node = Image(Frames(c.count, c.type));
    Paint(node);
    EXPECT_EQ(node->m_pAnimation, nullptr);
  }
  EXPECT_EQ(ImageAnimationThread::Get().GetCount(), 0);
}

TEST_F(ImageAnimationTest, ReplacedImageAndDestroyedNodeLeaveNoEntry) {
  Jx_SGImageNode* node = Image(Frames(3, JX_IMAGETYPE_GIF));
  Paint(node);
  EXPECT_EQ(clock.NextSleep(), 10);
  Jx_ImageObject* still = Frames(1, JX_IMAGETYPE_PNG);
  EXPECT_EQ(w.m_Graph.SetImage(node, still, nullptr), 0);
  EXPECT_EQ(node->m_pAnimation, nullptr);
  EXPECT_EQ(ImageAnimationThread::Get().GetCount(), 0);

  Jx_SGImageNode* other = Image(Frames(3, JX_IMAGETYPE_GIF));
  const int32_t handle = static_cast<int32_t>(other->GetElementHandle());
  Paint(other);
  // Due while it is destroyed: the queued frame finds no node.
  clock.Advance(10);
  clock.NextSleep();
  EXPECT_EQ(JxSGDeleteNodeAndHandle(&w.m_Graph, layer, other), 0);
  EXPECT_EQ(ImageAnimationThread::Get().GetCount(), 0);
  JxTestPumpPreRender();
  EXPECT_EQ(Jx_SGCMD_AnimateImageFrame::ExecuteCommand(&w, handle, 1), -1);
}

}  // namespace
