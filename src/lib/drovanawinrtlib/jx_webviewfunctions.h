// The web-view plug-in's script functions and the frame functions its
// control uses.
//
// Include only from script-binding code: this header brings in v8.h.
#ifndef JX_WEBVIEWFUNCTIONS_H
#define JX_WEBVIEWFUNCTIONS_H

#include <v8.h>

#include <cstdint>

#include "basic/jx_xstring.h"
#include "port/jx_port_com.h"

// "__createWebViewPluginElementHandle" (script object, window handle, x, y,
// width, height, further element arguments): the new element handle; 0
// when none could be made.
void JxCreateWebViewPluginElementHandle(const v8::FunctionCallbackInfo<v8::Value>& info);
// "__createdWebViewPluginElementHandle" (element handle): makes the web
// view and places it; undefined.
void JxCreatedWebViewPluginElementHandle(const v8::FunctionCallbackInfo<v8::Value>& info);
// A failure the control cannot go on after: a message box with the text
// and the code (nothing for a code that is not negative).
void ReportFailure(HRESULT hr, const Jx_XString& text);

#endif  // JX_WEBVIEWFUNCTIONS_H
