// The installers that gather the native functions of the script object
// "drovana" for its object template, in the order the template's Setup
// calls them. Each adds its family's names (those whose functions are
// built) and returns nothing.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the script thread, inside the caller's handle scope.
#ifndef JX_INSTALLERS_H
#define JX_INSTALLERS_H

#include "bindings/jx_nativeargs.h"

void InstallElementFunctions(Jx_NativeFunctionList& functions);
void InstallWindowFunctions(Jx_NativeFunctionList& functions);
// Repaint, animation-frame and diagnostic functions of the window family.
void InstallEventObserverFunctions(Jx_NativeFunctionList& functions);
void InstallSystemFunctions(Jx_NativeFunctionList& functions);
void InstallXmlDomFunctions(Jx_NativeFunctionList& functions);
void InstallLiteDBFunctions(Jx_NativeFunctionList& functions);
// Lets go of the script strings the local-database functions keep; before
// the engine goes.
void ForgetLiteDBArgumentStrings();
void InstallPushFunctions(Jx_NativeFunctionList& functions);
void InstallHttpFunctions(Jx_NativeFunctionList& functions);
void InstallBluetoothLEFunctions(Jx_NativeFunctionList& functions);
void InstallWebSocketFunctions(Jx_NativeFunctionList& functions);
void InstallExtensionAPIFunctions(Jx_NativeFunctionList& functions);

#endif  // JX_INSTALLERS_H
