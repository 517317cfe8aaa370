// What the files of the accessibility bridge share. Internal to this
// folder: jx_port_atk.cpp keeps the node type (one toolkit accessible per
// accessible object) with its tree, component and action answers,
// jx_port_atk_text.cpp the text, editable-text and value answers and an
// edit's changes, jx_port_atk_frame.cpp the window's frame, the events of
// the objects and the tree changes.
//
// Threads: the toolkit's thread (the UI thread) only, so nothing here
// takes a lock.
#ifndef JX_PORT_ATK_INTERNAL_H
#define JX_PORT_ATK_INTERNAL_H

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "port/jx_port_oleacc.h"
#include "port/jx_port_window.h"

namespace jx_portatk {

constexpr uint32_t kWmGetObject = 0x003D;
// The widget's data key that names its window.
inline constexpr char kHwndKey[] = "jx-hwnd";

struct JxAtkNode {
  AtkObject parent;
  IAccessible* acc;
  JX_HWND hwnd;
  uint32_t lastState;  // the state bits last reported
  // The children as last reported (each held), or null before a client
  // asked for them: tree changes are told against it.
  std::vector<IAccessible*>* children;
  std::string* name;  // the texts handed out last (owned)
  std::string* description;
  std::string* scratch;
  // An edit's text, caret and selection as last told (characters): its
  // changes are told against them.
  std::string* text;
  gint caret, selStart, selEnd;
  // A client asked for the parent while the object had none (it was not
  // yet placed in the tree): the parent it gets is told.
  bool metUnplaced;
};

// ---- helpers over the object interface (jx_port_atk.cpp) ----

// The VARIANT that names the object itself.
VARIANT Self();
std::string Utf8(BSTR b);
// A text answer as valid UTF-8 (lone surrogates replaced; a NUL ends it).
std::string Text(IAccessible* acc, HRESULT (IAccessible::*get)(VARIANT, BSTR*));
bool Number(IAccessible* acc, HRESULT (IAccessible::*get)(VARIANT, VARIANT*), int32_t* out);
// The interface of a dispatch answer (the answer's reference is dropped).
IAccessible* FromDispatch(IDispatch* d);

// ---- the node (jx_port_atk.cpp) ----

GType jx_atk_node_get_type();
inline JxAtkNode* Node(gpointer p) { return reinterpret_cast<JxAtkNode*>(p); }
// The bridge object of each accessible object that has one, held (one
// reference) until the object is found gone in a tree change.
std::unordered_map<IAccessible*, JxAtkNode*>& Cache();
// The bridge object of an accessible object (made on demand, one per
// object while it lives), with a reference the caller owns.
AtkObject* Wrap(IAccessible* acc, JX_HWND hwnd, AtkObject* parent);
// The edit side of an object (a reference the caller releases), or null.
IJxAccessibleText* Edit(JxAtkNode* n);
uint32_t StateBits(IAccessible* acc, bool* ok);
bool IsProtected(JxAtkNode* n);
// The current children (each with a reference the caller owns).
std::vector<IAccessible*> CurrentChildren(JxAtkNode* n);
void ReleaseAll(const std::vector<IAccessible*>& list);
// The object that had the focus last (held), or null before any focus
// event: only it reports itself focused, as only one object of a desktop
// has the keyboard.
extern JxAtkNode* g_focus;

// ---- the window's frame (jx_port_atk_frame.cpp) ----

// The top of the window's accessible tree, with one reference the caller
// owns; null when the window has none.
IAccessible* Top(JX_HWND hwnd);
// The window's toolkit window, or null.
GtkWidget* ToplevelOf(JX_HWND hwnd);
// The accessible of the window's toolkit window (no reference added), or
// null.
AtkObject* FrameOf(JX_HWND hwnd);

// ---- text, editable text, value (jx_port_atk_text.cpp) ----

void TextInit(AtkTextIface* iface);
void EditableInit(AtkEditableTextIface* iface);
void ValueInit(AtkValueIface* iface);
// Remembers an edit's text, caret and selection; its later changes are
// told against them.
void RememberText(JxAtkNode* n);
// Tells what changed in an edit since it was last told.
void TellTextChanges(JxAtkNode* n);
void GetValueAndText(AtkValue* v, gdouble* value, gchar** text);

}  // namespace jx_portatk

#endif  // JX_PORT_ATK_INTERNAL_H
