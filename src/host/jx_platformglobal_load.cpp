// The platform object's loads, reached through the link the loading
// subsystem installs.
#include "host/jx_loadlink.h"
#include "host/jx_platformglobal.h"

void Jx_PlatformGlobal::SetLoadLink(Jx_LoadLink* link) {
  Jx_LoadLink* old = m_pLoadLink;
  m_pLoadLink = link;
  if (old != link) delete old;
}

int Jx_PlatformGlobal::CancelLoad(uint32_t id) { return m_pLoadLink ? m_pLoadLink->CancelLoad(id) : -1; }
