// Requests and answers through protocol adaptors.
#include "host/jx_protocoladaptor.h"

#include <climits>

#include "host/jx_platformglobal.h"
#include "sysutil/jx_systemutil_url.h"

namespace {

// Failure shows only in the two status values: both callers return 0 either way. Headers already
// added and the bound mark stay.
void Fail(Jx_ProtocolRequest* request, Jx_Buffer* body) {
  if (body) body->Empty();
  request->status[0] = request->status[1] = -1;
}

bool IsBuiltInScheme(const Jx_XString& scheme) {
  for (const char16_t* s : {u"file", u"theme", u"http", u"https"})
    if (scheme.CompareNoCase(s) == 0) return true;
  return false;
}

}  // namespace

int EncodeByProtocolAdaptor(Jx_PlatformGlobal* platform, Jx_XString& url, Jx_ProtocolRequest* request) {
  if (!platform || !request) return 0;
  const Jx_XString scheme = Jx_SystemUtil::GetUrlScheme(url);
  if (scheme.IsEmpty() || IsBuiltInScheme(scheme)) return 0;
  Jx_ProtocolAdaptor* adaptor = platform->GetModuleAgent().GetOrCreateProtocolModule(scheme);
  if (!adaptor) return 0;
  // Marked before Init runs, so a request whose preparation fails below stays bound and its answer
  // still goes through Decode.
  request->bound = 1;
  request->adaptor = adaptor;
  if (!adaptor->Init(url.GetData())) {
    Fail(request, &request->body);
    return 0;
  }
  if (const Jx_ProtocolHeaderMap* headers = adaptor->GetHTTPHeader()) {
    for (int i = 0; headers->items && i < headers->count; ++i) {
      const Jx_ProtocolHeader& h = headers->items[i];
      if (!h.name) continue;
      const Jx_XString name(h.name);
      // A header the request already carries wins over the adaptor's, and the first of two equal
      // names is kept. A null value is added as an empty text.
      if (request->headers.FindPosition(name) < 0) request->headers.Add(name, Jx_XString(h.value ? h.value : u""));
    }
  }
  uint8_t* out = nullptr;
  uint64_t outLength = 0;
  if (!adaptor->Encode(request->body.GetData(), static_cast<uint64_t>(request->body.GetLength()), out, outLength)) {
    Fail(request, &request->body);
    return 0;
  }
  if (out) {
    // The body's length is an int: an output of 2147483648 bytes is refused. A null or zero-length
    // output leaves the body as it was.
    bool fits = outLength <= static_cast<uint64_t>(INT_MAX);
    if (fits && outLength > 0) request->body.SetData(out, static_cast<int>(outLength));
    // The free call stands first in the condition so that an output too long to use is still
    // handed back.
    if (!adaptor->FreeEncodeBuff(out) || !fits) {
      Fail(request, &request->body);
      return 0;
    }
  }
  const char16_t* wire = adaptor->GetUsingProtocol();
  Jx_XString address(wire ? wire : u"");
  address.Append(url.GetMid(url.Findi(u"://")));
  url = address;
  return 0;
}

int DecodeByProtocolAdaptor(Jx_Buffer* body, Jx_ProtocolRequest* request) {
  if (!request || !request->bound) return 0;
  Jx_ProtocolAdaptor* adaptor = request->adaptor;
  if (!adaptor) return 0;
  Jx_Buffer input;
  if (body && !body->IsEmpty()) input = *body;  // the adaptor reads a copy of its own
  uint8_t* out = nullptr;
  uint64_t outLength = 0;
  if (!adaptor->Decode(input.GetData(), static_cast<uint64_t>(input.GetLength()), out, outLength)) {
    Fail(request, body);
  } else if (body && out && outLength > 0) {
    if (outLength > static_cast<uint64_t>(INT_MAX))
      Fail(request, body);
    else
      body->SetData(out, static_cast<int>(outLength));
  }
  // Handed back only after SetData has read it, and also when Decode failed but set it. A failed
  // free discards the decoded body too.
  if (out && !adaptor->FreeDecodeBuff(out)) Fail(request, body);
  // Each preparation is decoded once: another call returns at the top until the request is bound
  // again.
  request->bound = 0;
  return 0;
}
