/*
 * Streams a PDF through cairo into a C file. Open creates the file and the surface, then BeginPage
 * and EndPage alternate for each page, and Close completes the document. Cairo hands its output to
 * Write, which records a failure in a flag that BeginPage and Close consult. Close must run before
 * the result is known, because finishing the surface still produces output.
 */
#include "render/jx_pdfdocument.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <ctime>
#include <string>

#include "render/jx_rendercanvas.h"
#include "render/jx_rendersurface.h"

namespace {

// UTF-8 for the document information; a NUL would end the text early, so
// it is left out.
std::string MetadataText(const Jx_XString& text) {
  std::string out = text.ToUtf8();
  std::erase(out, '\0');
  return out;
}

std::string NowText() {
  const std::time_t now = std::time(nullptr);
  // Local time without a zone offset; the 19 characters and the terminator fit the 32 bytes.
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

}  // namespace

Jx_PDFDocument::~Jx_PDFDocument() {
  // Does nothing after an explicit Close. Otherwise the result is lost here, so a caller who needs
  // it must call Close.
  Close();
}

int Jx_PDFDocument::Write(void* self, const unsigned char* data, unsigned length) {
  auto* doc = static_cast<Jx_PDFDocument*>(self);
  // After one failed write nothing more is written, since later bytes would land at the wrong
  // offsets.
  if (doc->m_bWriteFailed || std::fwrite(data, 1, length, doc->m_pFile) != length) {
    doc->m_bWriteFailed = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

bool Jx_PDFDocument::Open(const Jx_XString& path, const Jx_PDFMetadata& metadata) {
  if (m_pFile) return false;
  m_pFile = std::fopen(path.ToUtf8().c_str(), "wbe");
  if (!m_pFile) return false;
  m_bWriteFailed = false;
  // The first page's size is set when it begins.
  cairo_write_func_t write = [](void* self, const unsigned char* data, unsigned length) {
    return static_cast<cairo_status_t>(Write(self, data, length));
  };
  // Cairo keeps `this` for its callbacks, so the object must stay at its address until Close.
  m_pSurface = cairo_pdf_surface_create_for_stream(write, this, 1, 1);
  if (cairo_surface_status(m_pSurface) != CAIRO_STATUS_SUCCESS) {
    Close();
    return false;
  }
  const struct {
    cairo_pdf_metadata_t key;
    const Jx_XString& value;
  } fields[] = {
      {CAIRO_PDF_METADATA_TITLE, metadata.title},       {CAIRO_PDF_METADATA_AUTHOR, metadata.author},
      {CAIRO_PDF_METADATA_SUBJECT, metadata.subject},   {CAIRO_PDF_METADATA_KEYWORDS, metadata.keywords},
      {CAIRO_PDF_METADATA_CREATOR, metadata.creator},
  };
  for (const auto& f : fields)
    if (!f.value.IsEmpty()) cairo_pdf_surface_set_metadata(m_pSurface, f.key, MetadataText(f.value).c_str());
  const std::string now = NowText();
  cairo_pdf_surface_set_metadata(m_pSurface, CAIRO_PDF_METADATA_CREATE_DATE, now.c_str());
  cairo_pdf_surface_set_metadata(m_pSurface, CAIRO_PDF_METADATA_MOD_DATE, now.c_str());
  return true;
}

Jx_RenderCanvas* Jx_PDFDocument::BeginPage(double width, double height) {
  if (!m_pSurface || m_pPage || m_bWriteFailed) return nullptr;
  if (cairo_surface_status(m_pSurface) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Cairo takes a new size only before anything is drawn on the page.
  cairo_pdf_surface_set_size(m_pSurface, width, height);
  // This reference is for the canvas, so that releasing the page leaves m_pSurface alive for the
  // next one.
  cairo_surface_reference(m_pSurface);
  m_pPage = std::make_unique<Jx_RenderCanvas>(Jx_RenderSurface::Adopt(m_pSurface));
  return m_pPage.get();
}

void Jx_PDFDocument::EndPage() {
  if (!m_pPage) return;
  // The canvas goes before the page is emitted, so it cannot draw on the following page.
  m_pPage.reset();
  cairo_surface_show_page(m_pSurface);
}

bool Jx_PDFDocument::Close() {
  if (!m_pFile) return false;
  m_pPage.reset();
  bool ok = false;
  if (m_pSurface) {
    // Writes the end of the document through Write, so the file must still be open and the failure
    // flag is read only afterwards.
    cairo_surface_finish(m_pSurface);
    ok = cairo_surface_status(m_pSurface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(m_pSurface);
    m_pSurface = nullptr;
  }
  ok = ok && !m_bWriteFailed;
  // The call stands left of `&& ok` so that it runs even after a failure; the same order below
  // makes sure the file is closed.
  ok = std::fflush(m_pFile) == 0 && ok;
  ok = std::fclose(m_pFile) == 0 && ok;
  m_pFile = nullptr;
  return ok;
}
