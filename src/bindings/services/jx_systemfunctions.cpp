/*
 * Pairs the script names of the system functions with their native callbacks and fills the tables
 * that turn keywords into numbers. InstallSystemFunctions is the entry point: it fills the three
 * global tables, then adds the rows that JxSystemFunctionRows returns to the caller's list.
 * LookupKeyword and JxCacheKindOf read the tables later, so they give useful answers only after
 * the first install. The callbacks named in the rows are defined elsewhere; only the pairing is
 * made here.
 */
#include "bindings/services/jx_systemfunctions.h"

#include "bindings/elements/jx_pluginelement.h"
#include "bindings/jx_installers.h"
#include "bindings/services/jx_desktopfunctions.h"
#include "bindings/services/jx_printfunctions.h"
#include "bindings/services/jx_profilerfunctions.h"
#include "bindings/services/jx_servicefunctions.h"
#include "bindings/services/jx_tracefunctions.h"

// The three tables stand outside the unnamed namespace because the header declares them extern.
// Until the first install they are empty, so every LookupKeyword on them gives -1.
KeywordTable g_MessageBoxKinds;
// An empty table here does not show as an error: JxCacheKindOf then answers JX_DEFAULT_CACHE_KIND
// for every word, "none" and "static" included.
KeywordTable g_CacheKinds;
KeywordTable g_ClipboardFormats;

