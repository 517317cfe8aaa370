#include "bindings/services/jx_systemfunctions.h"

#include "bindings/elements/jx_pluginelement.h"
#include "bindings/jx_installers.h"
#include "bindings/services/jx_servicefunctions.h"

KeywordTable g_MessageBoxKinds;
KeywordTable g_CacheKinds;
KeywordTable g_ClipboardFormats;

namespace {

// Every name of the system family, in registration order. A row without a
// function waits for the issue that builds its function (the name stays
// off the object until then); the rows bound to JxNativeNoEffect read no
// argument and answer undefined.
const Jx_NativeFunctionRow kSystemFunctions[] = {
    {u"__updateWrapperBitmap", JxUpdateWrapperBitmap},
    {u"__trace", nullptr},
    {u"__getOSType", nullptr},
    {u"__getOSVersion", nullptr},
    {u"__getSystemLanguage", nullptr},
    {u"__getSystemType", nullptr},
    {u"__getTaskbarSize", nullptr},
    {u"__getComputerName", nullptr},
    {u"__getCPUArchitecture", nullptr},
    {u"__getMonitorCount", nullptr},
    {u"__getNavigatorName", nullptr},
    {u"__getNavigatorFullName", nullptr},
    {u"__getCPUCount", nullptr},
    {u"__getCPUType", nullptr},
    {u"__getLoginUser", nullptr},
    {u"__convertRealPath", nullptr},
    {u"__execBrowser", nullptr},
    {u"__execDefaultBrowser", nullptr},
    {u"__execShell", nullptr},
    {u"__execDrovana", nullptr},
    {u"__flashWindow", nullptr},
    {u"__setClipboard", nullptr},
    {u"__getClipboard", nullptr},
    {u"__clearClipboard", nullptr},
    {u"__getScreenWidth", nullptr},
    {u"__getScreenHeight", nullptr},
    {u"__getScreenRect", nullptr},
    {u"__isPrimaryMonitor", nullptr},
    {u"__getMonitorIndex", nullptr},
    {u"__getMobileOrientation", JxNativeNoEffect},
    {u"__getMobilePhoneNumber", JxNativeNoEffect},
    {u"__getMobileProductType", JxNativeNoEffect},
    {u"__getMobileUniqueID", JxNativeNoEffect},
    {u"__getCursorX", nullptr},
    {u"__getCursorY", nullptr},
    {u"__alert", nullptr},
    {u"__confirm", nullptr},
    {u"__setCookie", nullptr},
    {u"__getCookie", nullptr},
    {u"__removeCookie", nullptr},
    {u"__setSharedVariablesToCookie", nullptr},
    {u"__getTextSize", JxGetTextSize},
    {u"__getImageSize", JxGetImageSize},
    {u"__getImageViewSize", JxGetImageViewSize},
    {u"__print", nullptr},
    {u"__exportPDF", nullptr},
    {u"__getElementScreenPosition", nullptr},
    {u"__getElementPositionInFrame", nullptr},
    {u"__getPopupElementPositionInFrame", nullptr},
    {u"__getElementXYInWindow", nullptr},
    {u"__startLoad", JxStartLoad},
    {u"__cancelLoad", JxCancelLoad},
    {u"__setSystemTimer", JxSetSystemTimer},
    {u"__clearSystemTimer", JxClearSystemTimer},
    {u"__setPrivateProfile", nullptr},
    {u"__getPrivateProfile", nullptr},
    {u"__removePrivateProfile", nullptr},
    {u"__quoteStr", nullptr},
    {u"__unquoteStr", nullptr},
    {u"__convertDatasetSSVToBIN", nullptr},
    {u"__convertDatasetBINToSSV", nullptr},
    {u"__convertStreamSSVToBIN", nullptr},
    {u"__convertStreamBINToSSV", nullptr},
    {u"__setMouseHovertime", JxSetMouseHovertime},
    {u"__setLogLevel", nullptr},
    {u"__setTraceMode", nullptr},
    {u"__setTraceDuration", nullptr},
    {u"__deleteTraceLogFile", nullptr},
    {u"__writeTraceLog", nullptr},
    {u"__getLogFilePath", nullptr},
    {u"__setFileSecureLevel", JxSetFileSecureLevel},
    {u"__setNetworkSecureLevel", JxSetNetworkSecureLevel},
    {u"__isTrustPath", JxIsTrustPath},
    {u"__setEnableInspector", JxSetEnableInspector},
    {u"__setEnableScreenCapture", JxSetEnableScreenCapture},
    {u"__setEnableCookie", JxSetEnableCookie},
    {u"__setEnableCache", JxSetEnableCache},
    {u"__setEnableClipboard", JxSetEnableClipboard},
    {u"__base64Encode", nullptr},
    {u"__base64Decode", nullptr},
    {u"__deleteCacheDB", JxDeleteCacheDB},
    {u"__getScreenAvailWidth", nullptr},
    {u"__getScreenAvailHeight", nullptr},
    {u"__initDevice", JxInitDevice},
    {u"__execDeviceAPI", JxExecDeviceAPI},
    {u"__initApplication", JxInitApplication},
    {u"__simulatorViewSource", JxSimulatorViewSource},
    {u"__getSupportTouch", nullptr},
    {u"__executeScript", JxExecuteScript},
    {u"__getCurrentScreenID", nullptr},
    {u"__setEnableAccessibility", JxSetEnableAccessibility},
    {u"__setAccessibilityType", JxSetAccessibilityType},
    {u"__addExtensionModule", JxAddExtensionModule},
    {u"__clearExtensionModule", JxClearExtensionModule},
    {u"__setBrowserErrorMsg", JxSetBrowserErrorMsg},
    {u"__isPluginMode", nullptr},
    {u"__isPhone", nullptr},
    {u"__getNotificationToken", JxNativeNoEffect},
    {u"__setUseHttpKeepAlive", JxSetUseHttpKeepAlive},
    {u"__setHttpTimeout", JxSetHttpTimeout},
    {u"__setHttpRetry", JxNativeNoEffect},
    {u"__appendGlobalScript", JxAppendGlobalScript},
    {u"__removeGlobalScript", JxRemoveGlobalScript},
    {u"__isRuntimeProtocol", JxIsRuntimeProtocol},
    {u"__setProtocolVar", JxSetProtocolVar},
    {u"__clearCssData", JxClearCssData},
    {u"__reloadCssData", JxReloadCssData},
    {u"__GC", JxGC},
    {u"__releaseImageUrl", JxReleaseImageUrl},
    {u"__releaseImageViewUrl", JxReleaseImageViewUrl},
    {u"__setCurrentScreenInfo", JxNativeNoEffect},
    {u"__getCurrentScreenScale", JxNativeNoEffect},
    {u"__getHResultFromWin32", nullptr},
    {u"__profileStart", nullptr},
    {u"__profileEnd", nullptr},
    {u"__recordHeapSnapshot", nullptr},
    {u"__userNotify", JxNativeNoEffect},
    {u"__setSSVUnitTokenSeparator", nullptr},
    {u"__setSSVRecordTokenSeparator", nullptr},
    {u"__getRandomValue", nullptr},
    {u"__checkDevicePermission", JxNativeNoEffect},
    {u"__requestDevicePermission", JxNativeNoEffect},
    {u"__getHeapStatistics", nullptr},
    {u"__getHeapSpaceStatistics", JxNativeNoEffect},
};

struct KeywordRow {
  const char16_t* keyword;
  int32_t value;
};

// Filled once: a second template setup finds the table filled.
void Fill(KeywordTable& table, const KeywordRow* rows, int count) {
  if (table.GetCount() >= 1) return;
  for (int i = 0; i < count; ++i) table.Add(Jx_XString(rows[i].keyword), rows[i].value);
}

}  // namespace

