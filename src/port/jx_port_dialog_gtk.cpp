// The GTK dialog back end: the dialog is the window layer's toolkit window
// with a frame; its controls are drawn with Cairo and Pango into the
// window's presented picture each time their state changes.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <cstring>
#include <memory>

#include "port/jx_port_dialog_backend.h"
#include "port/jx_port_window_backend.h"

namespace {

// Converts UTF-16 to the UTF-8 that Pango and GTK take. The length is passed in UTF-16 units, not
// characters.
std::string DialogGtkUtf8(const std::u16string& text) {
  gchar* s = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(text.c_str()), static_cast<glong>(text.size()),
                             nullptr, nullptr, nullptr);
  // The conversion gives null for malformed input such as a lone surrogate; the result is then an
  // empty string, and g_free accepts the null.
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

// Buttons show their mnemonic letter without the '&'.
std::string WithoutMnemonic(const std::u16string& text) {
  std::u16string t;
  for (size_t i = 0; i < text.size(); ++i) {
    // Skips the '&' and copies the character after it untested, so "&Open" gives "Open" and "A &&
    // B" gives "A & B". A '&' at the very end has nothing to mark and stays.
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    t += text[i];
  }
  return DialogGtkUtf8(t);
}

// Finds the toolkit window by the "jx-hwnd" value stored on it, searching afresh on each call so
// that no pointer to a closed window is kept. Null when no toplevel carries the handle, which
// callers have to check.
GtkWindow* WindowOf(JX_HWND hwnd) {
  GtkWindow* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    if (g_object_get_data(G_OBJECT(l->data), "jx-hwnd") == hwnd) found = GTK_WINDOW(l->data);
  // Frees the list only; the windows in it are not owned here.
  g_list_free(tops);
  return found;
}

// Turns file bytes into a picture, or null when they are empty or cannot be decoded. The caller
// owns the reference it gets and must release it.
GdkPixbuf* Decode(const std::string& given) {
  if (given.empty()) return nullptr;
  // The toolkit's icon loader refuses PNG-compressed entries, the common
  // form of icon files today: the largest entry is read on its own.
  Jx_PortIconImage icon;
  const std::string& bytes =
      JxPortLargestIconImage(given.data(), given.size(), &icon) ? icon.bytes : given;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the picture, so without a reference of its own the picture would go away
    // with the loader below.
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

// Takes 0xRRGGBB and ignores the top byte: 0x0078D7 becomes red 0, green 120/255, blue 215/255.
void SetRgb(cairo_t* cr, uint32_t c) {
  cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

// A control's own face and pixel height win over the dialog's face and point size. The caller
// frees the description.
PangoFontDescription* FontOf(const Jx_PortDialog& d, const Jx_PortDlgItemState& s) {
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, DialogGtkUtf8(s.fontFace.empty() ? d.fontFace : s.fontFace).c_str());
  if (s.fontHeight > 0)
    pango_font_description_set_absolute_size(font, s.fontHeight * PANGO_SCALE);
  else
    pango_font_description_set_size(font, d.fontPoints * PANGO_SCALE);
  if (s.fontBold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
  return font;
}

void DrawText(cairo_t* cr, const Jx_PortDialog& d, const Jx_PortDlgItemState& s, const std::string& text,
              const Jx_PortWndRect& r, bool centre, bool wrap) {
  // The text is measured unwrapped first, because that height decides between one line and
  // wrapping; a wrapped text is then measured again.
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = FontOf(d, s);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), -1);
  const int w = r.right - r.left, h = r.bottom - r.top;
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  // A text control one line high keeps its text on that line and may run
  // past its right edge (fonts here can be wider than the template's);
  // taller ones wrap inside their rectangle.
  const bool oneLine = !wrap || th * 2 > h;
  if (!oneLine) {
    pango_layout_set_width(layout, w * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_get_pixel_size(layout, &tw, &th);
  }
  cairo_save(cr);
  // Only a one-line text control is clipped at the dialog's right edge: with left 20 in a dialog
  // 400 wide the clip is 380 wide, whatever the control's width. The height limit stays in each
  // case.
  cairo_rectangle(cr, r.left, r.top, wrap && oneLine ? d.width - r.left : w, h);
  cairo_clip(cr);
  SetRgb(cr, s.enabled ? s.textColour : 0x6D6D6D);
  // Centring uses the measured size: text 35 wide in a button 75 wide starts 20 pixels in.
  cairo_move_to(cr, centre ? r.left + (w - tw) / 2 : r.left, centre ? r.top + (h - th) / 2 : r.top);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

// Draws one control from its state alone. Kinds share the one Cairo context, so a clip or scale
// set for one must be undone before the next is drawn.
void DrawControl(cairo_t* cr, const Jx_PortDialog& d, const Jx_PortDlgControl& c) {
  const Jx_PortDlgItemState& s = c.state;
  const Jx_PortWndRect& r = s.rect;
  const double x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
  switch (s.kind) {
    case JX_DLGITEM_WHITERECT:
      SetRgb(cr, 0xFFFFFF);
      cairo_rectangle(cr, x, y, w, h);
      cairo_fill(cr);
      break;
    case JX_DLGITEM_TEXT:
      if (s.hasBackground) {
        SetRgb(cr, s.background);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
      }
      DrawText(cr, d, s, DialogGtkUtf8(s.text), r, false, true);
      break;
    case JX_DLGITEM_PICTURE:
      // The picture is decoded anew for each drawing and released afterwards; bytes that do not
      // decode leave the area as it was.
      if (GdkPixbuf* picture = Decode(c.picture)) {
        const int pw = gdk_pixbuf_get_width(picture), ph = gdk_pixbuf_get_height(picture);
        cairo_save(cr);
        cairo_rectangle(cr, x, y, w, h);
        cairo_clip(cr);
        cairo_translate(cr, x, y);
        // Stretches the picture to fill the rectangle without keeping its proportions: 32 by 32 in
        // a 16 by 24 control scales by 0.5 and 0.75. The test avoids a division by zero.
        if (pw > 0 && ph > 0) cairo_scale(cr, w / pw, h / ph);
        gdk_cairo_set_source_pixbuf(cr, picture, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        g_object_unref(picture);
      }
      break;
    case JX_DLGITEM_BUTTON:
    case JX_DLGITEM_DEFBUTTON:
      SetRgb(cr, s.enabled ? 0xE1E1E1 : 0xF4F4F4);
      cairo_rectangle(cr, x, y, w, h);
      cairo_fill(cr);
      SetRgb(cr, s.kind == JX_DLGITEM_DEFBUTTON && s.enabled ? 0x0078D7 : 0xADADAD);
      cairo_set_line_width(cr, 1);
      // The half pixel puts the centre of the one-pixel line on pixel centres, so the frame is
      // sharp and stays inside the rectangle.
      cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
      cairo_stroke(cr);
      DrawText(cr, d, s, WithoutMnemonic(s.text), r, true, false);
      break;
    case JX_DLGITEM_CHECKBOX: {
      // The box is at most 13 pixels and centred vertically: a height of 21 puts it 4 pixels down,
      // a height of 10 shrinks it to 10.
      const double box = h < 13 ? h : 13, by = y + (h - box) / 2;
      SetRgb(cr, 0xFFFFFF);
      cairo_rectangle(cr, x, by, box, box);
      cairo_fill(cr);
      SetRgb(cr, 0x333333);
      cairo_set_line_width(cr, 1);
      cairo_rectangle(cr, x + 0.5, by + 0.5, box - 1, box - 1);
      cairo_stroke(cr);
      if (s.check == JX_BST_CHECKED) {
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, x + box * 0.2, by + box * 0.5);
        cairo_line_to(cr, x + box * 0.42, by + box * 0.75);
        cairo_line_to(cr, x + box * 0.82, by + box * 0.25);
        cairo_stroke(cr);
      }
      Jx_PortWndRect t = r;
      t.left += static_cast<int>(box) + 3;
      DrawText(cr, d, s, DialogGtkUtf8(s.text), t, false, false);
      break;
    }
    case JX_DLGITEM_PROGRESS: {
      SetRgb(cr, 0xE6E6E6);
      cairo_rectangle(cr, x, y, w, h);
      cairo_fill(cr);
      const int span = s.rangeHigh - s.rangeLow;
      // An empty or reversed range draws no bar. With range 0 to 200 and position 50 the part is
      // 0.25, which fills 25 of the 100 inner pixels of a control 102 wide.
      const double part = span > 0 ? static_cast<double>(s.position - s.rangeLow) / span : 0;
      SetRgb(cr, s.barState == JX_PBST_PAUSED ? 0xDAB707 : s.barState == JX_PBST_ERROR ? 0xD01919 : 0x06B025);
      cairo_rectangle(cr, x + 1, y + 1, (w - 2) * part, h - 2);
      cairo_fill(cr);
      SetRgb(cr, 0xBCBCBC);
      cairo_set_line_width(cr, 1);
      cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
      cairo_stroke(cr);
      break;
    }
    default:
      break;
  }
}

// Choosing an item only posts a system command to the dialog's window; the command is acted on
// when that message is handled, not inside the menu's signal.
void OnMenuItem(GtkMenuItem* item, gpointer data) {
  const auto command = static_cast<uint32_t>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "jx-command")));
  JxPortPostMessage(static_cast<JX_HWND>(data), JX_WM_SYSCOMMAND, command, 0);
}

