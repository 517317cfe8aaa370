// The NPAPI plug-in interface as this runtime offers it: value and object
// types, the instance, window, stream and event records, the plug-in's and
// the browser's function tables and the library's entry points, with the
// published layouts, so that plug-in libraries built against that interface
// work with the runtime unchanged. A plug-in is a shared library exporting
// NP_GetEntryPoints, NP_Initialize and NP_Shutdown; it declares the MIME
// types it handles with JX_NP_DECLARE_MIME_TYPES, which the runtime reads
// from the file without loading it.
//
// This platform's choices where the interface leaves them to the host:
// - An NPEvent carries a window message with the Windows numbers the
//   runtime's windows use (JX_WM_* of port/jx_port_window.h).
// - A windowless plug-in draws on WM_PAINT into the cairo context (cairo_t*)
//   in wParam: an ARGB32 image surface cleared to transparent, with a
//   transform that puts the plug-in's rectangle at the origin. Its window
//   record's `window` is that same context.
// - A windowed plug-in gets an X window that speaks XEmbed: `window` holds
//   its id and ws_info an NPSetWindowCallbackStruct with the X display,
//   visual, colormap and depth.
// - Every call into a plug-in runs on the UI thread. Plug-ins run in the
//   runtime's process: a plug-in that crashes takes the process with it.
#ifndef JX_PORT_NPAPI_H
#define JX_PORT_NPAPI_H

#include <cstddef>
#include <cstdint>

#include "port/jx_port_resource.h"

using NPBool = unsigned char;
using NPUTF8 = char;
using NPIdentifier = void*;

struct NPString {
  const NPUTF8* UTF8Characters;
  uint32_t UTF8Length;
};

enum NPVariantType : int32_t {
  NPVariantType_Void = 0,
  NPVariantType_Null = 1,
  NPVariantType_Bool = 2,
  NPVariantType_Int32 = 3,
  NPVariantType_Double = 4,
  NPVariantType_String = 5,
  NPVariantType_Object = 6,
};

struct NPObject;

struct NPVariant {
  NPVariantType type;
  union {
    bool boolValue;
    int32_t intValue;
    double doubleValue;
    NPString stringValue;
    NPObject* objectValue;
  } value;
};

struct NPP_t;
using NPP = NPP_t*;
using NPAllocateFunctionPtr = NPObject* (*)(NPP npp, struct NPClass* aClass);
using NPDeallocateFunctionPtr = void (*)(NPObject* npobj);
using NPInvalidateFunctionPtr = void (*)(NPObject* npobj);
using NPHasMethodFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier name);
using NPInvokeFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier name, const NPVariant* args, uint32_t argCount,
                                     NPVariant* result);
using NPInvokeDefaultFunctionPtr = bool (*)(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                                            NPVariant* result);
using NPHasPropertyFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier name);
using NPGetPropertyFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier name, NPVariant* result);
using NPSetPropertyFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier name, const NPVariant* value);
using NPRemovePropertyFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier name);
using NPEnumerationFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier** value, uint32_t* count);
using NPConstructFunctionPtr = bool (*)(NPObject* npobj, const NPVariant* args, uint32_t argCount, NPVariant* result);

enum : uint32_t { NP_CLASS_STRUCT_VERSION = 3 };

struct NPClass {
  uint32_t structVersion;
  NPAllocateFunctionPtr allocate;
  NPDeallocateFunctionPtr deallocate;
  NPInvalidateFunctionPtr invalidate;
  NPHasMethodFunctionPtr hasMethod;
  NPInvokeFunctionPtr invoke;
  NPInvokeDefaultFunctionPtr invokeDefault;
  NPHasPropertyFunctionPtr hasProperty;
  NPGetPropertyFunctionPtr getProperty;
  NPSetPropertyFunctionPtr setProperty;
  NPRemovePropertyFunctionPtr removeProperty;
  NPEnumerationFunctionPtr enumerate;
  NPConstructFunctionPtr construct;
};

struct NPObject {
  NPClass* _class;
  uint32_t referenceCount;
};

using NPError = int16_t;
using NPReason = int16_t;
using NPMIMEType = char*;

enum : NPError {
  NPERR_NO_ERROR = 0,
  NPERR_GENERIC_ERROR = 1,
  NPERR_INVALID_INSTANCE_ERROR = 2,
  NPERR_INVALID_FUNCTABLE_ERROR = 3,
  NPERR_MODULE_LOAD_FAILED_ERROR = 4,
  NPERR_OUT_OF_MEMORY_ERROR = 5,
  NPERR_INVALID_PLUGIN_ERROR = 6,
  NPERR_INVALID_PLUGIN_DIR_ERROR = 7,
  NPERR_INCOMPATIBLE_VERSION_ERROR = 8,
  NPERR_INVALID_PARAM = 9,
  NPERR_INVALID_URL = 10,
  NPERR_FILE_NOT_FOUND = 11,
  NPERR_NO_DATA = 12,
  NPERR_STREAM_NOT_SEEKABLE = 13,
};