namespace {

// Every name of the system family, in registration order. The rows bound
// to JxNativeNoEffect read no argument and answer undefined.
const Jx_NativeFunctionRow kSystemFunctions[] = {
    {u"__updateWrapperBitmap", JxUpdateWrapperBitmap},
    {u"__trace", JxTrace},
    {u"__getOSType", JxGetOSType},
    {u"__getOSVersion", JxGetOSVersion},
    {u"__getSystemLanguage", JxGetSystemLanguage},
    {u"__getSystemType", JxGetSystemType},
    {u"__getTaskbarSize", JxGetTaskbarSize},
    {u"__getComputerName", JxGetComputerName},
    {u"__getCPUArchitecture", JxGetCPUArchitecture},
    {u"__getMonitorCount", JxGetMonitorCount},
    {u"__getNavigatorName", JxGetNavigatorName},
    {u"__getNavigatorFullName", JxGetNavigatorFullName},
    {u"__getCPUCount", JxGetCPUCount},
    {u"__getCPUType", JxGetCPUType},
    {u"__getLoginUser", JxGetLoginUser},
    {u"__convertRealPath", JxConvertRealPath},
    {u"__execBrowser", JxExecBrowser},
    {u"__execDefaultBrowser", JxExecShell},
    {u"__execShell", JxExecShell},
    {u"__execDrovana", JxExecDrovana},
    {u"__flashWindow", JxFlashWindow},
    {u"__setClipboard", JxSetClipboard},
    {u"__getClipboard", JxGetClipboard},
    {u"__clearClipboard", JxClearClipboard},
    {u"__getScreenWidth", JxGetScreenWidth},
    {u"__getScreenHeight", JxGetScreenHeight},
    {u"__getScreenRect", JxGetScreenRect},
    {u"__isPrimaryMonitor", JxIsPrimaryMonitor},
    {u"__getMonitorIndex", JxGetMonitorIndex},
    {u"__getMobileOrientation", JxNativeNoEffect},
    {u"__getMobilePhoneNumber", JxNativeNoEffect},
    {u"__getMobileProductType", JxNativeNoEffect},
    {u"__getMobileUniqueID", JxNativeNoEffect},
    {u"__getCursorX", JxGetCursorX},
    {u"__getCursorY", JxGetCursorY},
    {u"__alert", JxAlert},
    {u"__confirm", JxConfirm},
    {u"__setCookie", JxSetCookie},
    {u"__getCookie", JxGetCookie},
    {u"__removeCookie", JxRemoveCookie},
    {u"__setSharedVariablesToCookie", JxSetSharedVariablesToCookie},
    {u"__getTextSize", JxGetTextSize},
    {u"__getImageSize", JxGetImageSize},
    {u"__getImageViewSize", JxGetImageViewSize},
    {u"__print", JxPrint},
    {u"__exportPDF", JxExportPDF},
    {u"__getElementScreenPosition", JxGetElementScreenPosition},
    {u"__getElementPositionInFrame", JxGetElementPositionInFrame},
    {u"__getPopupElementPositionInFrame", JxGetPopupElementPositionInFrame},
    {u"__getElementXYInWindow", JxGetElementPositionInFrame},
    {u"__startLoad", JxStartLoad},
    {u"__cancelLoad", JxCancelLoad},
    {u"__setSystemTimer", JxSetSystemTimer},
    {u"__clearSystemTimer", JxClearSystemTimer},
    {u"__setPrivateProfile", JxSetPrivateProfile},
    {u"__getPrivateProfile", JxGetPrivateProfile},
    {u"__removePrivateProfile", JxRemovePrivateProfile},
    {u"__quoteStr", JxQuoteStr},
    {u"__unquoteStr", JxUnquoteStr},
    {u"__convertDatasetSSVToBIN", JxConvertDatasetSSVToBIN},
    {u"__convertDatasetBINToSSV", JxConvertDatasetBINToSSV},
    {u"__convertStreamSSVToBIN", JxConvertStreamSSVToBIN},
    {u"__convertStreamBINToSSV", JxConvertStreamBINToSSV},
    {u"__setMouseHovertime", JxSetMouseHovertime},
    {u"__setLogLevel", JxSetLogLevel},
    {u"__setTraceMode", JxSetTraceMode},
    {u"__setTraceDuration", JxSetTraceDuration},
    {u"__deleteTraceLogFile", JxDeleteTraceLogFile},
    {u"__writeTraceLog", JxWriteTraceLog},
    {u"__getLogFilePath", JxGetLogFilePath},
    {u"__setFileSecureLevel", JxSetFileSecureLevel},
    {u"__setNetworkSecureLevel", JxSetNetworkSecureLevel},
    {u"__isTrustPath", JxIsTrustPath},
    {u"__setEnableInspector", JxSetEnableInspector},
    {u"__setEnableScreenCapture", JxSetEnableScreenCapture},
    {u"__setEnableCookie", JxSetEnableCookie},
    {u"__setEnableCache", JxSetEnableCache},
    {u"__setEnableClipboard", JxSetEnableClipboard},
    {u"__base64Encode", JxBase64Encode},
    {u"__base64Decode", JxBase64Decode},
    {u"__deleteCacheDB", JxDeleteCacheDB},
    {u"__getScreenAvailWidth", JxGetScreenAvailWidth},
    {u"__getScreenAvailHeight", JxGetScreenAvailHeight},
    {u"__initDevice", JxInitDevice},
    {u"__execDeviceAPI", JxExecDeviceAPI},
    {u"__initApplication", JxInitApplication},
    {u"__simulatorViewSource", JxSimulatorViewSource},
    {u"__getSupportTouch", JxGetSupportTouch},
    {u"__executeScript", JxExecuteScript},
    {u"__getCurrentScreenID", JxGetCurrentScreenID},
    {u"__setEnableAccessibility", JxSetEnableAccessibility},
    {u"__setAccessibilityType", JxSetAccessibilityType},
    {u"__addExtensionModule", JxAddExtensionModule},
    {u"__clearExtensionModule", JxClearExtensionModule},
    {u"__setBrowserErrorMsg", JxSetBrowserErrorMsg},
    {u"__isPluginMode", JxIsPluginMode},
    {u"__isPhone", JxIsPhone},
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
    {u"__getHResultFromWin32", JxGetHResultFromWin32},
    {u"__profileStart", JxProfileStart},
    {u"__profileEnd", JxProfileEnd},
    {u"__recordHeapSnapshot", JxRecordHeapSnapshot},
    {u"__userNotify", JxNativeNoEffect},
    {u"__setSSVUnitTokenSeparator", JxSetSSVUnitTokenSeparator},
    {u"__setSSVRecordTokenSeparator", JxSetSSVRecordTokenSeparator},
    {u"__getRandomValue", JxGetRandomValue},
    {u"__checkDevicePermission", JxNativeNoEffect},
    {u"__requestDevicePermission", JxNativeNoEffect},
    {u"__getHeapStatistics", JxGetHeapStatistics},
    {u"__getHeapSpaceStatistics", JxNativeNoEffect},
};

// One keyword and its number, as plain constant data. Fill builds the Jx_XString keys from these
// rows at run time.
struct KeywordRow {
  const char16_t* keyword;
  int32_t value;
};

// Filled once: a second template setup finds the table filled.
void Fill(KeywordTable& table, const KeywordRow* rows, int count) {
  // The test looks at the number of entries and not at a flag, so a table that got even one entry
  // from elsewhere before the first install would not receive these rows.
  if (table.GetCount() >= 1) return;
  // Rows are added in array order. The pointer carries no length, so count must not be larger than
  // the array behind it.
  for (int i = 0; i < count; ++i) table.Add(Jx_XString(rows[i].keyword), rows[i].value);
}

}  // namespace

