// The text, editable-text and value answers of the bridge's objects, and
// an edit's changes told as the desktop's entries tell them.
#include <atk/atk.h>
#include <pango/pango.h>

#include <algorithm>
#include <string>
#include <vector>

#include "basic/jx_utf16.h"
#include "basic/jx_xstring.h"
#include "port/jx_port_atk_internal.h"

namespace jx_portatk {

// A text shown masked: one bullet per character.
std::string Masked(const std::string& text) {
  std::string out;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) out += "\xE2\x80\xA2";
  return out;
}

// ---- text, editable text, value ---------------------------------------------------------

// An edit's shown text in UTF-16 units (a password's mask characters), or
// empty when the object is no edit.
Jx_XString EditUnits(JxAtkNode* n, bool* isEdit = nullptr) {
  IJxAccessibleText* edit = Edit(n);
  if (isEdit) *isEdit = edit != nullptr;
  if (!edit) return Jx_XString();
  BSTR b = nullptr;
  Jx_XString out;
  if (edit->GetText(&b) == S_OK && b) out = Jx_XString(b, static_cast<int>(SysStringLen(b)));
  SysFreeString(b);
  edit->Release();
  return out;
}

// The text of an edit is what it shows, of a static text its name, of
// another entry role its value; a protected object's text leaves masked.
std::string ShownText(JxAtkNode* n) {
  bool isEdit = false;
  const Jx_XString units = EditUnits(n, &isEdit);
  std::string text;
  if (isEdit) {
    text = units.ToUtf8();
    text.resize(std::char_traits<char>::length(text.c_str()));
  } else {
    int32_t role = 0;
    Number(n->acc, &IAccessible::get_accRole, &role);
    text = Text(n->acc, role == 42 ? &IAccessible::get_accValue : &IAccessible::get_accName);
  }
  return IsProtected(n) ? Masked(text) : text;
}

// Offsets of the shown text are characters; the edit side counts UTF-16
// units of the value (a lone surrogate is one character, as it is shown).
gint CharOfUnit(const Jx_XString& value, int32_t unit) {
  gint chars = 0;
  const std::u16string_view units = value.View();
  const int32_t length = static_cast<int32_t>(units.size());
  for (int32_t i = 0; i < length && i < unit; ++i, ++chars)
    if (i + 1 < unit && JxIsSurrogatePairAt(units, static_cast<size_t>(i))) ++i;
  return chars;
}

int32_t UnitOfChar(const Jx_XString& value, gint ch) {
  int32_t i = 0;
  const std::u16string_view units = value.View();
  const int32_t length = static_cast<int32_t>(units.size());
  for (gint chars = 0; i < length && chars < ch; ++i, ++chars)
    if (JxIsSurrogatePairAt(units, static_cast<size_t>(i))) ++i;
  return i;
}

// The units the edit side's offsets count.
Jx_XString ValueUnits(JxAtkNode* n) { return EditUnits(n); }

gchar* Slice(const std::string& text, glong from, glong to) {
  const gchar* a = g_utf8_offset_to_pointer(text.c_str(), from);
  const gchar* b = g_utf8_offset_to_pointer(text.c_str(), to);
  return g_strndup(a, static_cast<gsize>(b - a));
}

gchar* GetText(AtkText* t, gint start, gint end) {
  const std::string text = ShownText(Node(t));
  const glong length = g_utf8_strlen(text.c_str(), -1);
  if (start < 0) start = 0;
  if (end < 0 || end > length) end = static_cast<gint>(length);
  if (start > end) start = end;
  return Slice(text, start, end);
}

gint CharacterCount(AtkText* t) { return static_cast<gint>(g_utf8_strlen(ShownText(Node(t)).c_str(), -1)); }

gunichar CharacterAtOffset(AtkText* t, gint offset) {
  const std::string text = ShownText(Node(t));
  if (offset < 0 || offset >= g_utf8_strlen(text.c_str(), -1)) return 0;
  return g_utf8_get_char(g_utf8_offset_to_pointer(text.c_str(), offset));
}

