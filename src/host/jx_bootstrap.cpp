/*
 * Reads the JSON bootstrap document of an application, applies its settings to the platform object
 * and loads the modules it names. Download fetches and decodes the document, and
 * ParseBootstrapBytes chooses the screen and the application entry and fills the module table.
 * RequestModulesAndUpdates then submits the loads and runs the update checks that are due, while
 * LoadModules and WaitModules handle one module kind per pass. Completions come in through
 * OnModuleLoaded, possibly on a load worker, so m_ModuleLock guards the table and m_ModuleEvent
 * wakes the waiting pass. Loading, cache and splash work goes through the object that Link
 * returns.
 */
#include "host/jx_bootstrap.h"

#include <jansson.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "basic/jx_array.h"
#include "basic/jx_compress.h"
#include "basic/jx_debugmsg.h"
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_saturate.h"
#include "host/jx_loadlink.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_systemwait.h"
#include "sysutil/jx_jsontext.h"
#include "sysutil/jx_systemutil_sysinfo.h"
#include "sysutil/jx_updateitem.h"

namespace {

// The runtime's own screen class, OS name and system type, which
// bootstraps compare against.
constexpr const char16_t* kOwnScreenClass = u"desktop";
constexpr const char16_t* kOwnOsName = u"windows";

Jx_XString StringMember(json_t* object, const char* key) { return JxJsonStringMember(object, key); }

bool IsNoCase(const Jx_XString& text, const char16_t* word) { return jx_wcsicmp(text.GetData(), word) == 0; }

// An address on a server (http or https).
bool IsRemote(const Jx_XString& address) {
  return jx_wcsnicmp(address.GetData(), u"http://", 7) == 0 || jx_wcsnicmp(address.GetData(), u"https://", 8) == 0;
}

// Whether a piece of `list` split at ',' equals `word` (any case).
bool ListHolds(const Jx_XString& list, const Jx_XString& word) {
  Jx_XStrArray pieces;
  pieces.Parse(list.GetData(), u",");
  for (int i = 0; i < pieces.GetSize(); ++i)
    if (jx_wcsicmp(pieces[i].GetData(), word.GetData()) == 0) return true;
  return false;
}

// The address up to its last separator: '\' when it holds "\\" from its
// seventh character on, else '/'.
Jx_XString BaseFolderOf(const Jx_XString& url) {
  const char16_t separator = url.Find(u"\\\\", 6) >= 0 ? u'\\' : u'/';
  const int last = url.ReverseFind(separator);
  return last >= 0 ? url.GetLeft(last + 1) : url;
}

int ToInt(const Jx_XString& text, int base) {
  return JxClampToInt32(StrToLongEx(text.GetData(), nullptr, base));
}

// A switch member of an application-definition entry: 1 true, 0 false,
// -1 neither ("true"/"false" texts in any case, or JSON booleans).
int SwitchMember(json_t* object, const char* key) {
  // A missing key gives null, which fails the three type tests below, so an absent switch ends as
  // -1 and callers leave their setting alone.
  json_t* value = json_object_get(object, key);
  if (json_is_true(value)) return 1;
  if (json_is_false(value)) return 0;
  if (!json_is_string(value)) return -1;
  Jx_XString text = JxJsonStringValue(value);
  if (IsNoCase(text, u"true")) return 1;
  if (IsNoCase(text, u"false")) return 0;
  return -1;
}

// A row of the table that GetStartupText searches. StartupTextId yields the ids from 205 up; 114
// and 115 are chosen by FailureText from the certificate state.
struct StartupText {
  int id;
  const char16_t* text;
};
const StartupText kStartupTexts[] = {
    {114, u"SSL VerifyCert failed. Click And Close"},
    {115, u"SSL ProxyInfo changed or GetProxyInfo failed. Click And Close"},
    {205, u"Cannot find the bootstrap files. Click the window to exit"},
    {206, u"The bootstrap files do not match the format. Click the window to exit."},
    {210, u"Failed to load the application. Click the window to exit."},
    {211, u"Failed to check the screen information for the application. Click the window to exit."},
    {212, u"Failed to check the App Information for the application. Click the window to exit."},
    {216, u"It does not support TLSv1, TLSv1.1. Click the window to exit."},
};

// Turns a start result into a text id: 1003 is a failed load, 1004 a refused document, 1005 no
// fitting screen, 1006 no fitting application entry and 1011 the load error that Download singles
// out. A result without a text of its own, such as -3, falls back to 210.
int StartupTextId(int code) {
  switch (code) {
    case 1003:
      return 205;
    case 1004:
      return 206;
    case 1005:
      return 211;
    case 1006:
      return 212;
    case 1011:
      return 216;
    default:
      return 210;
  }
}

// Owns the parsed tree, so every return path of a parser releases it. Members read from the tree
// are borrowed and end with it; texts must be copied out before. json_decref accepts null, so a
// failed parse needs no check. Do not copy a JsonDoc: both copies would release the same
// reference.
struct JsonDoc {
  json_t* root = nullptr;
  ~JsonDoc() { json_decref(root); }
};

}  // namespace

Jx_Bootstrap::Jx_Bootstrap(Jx_PlatformGlobal* platform)
    : m_pUpdateContext(new Jx_UpdateItemContext()), m_pPlatform(platform) {
  m_ModuleEvent.Create(true, false);
}

Jx_Bootstrap::~Jx_Bootstrap() = default;

// Asked for on each use, so a link set on the platform later takes effect with the next call.
// Until then the file link held by this object does the work.
Jx_BootstrapLink& Jx_Bootstrap::Link() {
  Jx_BootstrapLink* link = m_pPlatform->GetBootstrapLink();
  return link ? *link : m_FileLink;
}

// An id that is not in the table gives an empty text.
Jx_XString Jx_Bootstrap::GetStartupText(int id) {
  for (const StartupText& t : kStartupTexts)
    if (t.id == id) return Jx_XString(t.text);
  return Jx_XString();
}

Jx_XString Jx_Bootstrap::ReplaceDotSlash(const Jx_XString& address) const {
  Jx_XString out = address;
  out.Replace(u"./", m_strBaseFolder.GetData());
  return out;
}

// ---------------------------------------------------------------- parsing

int Jx_Bootstrap::ParseBootstrap(const Jx_XString& url, const Jx_XString& text) {
  const std::string utf8 = text.ToUtf8();
  return ParseBootstrapBytes(url, utf8.data(), utf8.size());
}

