// What the accessibility answers of a node need, taken in one go: the
// plain fields (read where the node is safe to read, under the graph lock
// for an accessible object) and a local handle of the element object, so
// that the script reads can follow with every lock released.
// Used by the scene graph's own sources only (pulls in V8).
#ifndef JX_SGACCESSIBLEVIEW_H
#define JX_SGACCESSIBLEVIEW_H

#include <v8.h>

#include <optional>

#include "basic/jx_scriptutil.h"
#include "basic/jx_xstring.h"
#include "scenegraph/jx_sgforward.h"

// A handle scope when an isolate is current (tests and tools may ask
// without one, and an assistive tool before the engine started, a splash
// window's: every script read then answers empty).
class Jx_SGOptionalScope {
 public:
  Jx_SGOptionalScope() {
    if (v8::Isolate* isolate = Jx_ScriptUtil::CurrentIsolate()) m_Scope.emplace(isolate);
  }

 private:
  std::optional<v8::HandleScope> m_Scope;
};

struct Jx_SGAccessibleView {
  int32_t type = 0;
  int32_t switchOn = 0;   // IsAccessibleEnable
  int32_t disable = 1;    // IsAccessibleDisable
  int32_t accEnable = 1;  // GetAccessibleEnable
  int32_t role = 10;      // the script's role (switch on)
  int32_t state = 0;      // GetAccessibleState
  long uiaType = 0;       // 0: a control whose type script must give
  int32_t password = 0;   // protected: an edit in password mode, or the state script set
  Jx_XString name, description, value, hotKey;
  v8::Local<v8::Object> element;
};

// REQUIRES: the node is safe to read; a handle scope is open when the
// element is wanted.
void JxSGFillAccessibleView(Jx_SGNode* node, int child, Jx_SGAccessibleView& v);

// Answers composed from a view; these read script (window thread, no lock).
Jx_XString JxSGAccessibleInfo(Jx_SGAccessibleView& v, int kind);
long JxSGAccessibleUIAType(Jx_SGAccessibleView& v);
int JxSGAccessibleRole(Jx_SGAccessibleView& v);
// The state a client sees: the composed status with the switch off.
int JxSGAccessibleClientState(Jx_SGAccessibleView& v);
int JxSGAccessibleStateEx(Jx_SGAccessibleView& v, int stateBit);

// The script readers of the element object (empty element: empty, 0).
namespace JxSGScript {
Jx_XString ElementType(v8::Local<v8::Object> element);
Jx_XString ElementName(v8::Local<v8::Object> element, int32_t type);
Jx_XString ElementText(v8::Local<v8::Object> element, int mask);
Jx_XString ElementValue(v8::Local<v8::Object> element, int mask);
Jx_XString ControlText(v8::Local<v8::Object> element, int32_t type, int mask);
Jx_XString ControlValue(v8::Local<v8::Object> element, int mask);
Jx_XString SetControlValue(v8::Local<v8::Object> element, const Jx_XString& value);
int ControlStat(v8::Local<v8::Object> element, int stateBit);
int ControlStatus(v8::Local<v8::Object> element, int mask);
long ControlUIAType(v8::Local<v8::Object> element);
}  // namespace JxSGScript

// The role of a control type (10 for types without one).
int JxSGRoleFromUIAType(long type);

#endif  // JX_SGACCESSIBLEVIEW_H