const Jx_NativeFunctionRow* JxSystemFunctionRows(int& count) {
  count = sizeof(kSystemFunctions) / sizeof(kSystemFunctions[0]);
  return kSystemFunctions;
}

int32_t LookupKeyword(const KeywordTable& table, const Jx_XString& text) {
  const int32_t* value = table.Lookup(text);
  return value ? *value : -1;
}

void InstallSystemFunctions(v8::Local<v8::ObjectTemplate> templ) {
  // Message-box kinds are the icon flags of the message box.
  static const KeywordRow kMessageBoxKinds[] = {
      {u"default", 0}, {u"error", 16}, {u"question", 32}, {u"warning", 48}, {u"information", 64},
  };
  static const KeywordRow kCacheKinds[] = {
      {u"none", 0}, {u"default", 1}, {u"static", 2}, {u"session", 3}, {u"dynamic", 4}, {u"reload", 5},
  };
  // The format numbers of the clipboard services.
  static const KeywordRow kClipboardFormats[] = {
      {u"CF_TEXT", 0}, {u"CF_UNICODETEXT", 1}, {u"CF_CSV", 2},
  };
  Fill(g_MessageBoxKinds, kMessageBoxKinds, 5);
  Fill(g_CacheKinds, kCacheKinds, 6);
  Fill(g_ClipboardFormats, kClipboardFormats, 3);
  int count = 0;
  const Jx_NativeFunctionRow* rows = JxSystemFunctionRows(count);
  JxRegisterNativeFunctions(templ, rows, count);
}