// Returns 1000 when the document is taken, 1004 when it is not a JSON object or lists too many
// modules, 1005 without a fitting screen and 1006 without a fitting application entry. The order
// matters: addresses are built from the base folder, the screen id selects the application entry,
// and ParseResource decides on local copies before any module is added. A return in the middle
// leaves the settings applied so far in place.
int Jx_Bootstrap::ParseBootstrapBytes(const Jx_XString& url, const char* data, size_t length) {
  Jx_PlatformGlobal& p = *m_pPlatform;
  // The base folder: up to the last separator, '\' when the address holds
  // "\\" from its seventh character on.
  m_strBaseFolder = BaseFolderOf(url);

  json_error_t error;
  JsonDoc doc;
  doc.root = json_loadb(data, length, 0, &error);
  // Only this error is worth a second try, since a syntax error would fail the same way again. The
  // second parse overwrites `error`, so the message below then speaks of the cleaned text.
  if (!doc.root && json_error_code(&error) == json_error_invalid_utf8) {
    // Bytes that are not UTF-8 read as their replacement characters, as
    // the text's conversion has always made them.
    const std::string clean = Jx_XString::FromUtf8(std::string_view(data, length)).ToUtf8();
    doc.root = json_loadb(clean.data(), clean.size(), 0, &error);
  }
  if (!doc.root) {
    Jx_XString message = Jx_XString::Format(u"ParseBootstrap error: on line %d: %s", error.line,
                                            Jx_XString::FromUtf8(error.text).GetData());
    p.TraceMessage(message, 1, 255);
    return 1004;
  }
  if (!json_is_object(doc.root)) {
    Jx_XString message(u"ParseBootstrap error: root_node is not an object");
    p.TraceMessage(message, 1, 255);
    return 1004;
  }
  m_strVersion = StringMember(doc.root, "version");
  json_t* runtime = json_object_get(doc.root, "runtime");
  // From here null stands for a missing runtime. The JSON lookups accept a null object and return
  // null, so the steps below need no test of their own; without a screen list the parse ends with
  // 1005.
  if (!json_is_object(runtime)) runtime = nullptr;
  json_t* target = json_object_get(runtime, "target");
  m_strTargetOs = json_is_object(target) ? StringMember(target, "os") : Jx_XString();

  // The screen.
  Jx_XString chosen;
  int decided;
  // The first bootstrap chooses by score and records the winner's id on the platform. One read
  // after that takes the other branch and must contain a screen of this id, or it is refused with
  // 1005.
  if (p.m_strScreenId.IsEmpty()) {
    decided = SearchScreenNode(runtime);
    chosen = m_strMatchedScreenId;
    if (decided == 0) p.m_strScreenId = chosen;
  } else {
    // The search's settings stay applied; its screen object does not.
    SearchScreenNode(runtime);
    chosen = m_strMatchedScreenId;
    p.DestroyScreenObject();
    decided = MakeScreenNode(runtime, p.m_strScreenId);
  }
  m_strMatchedScreenId = chosen;
  if (decided == -1) return 1005;

  ParseResource(runtime, url);

  // The engine and module update checks go out with the modules
  // (RequestModulesAndUpdates), not before them.
  m_bUpdateDue = p.m_hToolWindow == 0 && jx_wcsnicmp(url.GetData(), u"file://", 7) != 0 &&
                 IsNoCase(p.m_strAutoUpdate, u"auto") && json_is_object(json_object_get(runtime, "resource"));

  // A bootstrap read again lists its own modules, not those of the last
  // one (a document refused above leaves the table as it was).
  {
    Jx_AutoLock lock(m_ModuleLock);
    m_Modules.RemoveAll();
  }
  m_bTooManyModules = false;
  Jx_XString engine[4];  // engineurl, enginesetupkey, engineversion, toolkey
  // The table has to be emptied before this call, because it already adds the launch document and
  // its forms. It also needs the screen id settled above.
  if (MakeVadlNode(runtime, p.m_strScreenId, engine) == -1) return 1006;
  p.SetSetupEnginePath(engine[2], engine[3]);

  ParseModuleList(runtime, "framework", JX_BOOTSTRAP_FRAMEWORK);
  ParseModuleList(runtime, "component", JX_BOOTSTRAP_COMPONENT);
  Jx_XString icon;
  // A result of -1 means that a plain text entry was met, so the list is read again as plain
  // addresses. Modules added before that entry stay in the table, the second reading passes over
  // objects, and an icon found on the way is dropped.
  if (ParseEnvironment(runtime, icon) == -1) {
    ParseModuleList(runtime, "environment", JX_BOOTSTRAP_ENVIRONMENT);
  } else if (!icon.IsEmpty()) {
    p.m_strAppIconUrl = ReplaceDotSlash(icon);
  }
  ParseModuleList(runtime, "form", JX_BOOTSTRAP_APPLICATION);
  if (m_bTooManyModules) {
    // The start waits for every module: a list without end never starts.
    Jx_XString message = Jx_XString::Format(u"ParseBootstrap error: more than %d modules", p.m_nMaxBootstrapModules);
    p.TraceMessage(message, 1, 255);
    // Emptying the table keeps a later RequestModules from submitting loads for the refused
    // document.
    Jx_AutoLock lock(m_ModuleLock);
    m_Modules.RemoveAll();
    return 1004;
  }
  ParseProtocolAdaptors(runtime);
  ParseUserFonts(runtime);
  return 1000;
}

// The scores lie ten apart, while the extras in ChooseScreen add at most 5 + 1 = 6, so an
// operating system or locale match never outweighs a better type. An unlisted type scores 0 and
// can still win by its extras when nothing better is there.
int Jx_Bootstrap::ScoreScreenType(const Jx_XString& own, const Jx_XString& type) {
  if (own != kOwnScreenClass) return 0;
  static const struct {
    const char16_t* type;
    int score;
  } kScores[] = {{u"desktop", 100}, {u"mobile_large", 90}, {u"mobile_medium", 80}, {u"mobile_small", 70}};
  for (const auto& s : kScores)
    if (type == s.type) return s.score;
  return 0;
}

// Serves both the searched and the named screen: `search` only selects the log wording and whether
// the screen's id is handed back in `id`. Settings the screen does not mention stay as they were.
// The four disable flags are only raised here; a "true" does not lower a flag raised earlier.
void Jx_Bootstrap::ApplyScreen(json_t* screen, int search, Jx_XString& id) {
  Jx_PlatformGlobal& p = *m_pPlatform;
  m_ScreenValues.RemoveAll();
  const char* key;
  json_t* member;
  json_object_foreach(screen, key, member) {
    // Only text members count: a JSON boolean or number is passed over, unlike in the application
    // entry, where SwitchMember takes both texts and booleans.
    if (!json_is_string(member)) continue;
    const Jx_XString name = Jx_XString::FromUtf8(key);
    const Jx_XString value = JxJsonStringValue(member);
    if (!name.IsEmpty() && !value.IsEmpty()) {
      // Name and value are added together or not at all, so the flat list keeps each name at an
      // even index with its value right after it.
      m_ScreenValues.Add(name);
      m_ScreenValues.Add(value);
    }
    if (IsNoCase(name, u"dnsquery")) {
      p.m_nDnsQuery = IsNoCase(value, u"request") ? 1 : 0;
    } else if (IsNoCase(name, u"enablecache")) {
      if (IsNoCase(value, u"false")) p.m_nCacheDisabled = 1;
    } else if (IsNoCase(name, u"enableclipboard")) {
      if (IsNoCase(value, u"false")) p.m_nClipboardDisabled = 1;
    } else if (IsNoCase(name, u"enablecookie")) {
      if (IsNoCase(value, u"false")) p.m_nCookieDisabled = 1;
    } else if (IsNoCase(name, u"enablescreencapture")) {
      if (IsNoCase(value, u"false")) p.m_nScreenCaptureDisabled = 1;
    } else if (IsNoCase(name, u"enableinspector")) {
      if (IsNoCase(value, u"false")) p.m_nEnableInspector = 0;
      if (IsNoCase(value, u"true")) p.m_nEnableInspector = 1;
      JxDebugMsg(search ? u"chrome inspector 02 : [SEARCH SCREEN NODE] set enable inspector = %s\r\n"
                        : u"chrome inspector 02 : [MAKE SCREEN NODE] set enable inspector = %s\r\n",
                 value.GetData());
    } else if (IsNoCase(name, u"filesecurelevel")) {
      // Every value other than "all" and "0" gives level 1, an empty or misspelled one included.
      p.m_nFileSecureLevel = (IsNoCase(value, u"all") || value == u"0") ? 0 : 1;
    } else if (IsNoCase(name, u"networksecurelevel")) {
      p.m_nNetworkSecureLevel = (IsNoCase(value, u"all") || value == u"0") ? 0 : 1;
    } else if (IsNoCase(name, u"httpretry")) {
      m_nHttpRetry = ToInt(value, 0);
    } else if (IsNoCase(name, u"httptimeout")) {
      const int seconds = ToInt(value, 10);
      // 0 stands for no time-out given: "-5" is stored as 0, and WaitModules then reckons with 30
      // seconds.
      p.m_nHttpTimeout = seconds < 1 ? 0 : seconds;
    } else if (IsNoCase(name, u"usehttpkeepalive")) {
      p.m_nKeepAlive = IsNoCase(value, u"true") ? 1 : 0;
    } else if (IsNoCase(name, u"id") && search) {
      id = value;
    }
  }
  p.ReplaceScreenObject(m_ScreenValues);
}

