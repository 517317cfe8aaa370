// Protocol adaptors: libraries that serve an address scheme of the
// application's own. Such a library exports
//   Jx_ProtocolAdaptor* CreateProtocolAdaptor();
//   void FreeProtocolAdaptor(Jx_ProtocolAdaptor*);
// (C linkage). Before a request with its scheme goes out the adaptor may add
// headers, transform the body and name the scheme used on the wire; it
// transforms the answer's body again when it comes back.
//
// Threads: an adaptor is called from the load workers and the UI thread
// without a lock, so it must accept calls from several threads.
#ifndef JX_PROTOCOLADAPTOR_H
#define JX_PROTOCOLADAPTOR_H

#include <cstdint>

#include "basic/jx_stringmap.h"
#include "basic/jx_xstring.h"

// The headers an adaptor adds: `count` pairs of zero-terminated UTF-16
// texts, owned by the adaptor, in the order they are added.
struct Jx_ProtocolHeader {
  const char16_t* name;
  const char16_t* value;
};
struct Jx_ProtocolHeaderMap {
  int count;
  const Jx_ProtocolHeader* items;
};

class Jx_ProtocolAdaptor {
 public:
  // Adaptors are released through their library's FreeProtocolAdaptor.
  virtual void Reserved() {}
  // Non-zero to go on with the request for `url`.
  virtual int Init(const char16_t* url) = 0;
  // 1 for success.
  virtual int SetParam(const char16_t* name, const char16_t* value) = 0;
  // The scheme to use on the wire (owned by the adaptor), or null.
  virtual const char16_t* GetUsingProtocol() = 0;
  virtual const Jx_ProtocolHeaderMap* GetHTTPHeader() = 0;
  // Non-zero for success; a set `out` is handed back to the matching Free.
  virtual int Encode(const uint8_t* in, uint64_t inLength, uint8_t*& out, uint64_t& outLength) = 0;
  virtual int Decode(const uint8_t* in, uint64_t inLength, uint8_t*& out, uint64_t& outLength) = 0;
  virtual int FreeEncodeBuff(uint8_t*& buffer) = 0;
  virtual int FreeDecodeBuff(uint8_t*& buffer) = 0;

 protected:
  ~Jx_ProtocolAdaptor() = default;
};

// A base for adaptor libraries: every operation fails (0 or null), and the
// wire scheme is "http".
class Jx_ProtocolAdaptorBase : public Jx_ProtocolAdaptor {
 public:
  int Init(const char16_t*) override { return 0; }
  int SetParam(const char16_t*, const char16_t*) override { return 0; }
  const char16_t* GetUsingProtocol() override { return u"http"; }
  const Jx_ProtocolHeaderMap* GetHTTPHeader() override { return nullptr; }
  int Encode(const uint8_t*, uint64_t, uint8_t*&, uint64_t&) override { return 0; }
  int Decode(const uint8_t*, uint64_t, uint8_t*&, uint64_t&) override { return 0; }
  int FreeEncodeBuff(uint8_t*&) override { return 0; }
  int FreeDecodeBuff(uint8_t*&) override { return 0; }

 protected:
  ~Jx_ProtocolAdaptorBase() = default;
};

// What a load request carries for an adaptor: the loading subsystem keeps
// one in each request.
struct Jx_ProtocolRequest {
  int bound = 0;                          // an adaptor prepared this request
  Jx_ProtocolAdaptor* adaptor = nullptr;  // owned by its module
  Jx_Buffer body;
  Jx_StringMapT<Jx_XString> headers;  // name -> value, in insertion order
  int status[2] = {0, 0};             // the response record's two status values
};

class Jx_PlatformGlobal;

// Prepares an outgoing request for the address (see the loading
// subsystem): addresses of schemes other than file, theme, http and https
// go through their scheme's adaptor. Always 0.
int EncodeByProtocolAdaptor(Jx_PlatformGlobal* platform, Jx_XString& url, Jx_ProtocolRequest* request);
// Transforms a received body (`body` may be null). Always 0.
int DecodeByProtocolAdaptor(Jx_Buffer* body, Jx_ProtocolRequest* request);

#endif  // JX_PROTOCOLADAPTOR_H
