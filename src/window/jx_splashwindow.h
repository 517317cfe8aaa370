// The window shown while the runtime starts: a picture (the application's
// or the built-in one) with one line of progress text near its bottom,
// drawn by a scene graph of three nodes (a control, an image and a text)
// that the pre-render thread paints like any other window.
//
// When start-up fails the host holds it: the failure text stays until a
// mouse-button release or a key release on it, which ends the run when the
// splash is its own main window, else destroys it. While a load of the start
// is late the splash says which file it waits for, and a release ends the
// run the same way; its close box always does. Its input and close run
// during the start's waits (the application's wait for them).
//
// Threads: the UI thread; the nodes change only through render commands.
#ifndef JX_SPLASHWINDOW_H
#define JX_SPLASHWINDOW_H

#include "basic/jx_objectptr.h"
#include "basic/jx_vgfontinfo.h"
#include "render/jx_imageobject.h"
#include "window/jx_window.h"

class Jx_SGControlNode;
class Jx_SGImageNode;
class Jx_SGTextNode;

class Jx_SplashWindow : public Jx_Window {
 public:
  static constexpr const char16_t* kDefaultImage = u"DEFAULT_SPLASH";
  // The progress line's bottom stands this far above the window's bottom.
  static constexpr int kTextBottomGap = 59;

  Jx_SplashWindow();
  ~Jx_SplashWindow() override;

  // Makes the native window (with a drawing surface) and the node tree.
  // Without a parent the splash is its own main window. 1, or 0 when the
  // native window could not be made.
  int Create(uint32_t style, int x, int y, int width, int height, JX_HWND parent);
  // A file path, or "DEFAULT_SPLASH" (any case) for the built-in picture.
  // A picture that cannot be read or decoded changes nothing on screen.
  void SetImage(const Jx_XString& name);
  // SetImage in two steps, the first before the window exists: ReadImage
  // reads and decodes the picture and takes its size (false, changing
  // nothing else, when it cannot); ShowImage puts a read picture on screen.
  bool ReadImage(const Jx_XString& name);
  void ShowImage();
  // The top-left corner of the window at the picture's size, centred in the
  // work area of the monitor nearest to (x, y).
  void CentredOrigin(int x, int y, int& left, int& top) const;
  // The progress line: centred, its bottom 59 pixels above the bottom.
  void SetLoadMessage(const Jx_XString& text);
  int GetImageWidth() const { return m_nImageWidth; }
  int GetImageHeight() const { return m_nImageHeight; }
  const Jx_XString& GetLoadMessage() const { return m_strMessage; }
  // The text node (owned by the scene graph; null before Create).
  Jx_SGTextNode* GetTextNode() const { return m_pTextNode; }
  // Centres the window at the picture's size in the size of the monitor
  // nearest to its top-left corner. 0.
  int MoveWindowToCenter();
  // Ends the run when the splash is its own main window, else destroys it.
  int64_t DestroyWnd();

  int64_t OnLButtonDown(uint64_t wParam, int64_t lParam) override;
  int64_t OnLButtonUp(uint64_t wParam, int64_t lParam) override;
  int64_t OnKeyDown(uint64_t wParam, int64_t lParam) override;
  int64_t OnKeyUp(uint64_t wParam, int64_t lParam) override;
  void OnDestroy() override;
  // The close box: the user leaves the start.
  void CloseWindow() override;
  // A load of the start is late: the text says so and a release on the
  // splash ends the run, until EndLate puts the progress text back.
  void ShowLate(const Jx_XString& text);
  void EndLate();

  // Set when start-up failed: the splash stays until dismissed.
  int m_bHold = 0;

 private:
  void BuildNodes();
  void ForgetNodes();

  Jx_XString m_strImageName;
  Jx_ObjectPtrT<Jx_ImageObject> m_pImage;
  int m_nImageWidth = 0;
  int m_nImageHeight = 0;
  Jx_XString m_strMessage;
  // The progress text shown before a late load's, while one is shown.
  Jx_XString m_strBeforeLate;
  int m_bLate = 0;
  Jx_VGFontInfo m_Font;
  uint32_t m_nTextColor;
  Jx_SGControlNode* m_pControlNode = nullptr;
  Jx_SGImageNode* m_pImageNode = nullptr;
  Jx_SGTextNode* m_pTextNode = nullptr;
  uint32_t m_hControl = 0, m_hImage = 0, m_hText = 0;
};

#endif  // JX_SPLASHWINDOW_H