// The matched id is cleared first, so a failed search leaves it empty. A chosen screen without an
// id also returns -1, though its settings have been applied by then.
int Jx_Bootstrap::SearchScreenNode(json_t* runtime) {
  m_strMatchedScreenId = Jx_XString();
  json_t* choice = ChooseScreen(runtime);
  if (!choice) return -1;
  Jx_XString id;
  ApplyScreen(choice, 1, id);
  m_strMatchedScreenId = id;
  return id.IsEmpty() ? -1 : 0;
}

// Changes nothing, so ListLastStart can ask the same question about a cached document. A
// "mobile_large" screen naming both this operating system and the locale scores 90 + 5 + 1 = 96
// and still loses to a plain "desktop" screen with 100. Null comes back when no screen scores
// above 0.
json_t* Jx_Bootstrap::ChooseScreen(json_t* runtime) const {
  json_t* screens = json_object_get(runtime, "screen");
  if (!json_is_array(screens)) return nullptr;
  Jx_XString locale = Jx_SystemUtil::GetLocale();
  if (locale.GetLength() < 2) locale = u"en";
  int best = 0;
  json_t* choice = nullptr;
  for (size_t i = 0; i < json_array_size(screens); ++i) {
    json_t* screen = json_array_get(screens, i);
    if (!json_is_object(screen)) continue;
    int score = 0;
    const Jx_XString type = StringMember(screen, "type");
    if (type.HasBlock()) score += ScoreScreenType(kOwnScreenClass, type);
    const Jx_XString os = StringMember(screen, "specifiedos");
    if (os.HasBlock() && ListHolds(os, kOwnOsName)) score += 5;
    const Jx_XString locales = StringMember(screen, "specifiedlocale");
    if (locales.HasBlock() && ListHolds(locales, locale)) score += 1;
    // Only a higher score replaces the choice, so of two equal screens the one listed first wins.
    if (score > best) {
      best = score;
      choice = screen;
    }
  }
  return choice;
}

// An empty id finds nothing, and entries without an id are passed over. Ids compare in any case
// and the first match wins.
json_t* Jx_Bootstrap::ScreenById(json_t* runtime, const Jx_XString& id) {
  json_t* screens = json_object_get(runtime, "screen");
  if (!json_is_array(screens) || id.IsEmpty()) return nullptr;
  for (size_t i = 0; i < json_array_size(screens); ++i) {
    json_t* screen = json_array_get(screens, i);
    if (!json_is_object(screen)) continue;
    const Jx_XString own = StringMember(screen, "id");
    if (own.HasBlock() && IsNoCase(own, id.GetData())) return screen;
  }
  return nullptr;
}

// Looks the screen up before anything is applied, so an unknown id returns -1 and leaves the
// settings untouched.
int Jx_Bootstrap::MakeScreenNode(json_t* runtime, const Jx_XString& id) {
  json_t* screen = ScreenById(runtime, id);
  if (!screen) return -1;
  Jx_XString ignored;
  ApplyScreen(screen, 0, ignored);
  return 0;
}

// Fills the update context, which CheckEngineUpdate reads later, and decides on the local-copy
// mode. It has to run before the module lists are parsed, because ModuleAddress tests that mode
// for each module.
void Jx_Bootstrap::ParseResource(json_t* runtime, const Jx_XString& url) {
  Jx_PlatformGlobal& p = *m_pPlatform;
  json_t* resource = json_object_get(runtime, "resource");
  if (!json_is_object(resource)) return;
  m_pUpdateContext->LoadResourceNode(url, resource, m_strBaseFolder);
  Jx_UpdateItem* item = m_pUpdateContext->FindUpdateItem(u"windows");
  json_t* windows = json_object_get(resource, "windows");
  const Jx_XString type = json_is_object(windows) ? StringMember(windows, "updatetype") : Jx_XString();
  // A type of fewer than three characters leaves the update type as it is. So does a text that
  // begins like one of the known words but is another word; a different first letter sets 0.
  if (type.GetLength() > 2) {
    switch (type.GetAt(0)) {
      case u'l':
      case u'L':
        if (IsNoCase(type, u"local")) p.m_nUpdateType = 16;
        break;
      case u'u':
      case u'U':
        if (IsNoCase(type, u"update")) p.m_nUpdateType = 17;
        break;
      case u's':
      case u'S':
        if (IsNoCase(type, u"server")) p.m_nUpdateType = 0;
        break;
      default:
        p.m_nUpdateType = 0;
    }
  }
  if (!IsNoCase(type, u"update") || !item) return;
  Jx_OSItem* common = item->FindOSItem(u"common");
  // Without a "common" entry the index starts at -1 and the loop does not run. One resource of any
  // of the four kinds is enough to turn the local-copy mode on, so the search stops there.
  for (int i = common ? common->m_Resources.GetSize() - 1 : -1; i >= 0; --i) {
    const Jx_XString& kind = common->m_Resources[i]->m_strType;
    if (IsNoCase(kind, u"engine") || IsNoCase(kind, u"file") || IsNoCase(kind, u"module") ||
        IsNoCase(kind, u"resource")) {
      p.m_nLocalCopyMode = 1;
      break;
    }
  }
  if (p.m_nLocalCopyMode) p.MakeCloneLocalProjectPath();
}

// The engine update runs only when it is allowed and version, address and key are all present. A
// result of 0 or -3 ends this run: the quit is posted, and -3 goes up to RequestModulesAndUpdates,
// which records it as the start result. After any other result the start goes on with the module
// updates.
int Jx_Bootstrap::CheckEngineUpdate() {
  Jx_XString version, address, key;
  m_pUpdateContext->GetEngineUpdateInfo(version, address, key);
  if (m_pPlatform->IsEngineUpdateAllowed() && !version.IsEmpty() && !address.IsEmpty() && !key.IsEmpty()) {
    const int result = Link().RunEngineUpdate(m_pPlatform, version, address, key);
    if (result == 0 || result == -3) {
      Link().PostQuit(0);
      return -3;
    }
  }
  return m_pUpdateContext->UpdateModules(m_pPlatform);
}

// Fills `engine` in the order address, setup key, version, tool key, so the caller must pass room
// for four texts. Without a fitting entry it returns -1 before changing anything.
int Jx_Bootstrap::MakeVadlNode(json_t* runtime, const Jx_XString& screenId, Jx_XString* engine) {
  Jx_PlatformGlobal& p = *m_pPlatform;
  json_t* entry = ChooseVadl(runtime, screenId);
  if (!entry) return -1;
  const Jx_XString address = VadlModules(entry, [this](const Jx_XString& listed) {
    AddModule(listed, JX_BOOTSTRAP_APPLICATION);
  });
  // An address with a scheme is taken as it stands, and "./main.xml" gets the base folder. When
  // the entry names no address, the former definition address stays.
  if (address.HasBlock()) m_strVadlUrl = address.Find(u"://") >= 0 ? address : ReplaceDotSlash(address);
  // Pairs each switch with the platform flag it raises. Only an explicit false raises the flag; a
  // missing or true switch leaves what the screen decided.
  static const struct {
    const char* name;
    int Jx_PlatformGlobal::*field;
  } kDisables[] = {{"enableclipboard", &Jx_PlatformGlobal::m_nClipboardDisabled},
                   {"enablescreencapture", &Jx_PlatformGlobal::m_nScreenCaptureDisabled},
                   {"enablecache", &Jx_PlatformGlobal::m_nCacheDisabled},
                   {"enablecookie", &Jx_PlatformGlobal::m_nCookieDisabled}};
  for (const auto& d : kDisables)
    if (SwitchMember(entry, d.name) == 0) p.*d.field = 1;
  // The presence test keeps the debug line out of the log for entries without the switch. A value
  // that is neither true nor false leaves the setting unchanged.
  if (json_object_get(entry, "enableinspector")) {
    const int inspector = SwitchMember(entry, "enableinspector");
    if (inspector >= 0) p.m_nEnableInspector = inspector;
    JxDebugMsg(u"chrome inspector 02 : [MAKE VADL NODE] set enable inspector = %d\r\n", p.m_nEnableInspector);
  }
  engine[0] = StringMember(entry, "engineurl");
  if (engine[0].HasBlock()) engine[0] = ReplaceDotSlash(engine[0]);
  engine[1] = StringMember(entry, "enginesetupkey");
  engine[2] = StringMember(entry, "engineversion");
  engine[3] = StringMember(entry, "toolkey");
  return 0;
}

