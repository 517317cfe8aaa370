// Files dragged from the desktop onto a framework window: the window's
// drop target turns the desktop's drag into the window's named script
// handlers "ondragenter", "ondragover", "ondragleave" and "ondrop", by a
// hit test of the scene graph at the drag's position.
//
// Threads: the window's thread only (the desktop's drag arrives there).
#ifndef JX_WINDOWDROPTARGET_H
#define JX_WINDOWDROPTARGET_H

#include <string>
#include <vector>

#include "basic/jx_array.h"
#include "port/jx_port_window.h"

class Jx_Window;
struct Jx_WindowDragState;

class Jx_WindowDropTarget {
 public:
  explicit Jx_WindowDropTarget(Jx_Window* window);
  ~Jx_WindowDropTarget();
  Jx_WindowDropTarget(const Jx_WindowDropTarget&) = delete;
  Jx_WindowDropTarget& operator=(const Jx_WindowDropTarget&) = delete;

  // Makes the window's native window take dropped files; nothing without a
  // window. 0 in every case (a window whose desktop takes no drops simply
  // gets none).
  int Register();
  // No more drops; the file list and the element the drag was over go.
  void Destroy();
  bool IsRegistered() const { return m_bRegistered; }

  // The names a drag gave, as script hears them: the paths that are valid
  // UTF-8 and hold no "|" (the separator of the list script gets; such a
  // name is left out with a log line), in their order.
  static Jx_XStrArray UsableNames(const std::vector<std::string>& paths);
  // The list joined with "|".
  static Jx_XString JoinNames(const Jx_XStrArray& names);
  // The button the keys of a drag event hold: "lbutton", "mbutton",
  // "rbutton", else `none`.
  static Jx_XString ButtonOfKeys(uint64_t keys, const char16_t* none);

  // The window's side of the four calls (screen point, button, keys held,
  // files). Enter and over: the elements the drag enters or leaves, or the
  // one it stays on; leave: the element it was over and its ancestors;
  // drop: "ondrop" with the joined names. Each forgets what it must.
  int OnDragEnter(int x, int y, const Jx_XString& button, uint64_t keys, const Jx_XStrArray& files);
  int OnDragOver(int x, int y, const Jx_XString& button, uint64_t keys, const Jx_XStrArray& files);
  int OnDragLeave(int x, int y, const Jx_XString& button, uint64_t keys);
  int OnDrop(int x, int y, const Jx_XString& button, uint64_t keys, const Jx_XStrArray& files);

 private:
  static int OnPortEvent(JX_HWND hwnd, const Jx_PortDropEvent& event, void* user);
  int ProcessDragEnterLeave(int x, int y, const Jx_XString& button, uint64_t keys, const Jx_XStrArray& files);
  int ProcessDragLeave(const Jx_XString& button, uint64_t keys);
  void ForgetElement();

  Jx_Window* m_pWindow;
  bool m_bRegistered = false;
  JX_HWND m_hRegistered = nullptr;
  Jx_XStrArray m_Files;
  // The element the drag was last over (script side).
  Jx_WindowDragState* m_pState = nullptr;
};

#endif  // JX_WINDOWDROPTARGET_H