class GtkDlgBackend final : public Jx_PortDlgBackend {
 public:
  void BaseUnits(const std::u16string& face, int points, int* cx, int* cy) override {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    // A fixed resolution keeps the units independent of the desktop's setting: 10 points is always
    // about 13.3 pixels here.
    pango_cairo_context_set_resolution(context, 96);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, DialogGtkUtf8(face).c_str());
    pango_font_description_set_size(font, points * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    // The 52 letters give the average width: the total over 26 is twice the average, and adding 1
    // before halving rounds it. A width of 390 gives 15, then 16 / 2 = 8.
    pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    g_object_unref(context);
    *cx = w > 0 ? (w / 26 + 1) / 2 : 7;
    *cy = h > 0 ? h : 16;
  }

  void Attach(Jx_PortDialog& d) override {
    GtkWindow* w = WindowOf(d.hwnd);
    if (!w) return;
    gtk_window_set_decorated(w, TRUE);
    gtk_window_set_type_hint(w, (d.flags & JX_DLG_MINIMIZEBOX) ? GDK_WINDOW_TYPE_HINT_NORMAL
                                                               : GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_keep_above(w, (d.flags & JX_DLG_TOPMOST) != 0);
    GdkGeometry size;
    // Equal minimum and maximum sizes stop the user from resizing the window, whose controls have
    // fixed rectangles. Only the fields named by the hint flags are read, so the rest may stay
    // unset.
    size.min_width = size.max_width = d.width;
    size.min_height = size.max_height = d.height;
    gtk_window_set_geometry_hints(w, nullptr, &size, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    SetIcon(d);
  }

  void Render(Jx_PortDialog& d) override {
    // The shared pointer keeps the presented picture alive while the dialog is drawn.
    std::shared_ptr<Jx_PortPresented> shown = JxPortWndPresented(d.hwnd);
    if (!shown || d.width <= 0 || d.height <= 0) return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, d.width, d.height);
    cairo_t* cr = cairo_create(surface);
    SetRgb(cr, 0xF0F0F0);
    cairo_paint(cr);
    // Controls are painted in list order, so a later one covers an earlier one where they overlap;
    // the lines come after them, on top.
    for (const Jx_PortDlgControl& c : d.controls)
      if (c.state.visible) DrawControl(cr, d, c);
    for (const Jx_PortDlgLine& line : d.state.lines) {
      SetRgb(cr, line.colour);
      cairo_rectangle(cr, line.rect.left, line.rect.top, line.rect.right - line.rect.left,
                      line.rect.bottom - line.rect.top);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    // Cairo may hold back drawing; the flush completes it before the pixels are read directly.
    cairo_surface_flush(surface);
    {
      // Drawing happens before the lock is taken, so it is held just for the copy. Size, serial
      // and pixels change together under it, and a reader holding the lock never sees a new size
      // with old pixels.
      Jx_MutexLock g(shown->m_Lock);
      shown->lent = nullptr;
      ++shown->serial;
      shown->width = d.width;
      shown->height = d.height;
      shown->pixels.resize(static_cast<size_t>(d.width) * d.height);
      const unsigned char* data = cairo_image_surface_get_data(surface);
      // Cairo chooses the row length in bytes, which may exceed four times the width, so rows are
      // copied one by one into the tightly packed picture.
      const int stride = cairo_image_surface_get_stride(surface);
      for (int y = 0; y < d.height; ++y)
        std::memcpy(shown->pixels.data() + static_cast<size_t>(y) * d.width, data + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(d.width) * 4);
    }
    cairo_surface_destroy(surface);
    JxPortWndPresentedChanged(d.hwnd, Jx_PortWndRect{0, 0, d.width, d.height});
  }

  void Minimize(Jx_PortDialog& d, bool minimize) override {
    if (GtkWindow* w = WindowOf(d.hwnd)) {
      if (minimize)
        gtk_window_iconify(w);
      else
        gtk_window_deiconify(w);
    }
  }

  void BeginMove(Jx_PortDialog& d, int x, int y) override {
    GtkWindow* w = WindowOf(d.hwnd);
    // The toolkit wants root window coordinates, so the client point is converted in place first;
    // no move starts if that fails.
    if (!w || !JxPortClientToScreen(d.hwnd, &x, &y)) return;
    // The 1 is the left mouse button, whose release ends the drag.
    gtk_window_begin_move_drag(w, 1, x, y, GDK_CURRENT_TIME);
  }

  void SetIcon(Jx_PortDialog& d) override {
    GtkWindow* w = WindowOf(d.hwnd);
    GdkPixbuf* icon = Decode(d.icon);
    // The window takes its own reference, so ours is dropped below. An icon that cannot be decoded
    // leaves the present one in place.
    if (w && icon) gtk_window_set_icon(w, icon);
    if (icon) g_object_unref(icon);
  }

  void PopupMenu(Jx_PortDialog& d) override {
    GtkWindow* w = WindowOf(d.hwnd);
    if (!w) return;
    GtkWidget* menu = gtk_menu_new();
    for (const auto& [command, text] : d.state.menu) {
      GtkWidget* item = gtk_menu_item_new_with_mnemonic(DialogGtkUtf8(text).c_str());
      // The number itself is stored in the pointer, so there is nothing to free; OnMenuItem reads
      // it back under the same key.
      g_object_set_data(G_OBJECT(item), "jx-command", GUINT_TO_POINTER(command));
      g_signal_connect(item, "activate", G_CALLBACK(OnMenuItem), d.hwnd);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(w), nullptr);
    // The attachment holds the menu's reference, so detaching when the menu closes lets it go;
    // otherwise each popup would leave a menu behind.
    g_signal_connect(menu, "deactivate", G_CALLBACK(gtk_menu_detach), nullptr);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
  }
};

}  // namespace

Jx_PortDlgBackend* JxPortMakeGtkDlgBackend() {
  if (!gdk_display_get_default()) return nullptr;
  // One stateless object serves all dialogs and lives until the program ends; callers must not
  // delete it.
  static GtkDlgBackend backend;
  return &backend;
}
