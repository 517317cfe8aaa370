// The small pop-up window that shows an element's tooltip: a shadowed box
// with wrapped text that the window paints itself onto its surface (it has
// no scene-graph content). Each framework window owns at most one, made on
// the first tooltip and destroyed with it.
//
// Threads: the UI thread, except DrawTooltip, which runs on the pre-render
// thread after the resizes of the window's drawing buffer; the text it
// draws is read under the window's text lock.
#ifndef JX_TOOLTIPWINDOW_H
#define JX_TOOLTIPWINDOW_H

#include <atomic>

#include "basic/jx_lock.h"
#include "basic/jx_vgfontinfo.h"
#include "basic/jx_xstring.h"
#include "window/jx_window.h"

class Jx_TooltipWindow : public Jx_Window {
 public:
  // Texts longer than this keep this many characters and an ellipsis.
  static constexpr int kMaxChars = 1000;
  static constexpr int kMaxTextWidth = 500;

  Jx_TooltipWindow();
  ~Jx_TooltipWindow() override;

  // A layered popup shown without activation, owned by `owner` (none
  // without one), with a drawing surface. Create's answer.
  int Create(int x, int y, int width, int height, Jx_Window* owner);
  // Stores and measures the text (nothing when text, direction and owner
  // node are unchanged) and sizes the window to the box and its shadow; the
  // drawing follows on the pre-render thread.
  void SetTooltipText(const Jx_XString& text, int direction, void* ownerNode);
  // Places the window at the screen point (below the pointer unless type
  // is 1 or 4), kept inside the monitor, above the others. 1.
  int ShowTooltip(int x, int y, int ignored, int type);
  int HideTooltip();
  // Pre-render thread: paints box and text when the redraw flag is set and
  // presents them.
  void DrawTooltip() JX_REQUIRES(g_PreRenderThread);

  Jx_XString GetTooltipText();
  int IsUpdated() const { return m_bRedraw.load(); }
  // How many times the box was drawn (for the window's tests).
  int GetDrawCount() const { return m_nDrawCount.load(); }
  // The box without the shadow for a text (0, 0, width, height).
  Jx_Rect MeasureBox(const Jx_XString& text, int direction) const;

  // The tooltip's picture stays presented: a paint draws nothing.
  int64_t OnPaintWnd() JX_REQUIRES(g_UiThread) override;

 private:
  void QueueDraw();

  // The text the UI thread sets and the pre-render thread draws.
  Jx_Mutex m_TextLock;
  Jx_XString m_strText JX_GUARDED_BY(m_TextLock);
  int m_nDirection JX_GUARDED_BY(m_TextLock) = 0;
  void* m_pOwnerNode JX_GUARDED_BY(m_TextLock) = nullptr;
  std::atomic<int> m_bRedraw{0};
  std::atomic<int> m_nDrawCount{0};
  Jx_VGFontInfo m_Font;
};

#endif  // JX_TOOLTIPWINDOW_H
