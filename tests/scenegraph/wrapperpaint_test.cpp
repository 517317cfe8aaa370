// A wrapper node paints the pictures of its image list (a component that
// draws without a window, or the captured picture of a covered native
// window) at its place, and nothing once it is destroyed.
#include <gtest/gtest.h>

#include <memory>

#include "paint_fixture.h"
#include "render/jx_rawimage.h"
#include "scenegraph/jx_sgwrappernode.h"

namespace {

TEST(WrapperPaint, ImageListAtTheNodesPlace) {
  PaintWindow window;
  auto* wrapper = new Jx_SGWrapperNode();
  wrapper->SetWindow(&window);
  wrapper->SetBoundRect({20, 30, 60, 50});
  window.m_Graph.AddNode(window.Root(), wrapper);
  // Opaque blue, 4 bytes a pixel (B, G, R, A).
  std::unique_ptr<Jx_RawImage> picture(Jx_RawImage::NewPacked(8, 4, 0xFF));
  ASSERT_TRUE(picture && picture->GetPixels());
  for (int i = 0; i < 8 * 4; ++i) picture->GetPixels()[i * 4 + 1] = picture->GetPixels()[i * 4 + 2] = 0;
  wrapper->m_ImageList.Add(picture.get());
  window.Paint();
  struct Probe {
    int x, y;
    bool ink;
  };
  for (const Probe& p : {Probe{21, 31, true}, Probe{58, 48, true}, Probe{19, 31, false}, Probe{40, 52, false}}) {
    const uint32_t px = window.Pixel(p.x, p.y);
    EXPECT_EQ((px >> 24) == 0xFF && (px & 0xFF) == 0xFF, p.ink) << p.x << "," << p.y << " " << std::hex << px;
  }
  // Destroyed: the list is emptied and nothing is drawn.
  wrapper->OnDestroy(0);
  EXPECT_EQ(wrapper->m_ImageList.GetSize(), 0);
}

}  // namespace
