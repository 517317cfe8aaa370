/*
 * Registers the start-up texts and the splash picture under the core library's module, and returns
 * that module's handle to whoever needs to look them up.
 */
#include "host/jx_coreresources.h"

#include "port/jx_port_resource.h"

#include "host/jx_defaultsplash.inc"

namespace {

const Jx_PortStringEntry kStrings[] = {
    {112, u"Load Application Initialization Failure. Click And Close"},
    {203, u"Initialize Drovana engine"},
    {204, u"Load the application (loading the application)"},
    {208, u"Load the application (preparing the framework)"},
    {209, u"Load the application (executing the framework)"},
    {210, u"Failed to load the application. Click the window to exit."},
};

const Jx_PortDataEntry kData[] = {
    {JX_RESTYPE_DEFAULT_SPLASH, JX_RESID_DEFAULT_SPLASH, kDefaultSplashPng,
     static_cast<uint32_t>(sizeof(kDefaultSplashPng))},
};

}  // namespace

JX_HMODULE JxCoreModule() {
  // The static initializer runs once, on the first call, so the tables are registered before a
  // caller gets the handle. This function's own address identifies the module both for registering
  // and for the lookup.
  static const JX_HMODULE module = [] {
    const void* anchor = reinterpret_cast<const void*>(&JxCoreModule);
    JxPortRegisterResources(anchor, kStrings, static_cast<int>(sizeof(kStrings) / sizeof(kStrings[0])), kData,
                            static_cast<int>(sizeof(kData) / sizeof(kData[0])));
    return JxPortModuleOf(anchor);
  }();
  return module;
}
