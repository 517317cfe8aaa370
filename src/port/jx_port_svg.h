// SVG documents, parsed and rendered by the platform's SVG library.
//
// A document is read from its own bytes only: it has no base file, so a
// reference to any outside file (images, style sheets, fonts, other
// documents) loads nothing; pictures embedded as data addresses inside the
// document still draw. The library's own limits on element counts and
// reference depth apply, so a document that nests without end is refused or
// drawn partly, never followed for ever.
//
// REQUIRES: one thread at a time per document; rendering changes nothing in
// the document, so it may move between threads.
#ifndef JX_PORT_SVG_H
#define JX_PORT_SVG_H

#include <cstddef>
#include <cstdint>

typedef struct _cairo cairo_t;

class Jx_PortSvg {
 public:
  // Null when the bytes are not a document the library can read, or when
  // the library cannot be loaded (it is loaded by the first document).
  static Jx_PortSvg* Load(const uint8_t* data, size_t size);
  ~Jx_PortSvg();
  Jx_PortSvg(const Jx_PortSvg&) = delete;
  Jx_PortSvg& operator=(const Jx_PortSvg&) = delete;

  // The root element's width and height when both are plain numbers or
  // pixel lengths; false (0, 0) for percentages, other units or none.
  bool GetPixelSize(double& width, double& height) const;
  // The root's view box, when it has one.
  bool GetViewBox(double& x, double& y, double& width, double& height) const;
  // Renders the whole document into the rectangle (user units of the
  // context), scaled as the document's own aspect rules say. False when the
  // library reports an error; the context keeps its state.
  bool Render(cairo_t* cr, double x, double y, double width, double height) const;

 private:
  explicit Jx_PortSvg(void* handle) : m_pHandle(handle) {}
  void* m_pHandle;
};

#endif  // JX_PORT_SVG_H