// The first fitting entry wins, and one without a screenid fits every screen. Order in the
// document therefore matters: such an entry placed first hides all those after it.
json_t* Jx_Bootstrap::ChooseVadl(json_t* runtime, const Jx_XString& screenId) {
  json_t* list = json_object_get(runtime, "vadl");
  if (!json_is_array(list)) return nullptr;
  for (size_t i = 0; i < json_array_size(list); ++i) {
    json_t* e = json_array_get(list, i);
    if (!json_is_object(e)) continue;
    const Jx_XString ids = StringMember(e, "screenid");
    if (!ids.HasBlock() || ListHolds(ids, screenId)) return e;
  }
  return nullptr;
}

// Walks the addresses of an entry for MakeVadlNode and ListLastStart, each of which passes its own
// `each`, so both see the same modules in the same order. With a quick-view address set, only the
// "quickview" member is reported and the forms are left out. The returned address is as listed,
// without the base folder.
Jx_XString Jx_Bootstrap::VadlModules(json_t* entry, const std::function<void(const Jx_XString&)>& each) const {
  const bool quickView = !m_pPlatform->m_strQuickViewUrl.IsEmpty();
  const Jx_XString address = StringMember(entry, quickView ? "quickview" : "launch");
  if (address.HasBlock()) each(address);
  json_t* forms = json_object_get(entry, "form");
  if (!quickView && json_is_array(forms))
    for (size_t i = 0; i < json_array_size(forms); ++i) {
      json_t* form = json_array_get(forms, i);
      if (json_is_string(form)) each(JxJsonStringValue(form));
    }
  return address;
}

// Works out where a module loads from without touching the table, so AddModule and ListLastStart
// get the same answer. A folder option for frameworks or components replaces the listed folder;
// otherwise the address is kept or completed with the base folder. `refused` is set on every call.
// m_strBaseFolder must belong to the document being read.
Jx_XString Jx_Bootstrap::ModuleAddress(const Jx_XString& listed, int kind, bool& refused) const {
  Jx_PlatformGlobal& p = *m_pPlatform;
  Jx_XString address;
  const Jx_XString& folderOption = kind == JX_BOOTSTRAP_FRAMEWORK   ? p.m_strFrameworkPath
                                   : kind == JX_BOOTSTRAP_COMPONENT ? p.m_strComponentUrl
                                                                    : Jx_XString::_JxNullString;
  if (!folderOption.IsEmpty()) {
    Jx_XString folder = folderOption;
    const char16_t c0 = folder.GetAt(0);
    const char16_t c2 = folder.GetLength() > 2 ? folder.GetAt(2) : 0;
    if (c0 == u'\\' || c0 == u'/' || c2 == u'\\' || c2 == u'/') folder.Insert(0, u"file://");
    const int scheme = folder.Find(u"://");
    if (scheme >= 0 && folder.Find(u"file:////") < 0) {
      Jx_XString rest = folder.GetMid(scheme + 3);
      rest.Replace(u"//", u"/");
      rest.Replace(u"\\", u"/");
      rest.Replace(u"//", u"/");
      folder = folder.GetLeft(scheme + 3);
      folder.Append(rest);
    }
    Jx_XString rest = listed;
    const char16_t* marks[2] = {kind == JX_BOOTSTRAP_FRAMEWORK ? u"/drovanalib/framework/" : u"/drovanalib/component/",
                                kind == JX_BOOTSTRAP_FRAMEWORK ? u"/drovana14lib/framework/"
                                                               : u"/drovana14lib/component/"};
    // Cuts off everything up to and including the mark, so only the part below the library folder
    // is added to the option's folder. A listed address without a mark is added whole.
    for (const char16_t* mark : marks) {
      const int at = rest.Find(mark);
      if (at >= 0) rest = rest.GetMid(at + static_cast<int>(jx_wcslen(mark)));
    }
    address = folder;
    if (address.IsEmpty() || address.GetAt(address.GetLength() - 1) != u'/') address.Append(u"/");
    address.Append(rest);
  } else {
    address = listed.Find(u"://") >= 0 ? listed : ReplaceDotSlash(listed);
  }
  // A bootstrap from a server names modules on servers: a local file it
  // names would run at start-up with nobody asked.
  refused = folderOption.IsEmpty() && IsRemote(m_strBaseFolder) && !address.IsEmpty() &&
            (jx_wcsnicmp(address.GetData(), u"file:", 5) == 0 || address.GetAt(0) == u'/' ||
             address.GetAt(0) == u'\\');
  // The local copy is taken only when it is there on disk. A refused module keeps its address, so
  // the report in TakeUnsubmitted names what the bootstrap listed.
  if (p.m_nLocalCopyMode && !refused) {
    const Jx_XString local = p.TransCloseLocalPath(address);
    if (!local.IsEmpty() && Jx_Dir::IsExist(Jx_BootstrapFileLink::LocalPath(local))) address = local;
  }
  return address;
}

// The table is keyed by the finished address, so a module that appears in two lists is loaded once
// and keeps the kind of the list read first. The address is built before the lock is taken, as
// that may look at the disk.
void Jx_Bootstrap::AddModule(const Jx_XString& listed, int kind) {
  Jx_PlatformGlobal& p = *m_pPlatform;
  bool refused = false;
  const Jx_XString address = ModuleAddress(listed, kind, refused);
  // Loads asked for before the bootstrap arrived may report meanwhile.
  Jx_AutoLock lock(m_ModuleLock);
  if (m_Modules.Lookup(address)) return;
  // Tested after the duplicate check, so repeating a known module never counts against the limit.
  // The flag makes ParseBootstrapBytes refuse the whole document rather than start with part of
  // its modules.
  if (m_Modules.GetCount() >= p.m_nMaxBootstrapModules) {
    m_bTooManyModules = true;
    return;
  }
  Jx_BootstrapModule module;
  module.m_nKind = kind;
  module.m_nRefused = refused ? 1 : 0;
  const int slash = listed.ReverseFind(u'/');
  module.m_strFileName = slash >= 0 ? listed.GetMid(slash + 1) : Jx_XString(u"");
  module.m_strUrl = address;
  m_Modules.Add(address, module);
}

int Jx_Bootstrap::ParseModuleList(json_t* runtime, const char* member, int kind) {
  json_t* list = json_object_get(runtime, member);
  if (!json_is_array(list)) return 0;
  for (size_t i = 0; i < json_array_size(list); ++i) {
    json_t* e = json_array_get(list, i);
    if (json_is_string(e)) AddModule(JxJsonStringValue(e), kind);
  }
  return 0;
}

// Reads entries of the object form, each with an icon, a file or both. When several name an icon,
// the last one that is not blank is used. A missing list is no error and returns 0.
int Jx_Bootstrap::ParseEnvironment(json_t* runtime, Jx_XString& icon) {
  json_t* list = json_object_get(runtime, "environment");
  if (!json_is_array(list)) return 0;
  for (size_t i = 0; i < json_array_size(list); ++i) {
    json_t* e = json_array_get(list, i);
    if (json_is_string(e)) return -1;
    if (!json_is_object(e)) continue;
    const Jx_XString iconValue = StringMember(e, "icon");
    if (iconValue.HasBlock()) icon = iconValue;
    const Jx_XString file = StringMember(e, "file");
    if (file.HasBlock()) AddModule(file, JX_BOOTSTRAP_ENVIRONMENT);
  }
  return 0;
}

