// The desktop print device over the toolkit's print system. The toolkit
// hands the print job over as a Cairo surface; port/ lies below render/ in
// the layering and cannot use its classes, so the surface is sized to the
// paper and finished here with Cairo's own calls, and painted only through
// the page that the caller's page maker (render/'s) makes on it.
#include "port/jx_port_print.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <cairo-pdf.h>
#include <cairo-ps.h>

#include <cmath>
#include <new>
#include <string>

#include "memalloc/jx_memalloc.h"

#include "port/jx_port_display.h"
#include "port/jx_port_gtkdialog.h"
#include "port/jx_port_window_backend.h"

namespace {

// When set, this makes the devices instead of GtkPrintDevice, and the caller's page maker is not
// used.
Jx_PortPrintDevice* (*g_factory)() = nullptr;
// Testing: the default printer is the toolkit's print-to-file printer,
// writing a PDF document to this address.
std::string g_fileOutput;

struct DefaultSearch {
  GtkPrinter* printer = nullptr;
};

// Called for one printer after another until it returns TRUE. With a file address set, the first
// virtual printer is taken and the system's default is ignored.
gboolean TakeDefault(GtkPrinter* printer, gpointer data) {
  auto* search = static_cast<DefaultSearch*>(data);
  const bool wanted = g_fileOutput.empty() ? gtk_printer_is_default(printer) : gtk_printer_is_virtual(printer);
  if (wanted) {
    // The search keeps its own reference, which Choose passes on to the device.
    search->printer = GTK_PRINTER(g_object_ref(printer));
    return TRUE;  // stop
  }
  return FALSE;
}

// One print device: Choose comes first, then SetLandscape if wanted, StartDoc, the drawing with
// EndPage after each page, and EndDoc or AbortDoc. It owns a reference to the printer, settings,
// page setup and job, and owns the page itself; the owner window is only borrowed. The printer
// choice outlives a document, so another StartDoc may follow.
class GtkPrintDevice : public Jx_PortPrintDevice {
 public:
  explicit GtkPrintDevice(JxPortPrintPageMaker makePage) : m_MakePage(makePage) {}
  ~GtkPrintDevice() override {
    AbortDoc();
    if (m_Printer) g_object_unref(m_Printer);
    if (m_Settings) g_object_unref(m_Settings);
    if (m_Setup) g_object_unref(m_Setup);
  }

  void SetOwner(Jx_PortWnd* owner) override { m_Owner = owner; }

  bool Choose(bool useDefault) override {
    if (!JxPortDisplayAvailable()) return false;
    if (useDefault) {
      DefaultSearch search;
      // The last argument makes the call wait until the enumeration is over, so the search on the
      // stack is filled in when it returns.
      gtk_enumerate_printers(TakeDefault, &search, nullptr, TRUE);
      if (!search.printer) return false;
      m_Printer = search.printer;
      m_Settings = gtk_print_settings_new();
      m_Setup = gtk_page_setup_new();
      if (!g_fileOutput.empty()) {
        gtk_print_settings_set(m_Settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gtk_print_settings_set(m_Settings, GTK_PRINT_SETTINGS_OUTPUT_URI, g_fileOutput.c_str());
      }
      return true;
    }
    GtkWidget* dialog = gtk_print_unix_dialog_new("Print", GTK_WINDOW(JxPortWndDialogParent(m_Owner)));
    gtk_print_unix_dialog_set_manual_capabilities(GTK_PRINT_UNIX_DIALOG(dialog),
                                                  GtkPrintCapabilities(GTK_PRINT_CAPABILITY_COPIES));
    gint answer = JxPortRunGtkDialog(GTK_DIALOG(dialog));
    if (answer == GTK_RESPONSE_OK) {
      GtkPrintUnixDialog* d = GTK_PRINT_UNIX_DIALOG(dialog);
      GtkPrinter* p = gtk_print_unix_dialog_get_selected_printer(d);
      // The dialog only lends its printer and page setup, so references are taken before it is
      // destroyed. An OK with no printer selected still makes Choose return false.
      if (p) m_Printer = GTK_PRINTER(g_object_ref(p));
      m_Settings = gtk_print_unix_dialog_get_settings(d);  // a new reference
      m_Setup = GTK_PAGE_SETUP(g_object_ref(gtk_print_unix_dialog_get_page_setup(d)));
    }
    gtk_widget_destroy(dialog);
    return m_Printer != nullptr;
  }

  // Works on what Choose made, so it has no effect before it. It has to come before GetPage and
  // StartDoc, which read the page setup.
  void SetLandscape() override {
    if (m_Setup) gtk_page_setup_set_orientation(m_Setup, GTK_PAGE_ORIENTATION_LANDSCAPE);
    if (m_Settings) gtk_print_settings_set_orientation(m_Settings, GTK_PAGE_ORIENTATION_LANDSCAPE);
  }

  void GetPage(int* width, int* height, int* dpiX, int* dpiY) override {
    int dpi = Dpi();
    double w = m_Setup ? gtk_page_setup_get_page_width(m_Setup, GTK_UNIT_POINTS) : 0;
    double h = m_Setup ? gtk_page_setup_get_page_height(m_Setup, GTK_UNIT_POINTS) : 0;
    // Points are 1/72 inch: a printable width of 576 points at 300 dpi gives 2400 pixels. Without
    // a page setup the size is 0.
    if (width) *width = static_cast<int>(w * dpi / 72.0);
    if (height) *height = static_cast<int>(h * dpi / 72.0);
    if (dpiX) *dpiX = dpi;
    if (dpiY) *dpiY = dpi;
  }

  bool StartDoc(const char* name) override {
    // A second document is refused while a job is open.
    if (!m_Printer || m_Job || !m_MakePage) return false;
    m_Job = gtk_print_job_new(name, m_Printer, m_Settings, m_Setup);
    GError* error = nullptr;
    // The surface belongs to the job and is not released here. On failure the job is dropped
    // again, so that StartDoc can be retried.
    auto* surface = gtk_print_job_get_surface(m_Job, &error);
    if (!surface) {
      if (error) g_error_free(error);
      g_object_unref(m_Job);
      m_Job = nullptr;
      return false;
    }
    // The job's surface has the paper upright; a landscape page turns it.
    const double paperW = gtk_page_setup_get_paper_width(m_Setup, GTK_UNIT_POINTS);
    const double paperH = gtk_page_setup_get_paper_height(m_Setup, GTK_UNIT_POINTS);
    // Each of these calls accepts only its own surface type, and the size must be set before
    // anything is drawn on the page.
    if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_PDF) cairo_pdf_surface_set_size(surface, paperW, paperH);
    if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_PS) cairo_ps_surface_set_size(surface, paperW, paperH);
    // Points of the paper -> device pixels of the printable area.
    m_Page = m_MakePage(surface, gtk_page_setup_get_left_margin(m_Setup, GTK_UNIT_POINTS),
                      gtk_page_setup_get_top_margin(m_Setup, GTK_UNIT_POINTS), Dpi());
    return m_Page != nullptr;
  }

