// The platform object's own table of script handlers and the call of one of
// them around a prompt.
#include <v8.h>

#include "host/jx_eventhandler.h"
#include "host/jx_platformglobal.h"

Jx_EventHandler* Jx_PlatformGlobal::GetEventHandler() {
  if (!m_pEventHandler) m_pEventHandler = new Jx_EventHandler;
  return m_pEventHandler;
}

void Jx_PlatformGlobal::CallUserConfirmHandler(const Jx_XString& name) {
  if (!m_pEventHandler || !m_pIsolate) return;
  v8::HandleScope scope(m_pIsolate);
  CallScriptConfirmHandler(m_pEventHandler->FromHandle(name));
}