int Jx_Bootstrap::ParseProtocolAdaptors(json_t* runtime) {
  json_t* protocol = json_object_get(runtime, "protocol");
  if (!json_is_object(protocol)) return 0;
  json_t* adaptors = json_object_get(protocol, "adaptors");
  for (size_t i = 0; json_is_array(adaptors) && i < json_array_size(adaptors); ++i) {
    json_t* a = json_array_get(adaptors, i);
    if (!json_is_object(a)) continue;
    Jx_XString name = StringMember(a, "protocolname"), module = StringMember(a, "modulename"),
               target = StringMember(a, "targetpath");
    m_pPlatform->LoadProtocolAdaptor(module, target, name);
  }
  return 0;
}

int Jx_Bootstrap::ParseUserFonts(json_t* runtime) {
  json_t* fonts = json_object_get(runtime, "userfont");
  for (size_t i = 0; json_is_array(fonts) && i < json_array_size(fonts); ++i) {
    json_t* f = json_array_get(fonts, i);
    if (!json_is_object(f)) continue;
    const Jx_XString family = StringMember(f, "font-family"), style = StringMember(f, "font-style"),
                     weight = StringMember(f, "font-weight"), local = StringMember(f, "local-font-family");
    // A font needs all four texts. An incomplete one is skipped and the rest are still read.
    if (family.IsEmpty() || style.IsEmpty() || weight.IsEmpty() || local.IsEmpty()) continue;
    m_pPlatform->AddUserFont(family, style, weight, local);
  }
  return 0;
}

// ---------------------------------------------------------------- download

namespace {

// Used for the body as sent and for the decoded document alike. Both end as 1004, the same code as
// a malformed document.
int RefuseTooLarge(Jx_PlatformGlobal& p, int64_t limit) {
  Jx_XString message = Jx_XString::Format(u"ParseBootstrap error: larger than %d bytes", static_cast<int>(limit));
  p.TraceMessage(message, 1, 255);
  return 1004;
}

}  // namespace

// Returns 1000 on success, 1003 when nothing could be loaded, 1010 for a refused certificate, else
// the code of the refused document. The modules of the cached copy are submitted first, before the
// bootstrap itself is asked for.
unsigned Jx_Bootstrap::Download(const Jx_XString& url) {
  Jx_PlatformGlobal& p = *m_pPlatform;
  Jx_PlatformGlobal::RunPendingDeletes();
  RevalidateLastStart(url);
  Jx_Buffer data;
  // Cleared before the load, so the tests below see only a problem that this load has met.
  p.m_strCertProblem.Empty();
  int got = Link().LoadBootstrap(m_pPlatform, url, data);
  // State -5 leaves the decision open: a certificate already allowed passes unasked, and the user
  // is asked about any other. State -1 with a recorded problem, tested further down, is refused
  // without a question.
  if (p.m_nSSLState == -5) {
    if (!p.IsTrustPrivateCert(url, p.m_strCertDescription) && !p.CallUserConfirm(url, 2, 1, p.m_strCertDescription))
      return RefuseCertificate(url);
    // The handshake stopped before anything was sent: the load is made
    // again and now meets a certificate the run allows. One the server
    // changed meanwhile is not what the user allowed.
    p.m_nSSLState = 0;
    data = Jx_Buffer();
    got = Link().LoadBootstrap(m_pPlatform, url, data);
    if (p.m_nSSLState == -5) return RefuseCertificate(url);
  }
  if (p.m_nSSLState == -1 && !p.m_strCertProblem.IsEmpty()) return RefuseCertificate(url);
  // A bootstrap is a few hundred kilobytes: one past the limit (as sent or
  // decoded) is refused before it costs more, and the document is parsed
  // from its decoded bytes, which go as soon as the tree is built. The load
  // stops at the limit too; what it cut off is no missing file.
  const int64_t limit = p.m_nMaxBootstrapBytes > 0 ? p.m_nMaxBootstrapBytes : 1;
  if (got != JX_BOOTSTRAP_LOAD_TOO_LARGE && (got != JX_BOOTSTRAP_LOAD_DATA || data.GetLength() <= 0)) {
    // Only a server's answer makes the last start's copy suspect: one that
    // could not be reached leaves it for the next start.
    if (got != JX_BOOTSTRAP_LOAD_UNANSWERED) Link().DeleteCacheData(url);
    // Error 10402 gets its own start result, 1011, which selects the text about the TLS versions.
    // The return value is 1003 either way, so only m_nStartResult tells the two apart.
    p.m_nStartResult = p.m_nLastLoadError == 10402 ? 1011 : 1003;
    // The user left during the wait: nothing is left to tell.
    if (JxPortLeaveAsked()) return 1003;
    ShowFailureText(!IsNoCase(p.m_strSplashMessage, u"none"));
    return 1003;
  }
  int code = 0;
  if (got == JX_BOOTSTRAP_LOAD_TOO_LARGE || data.GetLength() > limit) {
    code = RefuseTooLarge(p, limit);
  } else {
    Jx_Compress decoder;
    // The size test above saw only the bytes as sent. A small compressed body can grow far beyond
    // them, so the decoder has to stop at the limit as well.
    decoder.SetOutputLimit(limit);
    Jx_Buffer decoded;
    const int rc = decoder.DecodeData(data, decoded);
    data = Jx_Buffer();
    if (rc == JX_COMPRESS_ELIMIT || decoded.GetLength() > limit) {
      code = RefuseTooLarge(p, limit);
    } else {
      // A body that claims the compressed form but does not decode is no
      // bootstrap either: it parses as empty text.
      const bool empty = rc < 0 || decoded.GetLength() <= 0;
      // Empty text is no JSON document, so this case ends as 1004 and takes the same way out as
      // any refused bootstrap.
      code = ParseBootstrapBytes(url, empty ? "" : reinterpret_cast<const char*>(decoded.GetData()),
                                 empty ? 0 : static_cast<size_t>(decoded.GetLength()));
    }
  }
  m_strText.Empty();
  if (code == 1000) {
    // From now on the platform's bootstrap address is that of the launch document found by
    // MakeVadlNode, not the address downloaded here.
    p.m_strBootstrapUrl = m_strVadlUrl;
    return 1000;
  }
  // Without this the next start would meet the same refused document in the cache again.
  Link().DeleteCacheData(url);
  p.m_nStartResult = code;
  ShowFailureText(!IsNoCase(p.m_strSplashMessage, u"none"));
  return static_cast<unsigned>(code);
}

// The state is set to -1 before the text is shown, because FailureText chooses the certificate
// message by it.
unsigned Jx_Bootstrap::RefuseCertificate(const Jx_XString& url) {
  Jx_PlatformGlobal& p = *m_pPlatform;
  p.m_nSSLState = -1;
  if (!p.m_strCertProblem.IsEmpty()) p.LogCertificateProblem(url);
  ShowFailureText(!IsNoCase(p.m_strSplashMessage, u"none"));
  return 1010;
}

void Jx_Bootstrap::ShowFailureText(int hold) {
  if (hold)
    HoldSplashWnd();
  else
    DestroySplashWnd();
}

namespace {

// The certificate state outranks the start result: with state -1 the text is 114 whatever
// m_nStartResult holds.
Jx_XString FailureText(const Jx_PlatformGlobal& p) {
  int id = StartupTextId(p.m_nStartResult);
  if (p.m_nSSLState == -1) id = 114;
  if (p.m_nSSLState == -3) id = 115;
  // A certificate refused for another name or a date says which.
  if (id == 114 && !p.m_strCertProblem.IsEmpty())
    return Jx_XString::Format(u"SSL VerifyCert failed: %s. Click And Close", p.m_strCertProblem.GetData());
  return Jx_Bootstrap::GetStartupText(id);
}

}  // namespace