  bool StartPage() override { return m_Page != nullptr; }

  bool DrawImage(const uint32_t* pixels, int width, int height, int srcX, int srcY, int srcW, int srcH, int dstX,
                 int dstY, int dstW, int dstH) override {
    // The source rectangle must lie wholly inside the picture; it is not cut to fit. With a width
    // of 100, srcX 60 and srcW 50 reach 110 and are refused.
    if (!m_Page || !pixels || width <= 0 || height <= 0 || srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0 ||
        srcX < 0 || srcY < 0 || srcX + srcW > width || srcY + srcH > height)
      return false;
    return m_Page->DrawImage(pixels, width, height, srcX, srcY, srcW, srcH, dstX, dstY, dstW, dstH);
  }

  bool EndPage() override {
    if (!m_Page) return false;
    m_Page->ShowPage();
    return true;
  }

  bool EndDoc() override {
    if (!m_Job) return false;
    // The document's last drawing reaches the surface before it is sent.
    delete m_Page;
    m_Page = nullptr;
    // The job sends its spool as it stands: the document's last objects
    // and trailer are written only when its surface is finished.
    if (cairo_surface_t* surface = gtk_print_job_get_surface(m_Job, nullptr)) cairo_surface_finish(surface);
    // Sending is asynchronous, so a nested loop on the default context waits for the callback, and
    // other events of that context are handled meanwhile. The callback's record can live on the
    // stack because this function does not go on until the loop is quit.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    struct Done {
      GMainLoop* loop;
      bool ok;
    } done{loop, false};
    gtk_print_job_send(
        m_Job,
        [](GtkPrintJob*, gpointer data, const GError* error) {
          auto* d = static_cast<Done*>(data);
          d->ok = error == nullptr;
          g_main_loop_quit(d->loop);
        },
        &done, nullptr);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_object_unref(m_Job);
    m_Job = nullptr;
    return done.ok;
  }

  // Drops the document without sending it. The page goes before the job whose surface it draws on.
  // With nothing open it does nothing, so the destructor can call it at any time.
  void AbortDoc() override {
    delete m_Page;
    m_Page = nullptr;
    if (m_Job) g_object_unref(m_Job);
    m_Job = nullptr;
  }

 private:
  // GetPage and StartDoc both use this value, so the pixels a caller lays out by are the ones the
  // page is scaled for.
  int Dpi() const {
    int dpi = m_Settings ? gtk_print_settings_get_resolution(m_Settings) : 0;
    return dpi > 0 ? dpi : 300;
  }

  GtkPrinter* m_Printer = nullptr;
  GtkPrintSettings* m_Settings = nullptr;
  GtkPageSetup* m_Setup = nullptr;
  GtkPrintJob* m_Job = nullptr;
  JxPortPrintPageMaker m_MakePage = nullptr;
  Jx_PortWnd* m_Owner = nullptr;
  Jx_PortPrintPage* m_Page = nullptr;
};

}  // namespace

// Derived devices inherit this pair, so a device comes from and returns to the same allocator.
void* Jx_PortPrintDevice::operator new(size_t size) {
  void* p = _JxMemAlloc(size);
  if (!p) throw std::bad_alloc();
  return p;
}

void Jx_PortPrintDevice::operator delete(void* p) { _JxMemFree(p); }

Jx_PortPrintDevice* JxPortCreatePrintDevice(JxPortPrintPageMaker makePage) {
  if (g_factory) return g_factory();
  return new GtkPrintDevice(makePage);
}

void JxPortSetPrintDeviceFactoryForTesting(Jx_PortPrintDevice* (*factory)()) { g_factory = factory; }

// A null or empty path brings the real default printer back. So does a relative one, since GLib
// makes addresses from absolute paths only.
void JxPortSetPrintToFileForTesting(const char* path) {
  g_fileOutput.clear();
  if (!path || !*path) return;
  if (gchar* uri = g_filename_to_uri(path, nullptr, nullptr)) {
    g_fileOutput = uri;
    g_free(uri);
  }
}

int JxPortGetScreenDpi() {
  if (!JxPortDisplayAvailable()) return 0;
  GdkScreen* screen = gdk_screen_get_default();
  double dpi = screen ? gdk_screen_get_resolution(screen) : -1;
  // The toolkit answers -1 when no resolution is set; 96 stands in for it. The 0 above means that
  // there is no display.
  return dpi > 0 ? static_cast<int>(std::lround(dpi)) : 96;
}