enum : uint16_t { NP_EMBED = 1, NP_FULL = 2 };
enum : uint16_t { NP_NORMAL = 1, NP_SEEK = 2, NP_ASFILE = 3, NP_ASFILEONLY = 4 };
enum : int32_t { NPWindowTypeWindow = 1, NPWindowTypeDrawable = 2 };

// What the host answers (NPN_GetValue).
enum NPNVariable : int32_t {
  NPNVxDisplay = 1,
  NPNVxtAppContext = 2,
  NPNVnetscapeWindow = 3,
  NPNVToolkit = 13,
  NPNVSupportsXEmbedBool = 14,
  NPNVWindowNPObject = 15,
  NPNVPluginElementNPObject = 16,
  NPNVSupportsWindowless = 17,
  NPNVprivateModeBool = 18,
};
enum : int32_t { NPNVGtk2 = 2 };
// What the host asks of a plug-in (NPP_GetValue).
enum NPPVariable : int32_t {
  NPPVpluginNameString = 1,
  NPPVpluginDescriptionString = 2,
  NPPVpluginWindowBool = 3,
  NPPVpluginTransparentBool = 4,
  NPPVpluginNeedsXEmbed = 14,
  NPPVpluginScriptableNPObject = 15,
};
enum NPNURLVariable : int32_t { NPNURLVCookie = 501, NPNURLVProxy = 502 };

struct NPP_t {
  void* pdata;  // the plug-in's
  void* ndata;  // the host's
};

struct NPRect {
  uint16_t top, left, bottom, right;
};

struct NPWindow {
  void* window;
  int32_t x, y;
  uint32_t width, height;
  NPRect clipRect;
  void* ws_info;
  int32_t type;
};

// ws_info of a windowed plug-in's window record.
struct NPSetWindowCallbackStruct {
  int32_t type;
  void* display;      // Display*
  void* visual;       // Visual*
  unsigned long colormap;
  uint32_t depth;
};

struct NPStream {
  void* pdata;
  void* ndata;
  const char* url;
  uint32_t end;
  uint32_t lastmodified;
  void* notifyData;
  const char* headers;
};

struct NPSavedData {
  int32_t len;
  void* buf;
};

struct NPEvent {
  uint16_t event;
  uintptr_t wParam;
  intptr_t lParam;
};

// lParam of WM_WINDOWPOSCHANGED (0x47).
struct JX_NP_WINDOWPOS {
  void* hwnd;
  void* hwndInsertAfter;
  int32_t x, y, cx, cy;
  uint32_t flags;
};

// The plug-in's functions, filled by NP_GetEntryPoints.
struct NPPluginFuncs {
  uint16_t size;
  uint16_t version;
  NPError (*newp)(NPMIMEType type, NPP instance, uint16_t mode, int16_t argc, char* argn[], char* argv[],
                  NPSavedData* saved);
  NPError (*destroy)(NPP instance, NPSavedData** save);
  NPError (*setwindow)(NPP instance, NPWindow* window);
  NPError (*newstream)(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable, uint16_t* stype);
  NPError (*destroystream)(NPP instance, NPStream* stream, NPReason reason);
  void (*asfile)(NPP instance, NPStream* stream, const char* fname);
  int32_t (*writeready)(NPP instance, NPStream* stream);
  int32_t (*write)(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer);
  void (*print)(NPP instance, void* platformPrint);
  int16_t (*event)(NPP instance, void* event);
  void (*urlnotify)(NPP instance, const char* url, NPReason reason, void* notifyData);
  void* javaClass;
  NPError (*getvalue)(NPP instance, NPPVariable variable, void* value);
  NPError (*setvalue)(NPP instance, NPNVariable variable, void* value);
  NPBool (*gotfocus)(NPP instance, int32_t direction);
  void (*lostfocus)(NPP instance);
  void (*urlredirectnotify)(NPP instance, const char* url, int32_t status, void* notifyData);
  NPError (*clearsitedata)(const char* site, uint64_t flags, uint64_t maxAge);
  char** (*getsitesforclearing)();
};

