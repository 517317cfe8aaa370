// What an extension library exports (C linkage):
//   int ExtensionInitialize();   non-zero (in the low byte) on success
//   void ExtensionEntryPoint(Jx_ExtensionRecord* record);
//   void ExtensionShutdown();    optional
// The host clears the record before ExtensionEntryPoint; the extension sets
// `install` to a function that adds its functions and properties to the
// object template it is given.
#ifndef JX_EXTENSIONRECORD_H
#define JX_EXTENSIONRECORD_H

namespace v8 {
class ObjectTemplate;
template <class T>
class Local;
}  // namespace v8

typedef void (*Jx_ExtensionInstallProc)(v8::Local<v8::ObjectTemplate>* objectTemplate);

struct Jx_ExtensionRecord {
  void* reserved;
  Jx_ExtensionInstallProc install;
};

#endif  // JX_EXTENSIONRECORD_H
