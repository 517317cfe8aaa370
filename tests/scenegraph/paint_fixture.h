// A layered window for painting tests, 100 x 100 unless asked otherwise:
// the graph paints into a transparent back buffer whose pixels the tests
// read.
#ifndef TESTS_SCENEGRAPH_PAINT_FIXTURE_H
#define TESTS_SCENEGRAPH_PAINT_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "recording_window.h"
#include "render/jx_imageobject.h"
#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"
#include "scenegraph/jx_sgcontrolnode.h"

struct PaintWindow : RecordingWindow {
  explicit PaintWindow(int width = 100, int height = 100) : RecordingWindow({0, 0, width, height}) {
    m_bLayered = 1;
    Resize(width, height);
  }
  ~PaintWindow() override { m_Graph.Destroy(); }
  Jx_SGNode* Root() { return m_Graph.GetRootNode(); }
  // A new back buffer of the size, as a window's after a resize (mapped
  // memory, as a window's is, so that only the painting counts on the
  // heap).
  void Resize(int width, int height) {
    m_Rect = {0, 0, width, height};
    m_pCanvas = nullptr;
    m_Canvas.reset();
    m_Surface = Jx_RenderSurface::MakeWholeImage(width, height);
    m_Canvas = std::make_unique<Jx_RenderCanvas>(m_Surface);
    m_pCanvas = m_Canvas.get();
    m_Graph.SetSceneSize(width, height);
  }
  void Paint() {
    g_PreRenderThread.AssertCurrent();
    ASSERT_EQ(m_Graph.RenderRect(m_Rect, true), 0);
  }
  uint32_t Pixel(int x, int y) { return m_Surface.PixelAt(x, y); }
  // A control of this window hung under the root (or the parent), with a
  // plain background (none for 0).
  Jx_SGControlNode* Box(const Jx_Rect& r, uint32_t colour, Jx_SGNode* parent = nullptr) {
    Jx_SGControlNode* control = NewBox(r, colour);
    m_Graph.AddNode(parent ? parent : Root(), control);
    return control;
  }
  // The same, hung nowhere yet.
  Jx_SGControlNode* NewBox(const Jx_Rect& r, uint32_t colour) {
    auto* control = new Jx_SGControlNode();
    control->SetWindow(this);
    control->SetBoundRect(r);
    if (colour) {
      control->m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
      control->m_pBackground->color = colour;
      control->m_pBackground->bColorPresent = 1;
      control->m_pBackground->brushStyle = JX_SG_BRUSH_SOLID;
    }
    return control;
  }
  // Columns of the rectangle in which some pixel has ink: first and last,
  // (-1, -1) when none.
  std::pair<int, int> InkColumns(const Jx_Rect& r) {
    int first = -1, last = -1;
    for (int x = r.left; x < r.right; ++x)
      for (int y = r.top; y < r.bottom; ++y)
        if ((Pixel(x, y) >> 24) > 0x40) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    return {first, last};
  }
  Jx_RenderSurface m_Surface;
  std::unique_ptr<Jx_RenderCanvas> m_Canvas;
};

// A w x h image object of one opaque colour (BGRA bytes).
inline Jx_ObjectPtrT<Jx_ImageObject> SolidImage(int w, int h, uint32_t argb) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = argb & 0xff, px[i + 1] = (argb >> 8) & 0xff, px[i + 2] = (argb >> 16) & 0xff, px[i + 3] = argb >> 24;
  }
  Jx_ObjectPtrT<Jx_ImageObject> image = new Jx_ImageObject();
  image->LoadRawBitmap(px.data(), w, h, 1);
  return image;
}

#endif  // TESTS_SCENEGRAPH_PAINT_FIXTURE_H
