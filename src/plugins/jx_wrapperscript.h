// The script side of a wrapper object: its named script handlers
// ("_on_plugin_event" receives every plug-in event) and the event bindings
// that the wrapper-event observation adds. Made on first use on the UI
// thread; the wrapper object holds it and lets go of it when destroyed.
#ifndef JX_WRAPPERSCRIPT_H
#define JX_WRAPPERSCRIPT_H

#include "basic/jx_array.h"
#include "basic/jx_object.h"
#include "basic/jx_xstring.h"
#include "host/jx_eventhandler.h"

class Jx_WrapperObject;

struct Jx_WrapperEventBinding {
  Jx_XString m_strEvent;
  Jx_XString m_strComponent;
  int32_t m_nFrame;
};

class Jx_WrapperScript : public Jx_Object {
 public:
  // The wrapper's record; made when `create` is set and the wrapper is not
  // destroyed, else null when it has none.
  static Jx_WrapperScript* Of(Jx_WrapperObject* wrapper, bool create);

  Jx_EventHandler m_Handler;
  Jx_ArrayT<Jx_WrapperEventBinding> m_Bindings;
};

#endif  // JX_WRAPPERSCRIPT_H