void Jx_Bootstrap::HoldSplashWnd() { Link().ShowStartupText(m_pPlatform, FailureText(*m_pPlatform), 1); }

void Jx_Bootstrap::DestroySplashWnd() { Link().ShowStartupText(m_pPlatform, FailureText(*m_pPlatform), 0); }

// ---------------------------------------------------------------- modules

void Jx_Bootstrap::Unmark(const Jx_XStrArray& addresses, int from) {
  // The caller must hold m_ModuleLock. Only a mark of 1 is taken back; a -1 from a failed
  // submission stays, so that the module's pass can report it.
  for (int i = from; i < addresses.GetSize(); ++i)
    for (int j = 0; j < m_Modules.GetCount(); ++j) {
      Jx_BootstrapModule& module = m_Modules.GetValueAt(j);
      if (module.m_nSubmitted == 1 && module.m_strUrl == addresses[i]) module.m_nSubmitted = 0;
    }
}

// Collects the modules of a kind and marks them in one go under the lock, so no two callers submit
// the same one. Returns 1 with the addresses, which may be none, 0 when a refused module is met
// and -1 when an earlier submission failed. With `forPass` false, refused modules are passed over
// in silence.
int Jx_Bootstrap::TakeUnsubmitted(int kind, Jx_XStrArray& addresses, bool forPass) {
  Jx_PlatformGlobal& p = *m_pPlatform;
  Jx_AutoLock lock(m_ModuleLock);
  // A pass that cannot go on takes nothing.
  auto fail = [&](int code) {
    // The caller gets an empty list and submits nothing, so marks set in this call would leave
    // modules waiting for loads that were never sent.
    Unmark(addresses, 0);
    addresses.RemoveAll();
    return code;
  };
  for (int i = 0; i < m_Modules.GetCount(); ++i) {
    Jx_BootstrapModule& module = m_Modules.GetValueAt(i);
    if (module.m_nKind != kind || (module.m_nRefused && !forPass)) continue;
    if (module.m_nRefused) {
      Jx_XString line = Jx_XString::Format(
          u"[Bootstrap:FAIL] URL:%s refused: a bootstrap from a server loads no local module\n",
          module.m_strUrl.GetData());
      p.m_nStartErrorFlag = 1;
      // The line goes in as an argument and not as the format, because an address may hold percent
      // signs, as in "%20".
      p.InitializeErrorLog(u"%s", line.GetData());
      p.TraceMessage(line, 1, 255);
      return fail(0);
    }
    if (module.m_nSubmitted < 0) return fail(-1);
    if (module.m_nSubmitted) continue;
    // Looked up again because an update may have brought the local copy after AddModule built the
    // address. Only m_strUrl changes, not the table's key, so the rest of the code finds a module
    // by comparing m_strUrl.
    if (p.m_nLocalCopyMode) {
      const Jx_XString local = p.TransCloseLocalPath(module.m_strUrl);
      if (!local.IsEmpty() && Jx_Dir::IsExist(Jx_BootstrapFileLink::LocalPath(local))) module.m_strUrl = local;
    }
    module.m_nSubmitted = 1;
    addresses.Add(module.m_strUrl);
  }
  return 1;
}

int Jx_Bootstrap::SubmitTaken(const Jx_XStrArray& addresses) {
  // The loads are submitted outside the table's lock, since their
  // completion may take it on a load worker.
  for (int i = 0; i < addresses.GetSize(); ++i) {
    // The first failure ends the batch. With a, b and c where b fails, a stays at 1, b becomes -1
    // and c goes back to 0; a later TakeUnsubmitted that reaches b returns -1.
    if (Link().SubmitModuleLoad(m_pPlatform, addresses[i], m_strVadlUrl, m_nHttpRetry)) continue;
    Jx_AutoLock lock(m_ModuleLock);
    for (int j = 0; j < m_Modules.GetCount(); ++j) {
      Jx_BootstrapModule& module = m_Modules.GetValueAt(j);
      if (module.m_nSubmitted == 1 && module.m_strUrl == addresses[i]) module.m_nSubmitted = -1;
    }
    // The later ones were not tried.
    Unmark(addresses, i + 1);
    return 0;
  }
  return 1;
}

namespace {

// What tells a local copy's change: its time and size, or that it is not
// there.
struct LocalStamp {
  Jx_XString address;  // where the module loads from, or its local copy
  bool exists = false;
  std::filesystem::file_time_type time;
  uintmax_t size = 0;
  // Two absent files are equal whatever their other fields hold, since time and size mean
  // something only for a file that exists. The address is not compared.
  bool operator==(const LocalStamp& o) const {
    return exists == o.exists && (!exists || (time == o.time && size == o.size));
  }
};

// The error-code forms of the file calls are used, so a missing file gives a stamp with `exists`
// false and not an exception.
LocalStamp StampOf(const Jx_XString& address) {
  LocalStamp stamp;
  stamp.address = address;
  std::error_code error;
  const std::filesystem::path path(Jx_BootstrapFileLink::LocalPath(address).ToUtf8());
  stamp.time = std::filesystem::last_write_time(path, error);
  if (error) return stamp;
  stamp.size = std::filesystem::file_size(path, error);
  stamp.exists = !error;
  return stamp;
}

}  // namespace

// The module loads go out first, so the update checks do not hold them back. The checks run once
// for each parsed bootstrap, since the due flag is cleared before they start. Returns -3 when the
// run has to end for an engine update, else 0.
int Jx_Bootstrap::RequestModulesAndUpdates() {
  Jx_PlatformGlobal& p = *m_pPlatform;
  RequestModules();
  if (!m_bUpdateDue) return 0;
  m_bUpdateDue = false;
  // The module set may bring new local copies of the modules on their way:
  // each module's local copy is looked at before and after the checks.
  std::vector<LocalStamp> before;
  // The stamps are matched to the modules by index, so the table must keep its order until the
  // second look. The lock is given up in between, which lets OnModuleLoaded record arrivals during
  // the checks. Outside the local-copy mode the list stays empty and the second look is skipped.
  if (p.m_nLocalCopyMode) {
    Jx_AutoLock lock(m_ModuleLock);
    for (int i = 0; i < m_Modules.GetCount(); ++i) {
      const Jx_XString& url = m_Modules.GetValueAt(i).m_strUrl;
      before.push_back(StampOf(IsRemote(url) ? p.TransCloseLocalPath(url) : url));
    }
  }
  if (CheckEngineUpdate() == -3) {
    p.m_nStartResult = -3;
    return -3;
  }
  if (before.empty()) return 0;
  // A module whose local copy the update changed is taken again, from
  // that copy, by its pass; what its first load from the server brings
  // finds no entry of its address. (A load of the same local file still
  // on its way may bring either version.)
  Jx_AutoLock lock(m_ModuleLock);
  for (int i = 0; i < m_Modules.GetCount() && i < static_cast<int>(before.size()); ++i) {
    Jx_BootstrapModule& module = m_Modules.GetValueAt(i);
    if (module.m_nSubmitted != 1 || before[i].address.IsEmpty()) continue;
    const LocalStamp after = StampOf(before[i].address);
    if (after == before[i]) continue;
    if (after.exists) module.m_strUrl = after.address;
    // The entry goes back to its state before loading, so that LoadModules submits it again. A
    // text that has already arrived is dropped with it, as it belongs to the version before the
    // update.
    module.m_nSubmitted = 0;
    module.m_nLoaded = 0;
    module.m_nTextPresent = 0;
    module.m_strText.Empty();
    module.m_nStatus = -1;
  }
  return 0;
}

// Counts through the kinds, so their constants must be consecutive from framework to application.
// Trouble with one kind does not keep the next from being submitted.
void Jx_Bootstrap::RequestModules() {
  // A refused module or a failed submission is left for its pass to report.
  for (int kind = JX_BOOTSTRAP_FRAMEWORK; kind <= JX_BOOTSTRAP_APPLICATION; ++kind) {
    Jx_XStrArray addresses;
    TakeUnsubmitted(kind, addresses, false);
    SubmitTaken(addresses);
  }
}