// Gives out the static array itself, which stays valid for the whole run, and writes its length to
// count. Callers must not change or free the rows.
const Jx_NativeFunctionRow* JxSystemFunctionRows(int& count) {
  // Counts rows, not distinct callbacks: "__execDefaultBrowser" and "__execShell" share
  // JxExecShell, and "__getElementXYInWindow" shares JxGetElementPositionInFrame, so a change to
  // one of these callbacks changes both names.
  count = sizeof(kSystemFunctions) / sizeof(kSystemFunctions[0]);
  return kSystemFunctions;
}

// Lookup answers a pointer, which keeps a stored 0 apart from a missing keyword: "CF_TEXT" gives
// 0, while "cf_text" gives -1 because case counts. The marker -1 works only as long as no table
// stores a negative value.
int32_t LookupKeyword(const KeywordTable& table, const Jx_XString& text) {
  const int32_t* value = table.Lookup(text);
  return value ? *value : -1;
}

// Maps the -1 of an unknown word to the default kind. "static" gives 2, while "Static" or an empty
// word gives 4, the same number as "dynamic". The keyword "default" is a known word and gives 1,
// not JX_DEFAULT_CACHE_KIND.
int JxCacheKindOf(const Jx_XString& word) {
  const int32_t kind = LookupKeyword(g_CacheKinds, word);
  return kind < 0 ? JX_DEFAULT_CACHE_KIND : kind;
}

// May run more than once: the tables are filled the first time only, but the rows are added to the
// given list on every call, so each list gets the whole family.
void InstallSystemFunctions(Jx_NativeFunctionList& functions) {
  // Message-box kinds are the icon flags of the message box.
  static const KeywordRow kMessageBoxKinds[] = {
      {u"default", 0}, {u"error", 16}, {u"question", 32}, {u"warning", 48}, {u"information", 64},
  };
  // JX_DEFAULT_CACHE_KIND in the header repeats the number of "dynamic" from this list;
  // renumbering the rows means checking that constant too.
  static const KeywordRow kCacheKinds[] = {
      {u"none", 0}, {u"default", 1}, {u"static", 2}, {u"session", 3}, {u"dynamic", 4}, {u"reload", 5},
  };
  // The format numbers of the clipboard services.
  static const KeywordRow kClipboardFormats[] = {
      {u"CF_TEXT", 0}, {u"CF_UNICODETEXT", 1}, {u"CF_CSV", 2},
  };
  // The counts 5, 6 and 3 are written by hand and have to follow the arrays above. A count that is
  // too small drops the last keywords, which then look up as -1; one that is too large reads past
  // the array.
  Fill(g_MessageBoxKinds, kMessageBoxKinds, 5);
  Fill(g_CacheKinds, kCacheKinds, 6);
  Fill(g_ClipboardFormats, kClipboardFormats, 3);
  int count = 0;
  const Jx_NativeFunctionRow* rows = JxSystemFunctionRows(count);
  // The tables are filled before the callbacks are handed over, so a callback reached through this
  // list finds its keywords in place.
  functions.Add(rows, count);
}