// The piece of the shown text around an offset: a character, the word or
// sentence the offset is in (or that follows it), or the line (texts here
// break lines only at line feeds). Null for an offset outside the text.
gchar* StringAtOffset(AtkText* t, gint offset, AtkTextGranularity granularity, gint* startOut, gint* endOut) {
  const std::string text = ShownText(Node(t));
  const glong length = g_utf8_strlen(text.c_str(), -1);
  if (startOut) *startOut = -1;
  if (endOut) *endOut = -1;
  if (offset < 0 || offset > length) return nullptr;
  glong start = offset, end = offset;
  switch (granularity) {
    case ATK_TEXT_GRANULARITY_CHAR: end = std::min<glong>(offset + 1, length); break;
    case ATK_TEXT_GRANULARITY_WORD:
    case ATK_TEXT_GRANULARITY_SENTENCE: {
      std::vector<PangoLogAttr> attrs(static_cast<size_t>(length) + 1);
      pango_get_log_attrs(text.c_str(), static_cast<int>(text.size()), -1, pango_language_get_default(), attrs.data(),
                          static_cast<int>(attrs.size()));
      const bool word = granularity == ATK_TEXT_GRANULARITY_WORD;
      const auto isStart = [&](glong i) { return word ? attrs[i].is_word_start : attrs[i].is_sentence_start; };
      const auto isEnd = [&](glong i) { return word ? attrs[i].is_word_end : attrs[i].is_sentence_end; };
      start = offset;
      while (start > 0 && !isStart(start)) --start;
      end = start + 1;
      while (end < length && !isEnd(end)) ++end;
      end = std::min(end, length);
      break;
    }
    case ATK_TEXT_GRANULARITY_LINE:
    case ATK_TEXT_GRANULARITY_PARAGRAPH: {
      const gchar* base = text.c_str();
      while (start > 0 && g_utf8_get_char(g_utf8_offset_to_pointer(base, start - 1)) != '\n') --start;
      while (end < length && g_utf8_get_char(g_utf8_offset_to_pointer(base, end)) != '\n') ++end;
      break;
    }
  }
  if (startOut) *startOut = static_cast<gint>(start);
  if (endOut) *endOut = static_cast<gint>(end);
  return Slice(text, start, end);
}

gchar* TextAtOffset(AtkText* t, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
  AtkTextGranularity granularity = ATK_TEXT_GRANULARITY_CHAR;
  switch (boundary) {
    case ATK_TEXT_BOUNDARY_CHAR: break;
    case ATK_TEXT_BOUNDARY_WORD_START:
    case ATK_TEXT_BOUNDARY_WORD_END: granularity = ATK_TEXT_GRANULARITY_WORD; break;
    case ATK_TEXT_BOUNDARY_SENTENCE_START:
    case ATK_TEXT_BOUNDARY_SENTENCE_END: granularity = ATK_TEXT_GRANULARITY_SENTENCE; break;
    default: granularity = ATK_TEXT_GRANULARITY_LINE; break;
  }
  return StringAtOffset(t, offset, granularity, start, end);
}

// The caret and selection of an edit, in characters (0 and none for
// other objects).
gint CaretOffset(AtkText* t) {
  JxAtkNode* n = Node(t);
  IJxAccessibleText* edit = Edit(n);
  if (!edit) return 0;
  int32_t caret = 0;
  const HRESULT hr = edit->GetCaret(&caret);
  edit->Release();
  return hr == S_OK ? CharOfUnit(ValueUnits(n), caret) : 0;
}

bool Selection(JxAtkNode* n, gint* start, gint* end) {
  IJxAccessibleText* edit = Edit(n);
  if (!edit) return false;
  int32_t from = 0, to = 0;
  const HRESULT hr = edit->GetSelection(&from, &to);
  edit->Release();
  if (hr != S_OK || from == to) return false;
  const Jx_XString value = ValueUnits(n);
  *start = CharOfUnit(value, from);
  *end = CharOfUnit(value, to);
  return true;
}

// ---- an edit's changes, told as the desktop's entries tell them -------------------------

void RememberText(JxAtkNode* n) {
  IJxAccessibleText* edit = Edit(n);
  if (!edit) return;
  edit->Release();
  *n->text = ShownText(n);
  n->caret = CaretOffset(ATK_TEXT(n));
  if (!Selection(n, &n->selStart, &n->selEnd)) n->selStart = n->selEnd = n->caret;
}

std::vector<gunichar> Chars(const std::string& text) {
  std::vector<gunichar> out;
  for (const gchar* p = text.c_str(); *p; p = g_utf8_next_char(p)) out.push_back(g_utf8_get_char(p));
  return out;
}

std::string CharsText(const std::vector<gunichar>& chars, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    gchar buffer[6];
    out.append(buffer, static_cast<size_t>(g_unichar_to_utf8(chars[i], buffer)));
  }
  return out;
}