// The browser's functions, handed to NP_Initialize.
struct NPNetscapeFuncs {
  uint16_t size;
  uint16_t version;
  NPError (*geturl)(NPP instance, const char* url, const char* window);
  NPError (*posturl)(NPP instance, const char* url, const char* window, uint32_t len, const char* buf, NPBool file);
  NPError (*requestread)(NPStream* stream, void* rangeList);
  NPError (*newstream)(NPP instance, NPMIMEType type, const char* window, NPStream** stream);
  int32_t (*write)(NPP instance, NPStream* stream, int32_t len, void* buffer);
  NPError (*destroystream)(NPP instance, NPStream* stream, NPReason reason);
  void (*status)(NPP instance, const char* message);
  const char* (*uagent)(NPP instance);
  void* (*memalloc)(uint32_t size);
  void (*memfree)(void* ptr);
  uint32_t (*memflush)(uint32_t size);
  void (*reloadplugins)(NPBool reloadPages);
  void* (*getJavaEnv)();
  void* (*getJavaPeer)(NPP instance);
  NPError (*geturlnotify)(NPP instance, const char* url, const char* target, void* notifyData);
  NPError (*posturlnotify)(NPP instance, const char* url, const char* target, uint32_t len, const char* buf,
                           NPBool file, void* notifyData);
  NPError (*getvalue)(NPP instance, NPNVariable variable, void* value);
  NPError (*setvalue)(NPP instance, NPPVariable variable, void* value);
  void (*invalidaterect)(NPP instance, NPRect* rect);
  void (*invalidateregion)(NPP instance, void* region);
  void (*forceredraw)(NPP instance);
  NPIdentifier (*getstringidentifier)(const NPUTF8* name);
  void (*getstringidentifiers)(const NPUTF8** names, int32_t nameCount, NPIdentifier* identifiers);
  NPIdentifier (*getintidentifier)(int32_t intid);
  bool (*identifierisstring)(NPIdentifier identifier);
  NPUTF8* (*utf8fromidentifier)(NPIdentifier identifier);
  int32_t (*intfromidentifier)(NPIdentifier identifier);
  NPObject* (*createobject)(NPP npp, NPClass* aClass);
  NPObject* (*retainobject)(NPObject* obj);
  void (*releaseobject)(NPObject* obj);
  bool (*invoke)(NPP npp, NPObject* obj, NPIdentifier methodName, const NPVariant* args, uint32_t argCount,
                 NPVariant* result);
  bool (*invokeDefault)(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount, NPVariant* result);
  bool (*evaluate)(NPP npp, NPObject* obj, NPString* script, NPVariant* result);
  bool (*getproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName, NPVariant* result);
  bool (*setproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName, const NPVariant* value);
  bool (*removeproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName);
  bool (*hasproperty)(NPP npp, NPObject* obj, NPIdentifier propertyName);
  bool (*hasmethod)(NPP npp, NPObject* obj, NPIdentifier propertyName);
  void (*releasevariantvalue)(NPVariant* variant);
  void (*setexception)(NPObject* obj, const NPUTF8* message);
  void (*pushpopupsenabledstate)(NPP npp, NPBool enabled);
  void (*poppopupsenabledstate)(NPP npp);
  bool (*enumerate)(NPP npp, NPObject* obj, NPIdentifier** identifier, uint32_t* count);
  void (*pluginthreadasynccall)(NPP instance, void (*func)(void*), void* userData);
  bool (*construct)(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount, NPVariant* result);
  NPError (*getvalueforurl)(NPP npp, NPNURLVariable variable, const char* url, char** value, uint32_t* len);
  NPError (*setvalueforurl)(NPP npp, NPNURLVariable variable, const char* url, const char* value, uint32_t len);
  NPError (*getauthenticationinfo)(NPP npp, const char* protocol, const char* host, int32_t port,
                                   const char* scheme, const char* realm, char** username, uint32_t* ulen,
                                   char** password, uint32_t* plen);
  void* scheduletimer;
  void* unscheduletimer;
  NPError (*popupcontextmenu)(NPP instance, void* menu);
  void* convertpoint;
};

static_assert(sizeof(NPPluginFuncs) == 160, "the plug-in table the host hands out is 160 bytes");
static_assert(sizeof(NPNetscapeFuncs) == 424, "the browser table is 424 bytes");
enum : uint16_t { JX_NP_PLUGIN_FUNCS_SIZE = 160, JX_NP_BROWSER_FUNCS_SIZE = 424, JX_NP_BROWSER_VERSION = 24 };

// The library's entry points.
using NP_GetEntryPointsFunc = NPError (*)(NPPluginFuncs* pluginFuncs);
using NP_InitializeFunc = NPError (*)(NPNetscapeFuncs* browserFuncs);
using NP_ShutdownFunc = NPError (*)();

// A plug-in's MIME types, "type|type|...", as its version text "MIMEType"
// of the language and code page 040904E4.
#define JX_NP_DECLARE_MIME_TYPES(name, types) JX_PORT_DECLARE_VERSION_STRING(name, "040904E4", "MIMEType", types)

#endif  // JX_PORT_NPAPI_H