// Opens the pass for a kind: makes it the awaited one, puts the event in the right state and
// submits what is not yet on its way. A return of 0 means the pass cannot go on; otherwise
// WaitModules may follow.
int Jx_Bootstrap::LoadModules(int kind) {
  Jx_PlatformGlobal& p = *m_pPlatform;
  Jx_XStrArray addresses;
  const int taken = TakeUnsubmitted(kind, addresses, true);
  if (taken <= 0) {
    // A refused module shows why; a failed submission leaves the text to
    // the start-up sequence.
    if (taken == 0) ShowFailureText(!IsNoCase(p.m_strSplashMessage, u"none"));
    return 0;
  }
  {
    Jx_AutoLock lock(m_ModuleLock);
    // The awaited kind and the event are set under the lock and before the submission. Otherwise a
    // module arriving between the count and the reset could have its signal wiped out, and
    // WaitModules would wait for modules that are already in.
    m_nWaitKind = kind;
    int count = 0, loaded = 0;
    for (int i = 0; i < m_Modules.GetCount(); ++i) {
      const Jx_BootstrapModule& module = m_Modules.GetValueAt(i);
      if (module.m_nKind != kind) continue;
      ++count;
      if (module.m_nLoaded) ++loaded;
    }
    if (count == 0) {
      m_ModuleEvent.Set();
      // A bootstrap without framework modules fails its pass, while any other kind may be empty;
      // its event is already set, so the wait ends at once.
      return kind == JX_BOOTSTRAP_FRAMEWORK ? 0 : 1;
    }
    // Modules requested earlier may all be in already.
    if (loaded == count)
      m_ModuleEvent.Set();
    else
      m_ModuleEvent.Reset();
  }
  return SubmitTaken(addresses);
}

// Retries modules that came without text because of a certificate the run has come to trust since.
// Their marks and certificate texts are cleared, so LoadModules takes them as new. The lock's
// block ends before that call, which takes the lock itself. False means there was nothing to retry
// or the new pass failed.
bool Jx_Bootstrap::LoadAllowedModulesAgain(int kind) {
  int again = 0;
  {
    Jx_AutoLock lock(m_ModuleLock);
    for (int i = 0; i < m_Modules.GetCount(); ++i) {
      Jx_BootstrapModule& m = m_Modules.GetValueAt(i);
      if (m.m_nKind != kind || m.m_nCertFlag != 1 || m.m_nTextPresent ||
          !m_pPlatform->IsTrustPrivateCert(m.m_strCertUrl, m.m_strCertText))
        continue;
      m.m_nCertFlag = 0;
      m.m_nLoaded = 0;
      m.m_nSubmitted = 0;
      m.m_strCertUrl.Empty();
      m.m_strCertText.Empty();
      ++again;
    }
  }
  return again > 0 && LoadModules(kind) != 0;
}

// `text` is null when a load brought nothing. The module still counts as loaded, so the pass can
// end, and m_nTextPresent stays 0 to show the failure. Only an entry still waiting under exactly
// this address is matched, so a second report for it changes no entry.
void Jx_Bootstrap::OnModuleLoaded(const Jx_XString& url, const Jx_XString* text,
                                  const Jx_BootstrapLoadResult& result) {
  Jx_AutoLock lock(m_ModuleLock);
  Jx_BootstrapModule* entry = nullptr;
  for (int i = 0; i < m_Modules.GetCount() && !entry; ++i) {
    Jx_BootstrapModule& m = m_Modules.GetValueAt(i);
    if (!m.m_nLoaded && m.m_strUrl == url) entry = &m;
  }
  // Counted even when no entry matches: WaitModules compares this number to tell whether loads are
  // still reporting.
  ++m_nArrived;
  // Every kind is on its way at once: an arrival is kept for its pass.
  if (!entry) return;
  entry->m_nLoaded = 1;
  entry->m_nStatus = result.status;
  if (text) {
    entry->m_strText = *text;
    entry->m_nTextPresent = 1;
  }
  if (result.certFlag) {
    entry->m_nCertFlag = 1;
    entry->m_strCertUrl = result.certUrl;
    entry->m_strCertText = result.certText;
  }
  if (!result.certProblem.IsEmpty()) {
    entry->m_strCertUrl = result.certUrl;
    entry->m_strCertProblem = result.certProblem;
  }
  // An arrival of another kind must not wake the pass; LoadModules counts it when its own turn
  // comes. For the awaited kind the event is set only once its last module is in.
  if (entry->m_nKind != m_nWaitKind) return;
  for (int i = 0; i < m_Modules.GetCount(); ++i) {
    const Jx_BootstrapModule& m = m_Modules.GetValueAt(i);
    if (m.m_nKind == entry->m_nKind && !m.m_nLoaded) return;
  }
  m_ModuleEvent.Set();
}

// Submits early loads for the modules of the cached bootstrap. Every obstacle just ends it without
// a message, because the real load follows in Download and reports its own failure.
void Jx_Bootstrap::RevalidateLastStart(const Jx_XString& url) {
  Jx_PlatformGlobal& p = *m_pPlatform;
  Jx_Buffer cached;
  if (!IsRemote(url) || !Link().ReadCachedCopy(url, cached) || cached.IsEmpty()) return;
  // A setting of 0 or less becomes a limit of one byte and does not mean "no limit".
  const int64_t limit = p.m_nMaxBootstrapBytes > 0 ? p.m_nMaxBootstrapBytes : 1;
  if (cached.GetLength() > limit) return;
  Jx_Compress decoder;
  decoder.SetOutputLimit(limit);
  Jx_Buffer decoded;
  const int rc = decoder.DecodeData(cached, decoded);
  if (rc < 0 || decoded.GetLength() <= 0 || decoded.GetLength() > limit) return;
  Jx_XStrArray addresses;
  Jx_XString definition;
  const int keepAlive = ListLastStart(url, reinterpret_cast<const char*>(decoded.GetData()),
                                      static_cast<size_t>(decoded.GetLength()), addresses, definition);
  if (keepAlive < 0) return;
  for (int i = 0; i < addresses.GetSize(); ++i)
    Link().SubmitEarlyModuleLoad(m_pPlatform, addresses[i], definition, keepAlive);
}

