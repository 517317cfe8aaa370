// The installers that put the native functions of the script object
// "drovana" on its object template, in the order the template's Setup
// calls them. Each sets its family's names (those whose functions are
// built) and returns nothing.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the script thread, inside the caller's handle scope.
#ifndef JX_INSTALLERS_H
#define JX_INSTALLERS_H

#include <v8.h>

void InstallElementFunctions(v8::Local<v8::ObjectTemplate> templ);
void InstallWindowFunctions(v8::Local<v8::ObjectTemplate> templ);
// Repaint, animation-frame and diagnostic functions of the window family.
void InstallEventObserverFunctions(v8::Local<v8::ObjectTemplate> templ);
void InstallSystemFunctions(v8::Local<v8::ObjectTemplate> templ);
void InstallXmlDomFunctions(v8::Local<v8::ObjectTemplate> templ);
void InstallLiteDBFunctions(v8::Local<v8::ObjectTemplate> templ);
void InstallPushFunctions(v8::Local<v8::ObjectTemplate> templ);
void InstallHttpFunctions(v8::Local<v8::ObjectTemplate> templ);
void InstallBluetoothLEFunctions(v8::Local<v8::ObjectTemplate> templ);
void InstallWebSocketFunctions(v8::Local<v8::ObjectTemplate> templ);
void InstallExtensionAPIFunctions(v8::Local<v8::ObjectTemplate> templ);

#endif  // JX_INSTALLERS_H
