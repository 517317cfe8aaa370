// The platform object's loads, reached through the link the loading
// subsystem installs.
#include "host/jx_loadlink.h"
#include "host/jx_platformglobal.h"

#include <v8.h>

// Forwards load and cancel requests to the installed link, which the platform object owns. Setting
// another link switches the pointer before the old link is deleted, and setting null removes it.
// With no link, a load returns 0 and a cancel returns -1.
void Jx_PlatformGlobal::SetLoadLink(Jx_LoadLink* link) {
  Jx_LoadLink* old = m_pLoadLink;
  m_pLoadLink = link;
  // Setting the same link again must not delete it, as it stays in use.
  if (old != link) delete old;
}

intptr_t Jx_LoadLink::LoadFileUpDownload(const Jx_XString&, int, int, const Jx_XString&, const Jx_Buffer&, int,
                                         v8::Local<v8::Value>, v8::Local<v8::Value>, const Jx_Buffer*,
                                         const Jx_XString*, const Jx_XString*, const Jx_Buffer*) {
  // The same answer the platform object gives when no link is installed.
  return 0;
}

int Jx_PlatformGlobal::CancelLoad(uint32_t id) { return m_pLoadLink ? m_pLoadLink->CancelLoad(id) : -1; }

intptr_t Jx_PlatformGlobal::LoadFileUpDownload(const Jx_XString& url, int cacheLevel, int async,
                                               const Jx_XString& referer, const Jx_Buffer& body, int requestType,
                                               v8::Local<v8::Value> target, v8::Local<v8::Value> callback,
                                               const Jx_Buffer* extra, const Jx_XString* headerLines,
                                               const Jx_XString* textBody, const Jx_Buffer* fileIds) {
  if (!m_pLoadLink) return 0;
  return m_pLoadLink->LoadFileUpDownload(url, cacheLevel, async, referer, body, requestType, target, callback, extra,
                                         headerLines, textBody, fileIds);
}