// Reads a cached document without applying it: no platform setting and no table entry changes,
// only m_strBaseFolder, which the real parse sets again. Returns the screen's keep-alive switch as
// 0 or 1, or -1 when the copy cannot be used.
int Jx_Bootstrap::ListLastStart(const Jx_XString& url, const char* data, size_t length, Jx_XStrArray& addresses,
                                Jx_XString& definition) {
  Jx_PlatformGlobal& p = *m_pPlatform;
  json_error_t error;
  JsonDoc doc;
  doc.root = json_loadb(data, length, 0, &error);
  json_t* runtime = json_is_object(doc.root) ? json_object_get(doc.root, "runtime") : nullptr;
  if (!json_is_object(runtime)) return -1;
  // Makes the same choice of screen as the parse does, so the early loads fit the application
  // entry that an unchanged bootstrap would lead to.
  json_t* screen = p.m_strScreenId.IsEmpty() ? ChooseScreen(runtime) : ScreenById(runtime, p.m_strScreenId);
  if (!screen) return -1;
  int keepAlive = 0;
  const char* key;
  json_t* member;
  json_object_foreach(screen, key, member) {
    if (json_is_string(member) && IsNoCase(Jx_XString::FromUtf8(key), u"usehttpkeepalive"))
      keepAlive = IsNoCase(JxJsonStringValue(member), u"true") ? 1 : 0;
  }
  // Must come before the first `add`, since ModuleAddress builds addresses from it and tests it
  // for a server.
  m_strBaseFolder = BaseFolderOf(url);
  auto add = [&](const Jx_XString& listed, int kind) {
    bool refused = false;
    const Jx_XString address = ModuleAddress(listed, kind, refused);
    // Only addresses on a server are worth an early load; a module with a local copy resolves to a
    // file here and drops out.
    if (refused || !IsRemote(address)) return;
    for (int i = 0; i < addresses.GetSize(); ++i)
      if (addresses[i] == address) return;
    addresses.Add(address);
  };
  auto addList = [&](const char* name, int kind) {
    json_t* list = json_object_get(runtime, name);
    for (size_t i = 0; json_is_array(list) && i < json_array_size(list); ++i) {
      json_t* e = json_array_get(list, i);
      if (json_is_string(e)) add(JxJsonStringValue(e), kind);
      if (json_is_object(e) && StringMember(e, "file").HasBlock()) add(StringMember(e, "file"), kind);
    }
  };
  addList("framework", JX_BOOTSTRAP_FRAMEWORK);
  addList("component", JX_BOOTSTRAP_COMPONENT);
  addList("environment", JX_BOOTSTRAP_ENVIRONMENT);
  // When no screen id is recorded yet, the chosen screen's own id stands in, as it would after a
  // real parse.
  const Jx_XString screenId = p.m_strScreenId.IsEmpty() ? StringMember(screen, "id") : p.m_strScreenId;
  if (json_t* entry = ChooseVadl(runtime, screenId)) {
    const Jx_XString launch =
        VadlModules(entry, [&add](const Jx_XString& listed) { add(listed, JX_BOOTSTRAP_APPLICATION); });
    if (launch.HasBlock()) definition = launch.Find(u"://") >= 0 ? launch : ReplaceDotSlash(launch);
  }
  addList("form", JX_BOOTSTRAP_APPLICATION);
  return keepAlive;
}

// Waits for the kind that LoadModules has just opened. True means that all its modules have
// reported, with or without text; false means that the user left or that no load reported for a
// whole quiet period.
bool Jx_Bootstrap::WaitModules() {
  // Every load ends by its own time-out; this bound only keeps a load that
  // never reports from holding the start for ever.
  const int64_t seconds = (m_pPlatform->m_nHttpTimeout > 0 ? m_pPlatform->m_nHttpTimeout : 30) *
                              static_cast<int64_t>(m_nHttpRetry + 1) + 30;
  // A time-out of 20 seconds with 2 retries gives 20 * 3 + 30 = 90 seconds; no time-out and no
  // retry gives 30 * 1 + 30 = 60. The milliseconds are capped before the cast, so a very long
  // time-out does not wrap into a short wait.
  const uint32_t quietMs = static_cast<uint32_t>(std::min<int64_t>(seconds * 1000, 0x7FFFFFFF));
  // The modules tick as load workers take them in; none of them may be held
  // up waiting for room in this thread's queue meanwhile.
  Jx_LoadWaitScope waiting(m_pPlatform->GetLoadLink());
  // The splash stays alive meanwhile and the application waits; the user
  // may leave at any time, and once the pass has waited a while the splash
  // names the module it waits for.
  class ModuleWait final : public Jx_PortSystemWait {
   public:
    explicit ModuleWait(Jx_EventHandle event) : m_Event(event) {}
    bool Ready(uint32_t ms) override {
      if (JxWaitForEvent(m_Event, ms) == JX_WAIT_OBJECT_0) return m_bArrived = true;
      m_bLeft = JxPortLeaveAsked();
      // Besides the event, two things end the wait: the user's wish to leave, and the late moment
      // three seconds after the start. m_bLateShown lets the late moment count only once, or the
      // wait would end again at every look.
      return m_bLeft || (!m_bLateShown && std::chrono::steady_clock::now() >= m_LateAt);
    }
    bool m_bArrived = false, m_bLeft = false, m_bLateShown = false;

   private:
    Jx_EventHandle m_Event;
    const std::chrono::steady_clock::time_point m_LateAt = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  };
  ModuleWait wait(m_ModuleEvent.GetHandle());
  int seen = -1;
  bool arrived = false;
  for (;;) {
    {
      Jx_AutoLock lock(m_ModuleLock);
      // Reached again only after a full quiet period without the event. If no load has reported
      // since the last round the wait is given up, else it gets another period. Starting `seen` at
      // -1 lets the first round run.
      if (seen == m_nArrived) break;
      seen = m_nArrived;
    }
    wait.m_bArrived = false;
    // A wait that ends with neither flag set has reached the late moment: the awaited module is
    // named on the splash and the wait resumes. The flag is set even when no name is found, so
    // this happens once.
    while (JxPortWaitKeepingWindows(wait, quietMs) && !wait.m_bArrived && !wait.m_bLeft) {
      wait.m_bLateShown = true;
      const Jx_XString awaited = FirstAwaitedModule();
      if (!awaited.IsEmpty()) Link().ShowLateLoad(m_pPlatform, awaited);
    }
    if (wait.m_bArrived || wait.m_bLeft) {
      arrived = wait.m_bArrived;
      break;
    }
  }
  // Ends the late display only if it was begun, and not for a user who is leaving.
  if (wait.m_bLateShown && !wait.m_bLeft) Link().EndLateLoad(m_pPlatform);
  if (arrived) return true;
  // Loads that report later find no pass waiting for them.
  Jx_AutoLock lock(m_ModuleLock);
  m_nWaitKind = 0;
  return false;
}

// The last module may arrive between the end of the wait and this call. The result is then empty,
// and WaitModules shows nothing.
Jx_XString Jx_Bootstrap::FirstAwaitedModule() {
  Jx_AutoLock lock(m_ModuleLock);
  for (int i = 0; i < m_Modules.GetCount(); ++i) {
    const Jx_BootstrapModule& m = m_Modules.GetValueAt(i);
    if (m.m_nKind == m_nWaitKind && !m.m_nLoaded) return m.m_strUrl;
  }
  return Jx_XString();
}

// ---------------------------------------------------------------- trace

void Jx_Bootstrap::PrintTraceLog(const Jx_XString& source, const Jx_XString& function, const Jx_XString& log) {
  Jx_XString block = Jx_XString::Adopt(Jx_XStrHeap::CreateXStrHeap(u'=', 118));
  block.Append(u"\r\nBootstrap\r\nsource  : ");
  block.Append(source);
  block.Append(u"\r\nfuction : ");
  block.Append(function);
  block.Append(u"\r\nlog     : ");
  block.Append(log);
  block.Append(u"\r\n");
  block.Append(Jx_XString::Adopt(Jx_XStrHeap::CreateXStrHeap(u'=', 134)));
  const Jx_XString stamp = Jx_XString::Format(u"SD %s", Jx_PlatformGlobal::LocalTimeText("%H:%M:%S").GetData());
  // The error log gets the block with a time in front, the trace gets the block alone. The block
  // is passed as an argument, so percent signs in the logged text are not read as a format.
  m_pPlatform->InitializeErrorLog(u"%s %s\n", stamp.GetData(), block.GetData());
  m_pPlatform->TraceMessage(block, 1, 255);
}

// Reads "setupversion" from the object stored under `key` in a JSON file: with {"a":
// {"setupversion": "1.2"}} and the key "a", `out` becomes "1.2". `out` is emptied when the file
// cannot be read or the key holds no object, but keeps its former text when only the version is
// missing or blank.
void ParseSetupJSON(Jx_XString path, Jx_XString key, Jx_XString& out) {
  Jx_XString text;
  if (Jx_File::ReadFile(path, text) != 0) {
    out.Empty();
    return;
  }
  const std::string utf8 = text.ToUtf8();
  JsonDoc doc;
  doc.root = json_loadb(utf8.data(), utf8.size(), 0, nullptr);
  json_t* member = json_is_object(doc.root) ? json_object_get(doc.root, key.ToUtf8().c_str()) : nullptr;
  if (!json_is_object(member)) {
    out.Empty();
    return;
  }
  const Jx_XString version = StringMember(member, "setupversion");
  if (version.HasBlock()) out = version;
}