// What changed in an edit since it was last told: the removed text, then
// the inserted text (each with its offset and length in characters), then
// the caret and the selection. A password's texts are its mask characters.
void TellTextChanges(JxAtkNode* n) {
  IJxAccessibleText* edit = Edit(n);
  if (!edit) return;
  edit->Release();
  AtkObject* obj = ATK_OBJECT(n);
  const std::string now = ShownText(n);
  if (now != *n->text) {
    const std::vector<gunichar> before = Chars(*n->text), after = Chars(now);
    size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
    size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
      ++tail;
    const size_t removed = before.size() - head - tail, inserted = after.size() - head - tail;
    *n->text = now;
    if (removed)
      g_signal_emit_by_name(obj, "text-remove", static_cast<gint>(head), static_cast<gint>(removed),
                            CharsText(before, head, head + removed).c_str());
    if (inserted)
      g_signal_emit_by_name(obj, "text-insert", static_cast<gint>(head), static_cast<gint>(inserted),
                            CharsText(after, head, head + inserted).c_str());
  }
  const gint caret = CaretOffset(ATK_TEXT(n));
  gint from = caret, to = caret;
  if (!Selection(n, &from, &to)) from = to = caret;
  if (caret != n->caret) {
    n->caret = caret;
    g_signal_emit_by_name(obj, "text-caret-moved", caret);
  }
  if (from != n->selStart || to != n->selEnd) {
    const bool had = n->selStart != n->selEnd;
    n->selStart = from;
    n->selEnd = to;
    if (had || from != to) g_signal_emit_by_name(obj, "text-selection-changed");
  }
}

bool Select(JxAtkNode* n, gint start, gint end) {
  IJxAccessibleText* edit = Edit(n);
  if (!edit) return false;
  const Jx_XString value = ValueUnits(n);
  const HRESULT hr = edit->SetSelection(UnitOfChar(value, std::max(start, 0)), UnitOfChar(value, std::max(end, 0)));
  edit->Release();
  return hr == S_OK;
}

gint SelectionCount(AtkText* t) {
  gint a, b;
  return Selection(Node(t), &a, &b) ? 1 : 0;
}

gchar* GetSelection(AtkText* t, gint i, gint* start, gint* end) {
  gint a = 0, b = 0;
  if (i != 0 || !Selection(Node(t), &a, &b)) {
    if (start) *start = 0;
    if (end) *end = 0;
    return nullptr;
  }
  if (start) *start = a;
  if (end) *end = b;
  return GetText(t, a, b);
}

gboolean AddSelection(AtkText* t, gint start, gint end) { return Select(Node(t), start, end); }
gboolean SetSelection(AtkText* t, gint i, gint start, gint end) { return i == 0 && Select(Node(t), start, end); }
gboolean RemoveSelection(AtkText* t, gint i) {
  const gint caret = CaretOffset(t);
  return i == 0 && Select(Node(t), caret, caret);
}
gboolean SetCaretOffset(AtkText* t, gint offset) { return Select(Node(t), offset, offset); }

void TextInit(AtkTextIface* iface) {
  iface->get_text = GetText;
  iface->get_character_count = CharacterCount;
  iface->get_character_at_offset = CharacterAtOffset;
  iface->get_string_at_offset = StringAtOffset;
  iface->get_text_at_offset = TextAtOffset;
  iface->get_caret_offset = CaretOffset;
  iface->set_caret_offset = SetCaretOffset;
  iface->get_n_selections = SelectionCount;
  iface->get_selection = GetSelection;
  iface->add_selection = AddSelection;
  iface->set_selection = SetSelection;
  iface->remove_selection = RemoveSelection;
}

void SetTextContents(AtkEditableText* e, const gchar* text) {
  const Jx_XString value = Jx_XString::FromUtf8(text ? text : "");
  BSTR b = SysAllocStringLen(value.GetData(), static_cast<uint32_t>(value.GetLength()));
  Node(e)->acc->put_accValue(Self(), b);
  SysFreeString(b);
}

void EditableInit(AtkEditableTextIface* iface) { iface->set_text_contents = SetTextContents; }

// The value is a text; a number when the whole text reads as one. The
// objects give no bounds: there is no range.
void GetValueAndText(AtkValue* v, gdouble* value, gchar** text) {
  JxAtkNode* n = Node(v);
  const std::string shown = IsProtected(n) ? std::string() : Text(n->acc, &IAccessible::get_accValue);
  if (value) {
    gchar* rest = nullptr;
    const gdouble number = g_ascii_strtod(shown.c_str(), &rest);
    *value = !shown.empty() && rest && *rest == 0 ? number : 0;
  }
  if (text) *text = g_strdup(shown.c_str());
}

AtkRange* GetRange(AtkValue*) { return nullptr; }
gdouble GetIncrement(AtkValue*) { return 0; }

void SetValue(AtkValue* v, gdouble value) {
  gchar buffer[G_ASCII_DTOSTR_BUF_SIZE];
  const Jx_XString text = Jx_XString::FromUtf8(g_ascii_dtostr(buffer, sizeof buffer, value));
  BSTR b = SysAllocStringLen(text.GetData(), static_cast<uint32_t>(text.GetLength()));
  Node(v)->acc->put_accValue(Self(), b);
  SysFreeString(b);
}

void ValueInit(AtkValueIface* iface) {
  iface->get_value_and_text = GetValueAndText;
  iface->get_range = GetRange;
  iface->get_increment = GetIncrement;
  iface->set_value = SetValue;
}

}  // namespace jx_portatk
