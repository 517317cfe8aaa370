// A PDF document written page by page straight into a file: each finished
// page leaves memory, so an export holds one page at a time. Texts drawn
// on a page stay text with their fonts embedded; images stay images.
// One thread at a time.
#ifndef JX_PDFDOCUMENT_H
#define JX_PDFDOCUMENT_H

#include <cstdio>
#include <memory>

#include "basic/jx_xstring.h"
#include "render/jx_renderforward.h"

class Jx_RenderCanvas;

struct Jx_PDFMetadata {
  Jx_XString title, author, subject, keywords, creator;
};

class Jx_PDFDocument {
 public:
  Jx_PDFDocument() = default;
  ~Jx_PDFDocument();
  Jx_PDFDocument(const Jx_PDFDocument&) = delete;
  Jx_PDFDocument& operator=(const Jx_PDFDocument&) = delete;

  // Creates (or truncates) the file and starts the document with the
  // metadata (UTF-8 in the file; creation and modification time now). The
  // producer is the PDF writer's own. False when the file cannot be made.
  bool Open(const Jx_XString& path, const Jx_PDFMetadata& metadata);
  // A canvas on a new page of width x height points; valid until EndPage.
  // Null when the document is not open or has failed.
  Jx_RenderCanvas* BeginPage(double width, double height);
  void EndPage();
  // Finishes the document and closes the file. True when every byte
  // reached the file.
  bool Close();

 private:
  static int Write(void* self, const unsigned char* data, unsigned length);

  FILE* m_pFile = nullptr;
  bool m_bWriteFailed = false;
  cairo_surface_t* m_pSurface = nullptr;
  std::unique_ptr<Jx_RenderCanvas> m_pPage;
};

#endif  // JX_PDFDOCUMENT_H
