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

namespace {

Jx_PortPrintDevice* (*g_factory)() = nullptr;
// Testing: the default printer is the toolkit's print-to-file printer,
// writing a PDF document to this address.
std::string g_fileOutput;

struct DefaultSearch {
  GtkPrinter* printer = nullptr;
};

gboolean TakeDefault(GtkPrinter* printer, gpointer data) {
  auto* search = static_cast<DefaultSearch*>(data);
  const bool wanted = g_fileOutput.empty() ? gtk_printer_is_default(printer) : gtk_printer_is_virtual(printer);
  if (wanted) {
    search->printer = GTK_PRINTER(g_object_ref(printer));
    return TRUE;  // stop
  }
  return FALSE;
}

class GtkPrintDevice : public Jx_PortPrintDevice {
 public:
  explicit GtkPrintDevice(JxPortPrintPageMaker makePage) : makePage_(makePage) {}
  ~GtkPrintDevice() override {
    AbortDoc();
    if (printer_) g_object_unref(printer_);
    if (settings_) g_object_unref(settings_);
    if (setup_) g_object_unref(setup_);
  }

  bool Choose(bool useDefault) override {
    if (!JxPortDisplayAvailable()) return false;
    if (useDefault) {
      DefaultSearch search;
      gtk_enumerate_printers(TakeDefault, &search, nullptr, TRUE);
      if (!search.printer) return false;
      printer_ = search.printer;
      settings_ = gtk_print_settings_new();
      setup_ = gtk_page_setup_new();
      if (!g_fileOutput.empty()) {
        gtk_print_settings_set(settings_, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gtk_print_settings_set(settings_, GTK_PRINT_SETTINGS_OUTPUT_URI, g_fileOutput.c_str());
      }
      return true;
    }
    GtkWidget* dialog = gtk_print_unix_dialog_new("Print", nullptr);
    gtk_print_unix_dialog_set_manual_capabilities(GTK_PRINT_UNIX_DIALOG(dialog),
                                                  GtkPrintCapabilities(GTK_PRINT_CAPABILITY_COPIES));
    gint answer = gtk_dialog_run(GTK_DIALOG(dialog));
    if (answer == GTK_RESPONSE_OK) {
      GtkPrintUnixDialog* d = GTK_PRINT_UNIX_DIALOG(dialog);
      GtkPrinter* p = gtk_print_unix_dialog_get_selected_printer(d);
      if (p) printer_ = GTK_PRINTER(g_object_ref(p));
      settings_ = gtk_print_unix_dialog_get_settings(d);  // a new reference
      setup_ = GTK_PAGE_SETUP(g_object_ref(gtk_print_unix_dialog_get_page_setup(d)));
    }
    gtk_widget_destroy(dialog);
    return printer_ != nullptr;
  }

  void SetLandscape() override {
    if (setup_) gtk_page_setup_set_orientation(setup_, GTK_PAGE_ORIENTATION_LANDSCAPE);
    if (settings_) gtk_print_settings_set_orientation(settings_, GTK_PAGE_ORIENTATION_LANDSCAPE);
  }

  void GetPage(int* width, int* height, int* dpiX, int* dpiY) override {
    int dpi = Dpi();
    double w = setup_ ? gtk_page_setup_get_page_width(setup_, GTK_UNIT_POINTS) : 0;
    double h = setup_ ? gtk_page_setup_get_page_height(setup_, GTK_UNIT_POINTS) : 0;
    if (width) *width = static_cast<int>(w * dpi / 72.0);
    if (height) *height = static_cast<int>(h * dpi / 72.0);
    if (dpiX) *dpiX = dpi;
    if (dpiY) *dpiY = dpi;
  }

  bool StartDoc(const char* name) override {
    if (!printer_ || job_ || !makePage_) return false;
    job_ = gtk_print_job_new(name, printer_, settings_, setup_);
    GError* error = nullptr;
    auto* surface = gtk_print_job_get_surface(job_, &error);
    if (!surface) {
      if (error) g_error_free(error);
      g_object_unref(job_);
      job_ = nullptr;
      return false;
    }
    // The job's surface has the paper upright; a landscape page turns it.
    const double paperW = gtk_page_setup_get_paper_width(setup_, GTK_UNIT_POINTS);
    const double paperH = gtk_page_setup_get_paper_height(setup_, GTK_UNIT_POINTS);
    if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_PDF) cairo_pdf_surface_set_size(surface, paperW, paperH);
    if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_PS) cairo_ps_surface_set_size(surface, paperW, paperH);
    // Points of the paper -> device pixels of the printable area.
    page_ = makePage_(surface, gtk_page_setup_get_left_margin(setup_, GTK_UNIT_POINTS),
                      gtk_page_setup_get_top_margin(setup_, GTK_UNIT_POINTS), Dpi());
    return page_ != nullptr;
  }

  bool StartPage() override { return page_ != nullptr; }

  bool DrawImage(const uint32_t* pixels, int width, int height, int srcX, int srcY, int srcW, int srcH, int dstX,
                 int dstY, int dstW, int dstH) override {
    if (!page_ || !pixels || width <= 0 || height <= 0 || srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0 ||
        srcX < 0 || srcY < 0 || srcX + srcW > width || srcY + srcH > height)
      return false;
    return page_->DrawImage(pixels, width, height, srcX, srcY, srcW, srcH, dstX, dstY, dstW, dstH);
  }

  bool EndPage() override {
    if (!page_) return false;
    page_->ShowPage();
    return true;
  }

  bool EndDoc() override {
    if (!job_) return false;
    // The document's last drawing reaches the surface before it is sent.
    delete page_;
    page_ = nullptr;
    // The job sends its spool as it stands: the document's last objects
    // and trailer are written only when its surface is finished.
    if (cairo_surface_t* surface = gtk_print_job_get_surface(job_, nullptr)) cairo_surface_finish(surface);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    struct Done {
      GMainLoop* loop;
      bool ok;
    } done{loop, false};
    gtk_print_job_send(
        job_,
        [](GtkPrintJob*, gpointer data, const GError* error) {
          auto* d = static_cast<Done*>(data);
          d->ok = error == nullptr;
          g_main_loop_quit(d->loop);
        },
        &done, nullptr);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_object_unref(job_);
    job_ = nullptr;
    return done.ok;
  }

  void AbortDoc() override {
    delete page_;
    page_ = nullptr;
    if (job_) g_object_unref(job_);
    job_ = nullptr;
  }

 private:
  int Dpi() const {
    int dpi = settings_ ? gtk_print_settings_get_resolution(settings_) : 0;
    return dpi > 0 ? dpi : 300;
  }

  GtkPrinter* printer_ = nullptr;
  GtkPrintSettings* settings_ = nullptr;
  GtkPageSetup* setup_ = nullptr;
  GtkPrintJob* job_ = nullptr;
  JxPortPrintPageMaker makePage_ = nullptr;
  Jx_PortPrintPage* page_ = nullptr;
};

}  // namespace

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
  return dpi > 0 ? static_cast<int>(std::lround(dpi)) : 96;
}
