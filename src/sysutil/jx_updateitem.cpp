/*
 * Turns the bootstrap's JSON into a tree of platforms, operating-system entries and resources, and
 * finds update addresses and the runtime's setup program in it. LoadResourceNode builds the tree;
 * the lookups then start at the "windows" platform, narrow down with Jx_UpdateOsKey and fall back
 * to "common" or the platform's own values. UpdateModules hands the address to a hook that has to
 * be installed beforehand. Version texts are compared separately, without the tree.
 */
#include "sysutil/jx_updateitem.h"

#include <jansson.h>

#include <cstdint>

#include "basic/jx_ascii.h"
#include "sysutil/jx_jsontext.h"
#include "sysutil/jx_systemutil_sysinfo.h"
#include "sysutil/jx_systemutil_url.h"

namespace {

// An address resolved against the bootstrap folder, ending in '/'.
Jx_XString ResolvedAddress(json_t* object, const char* key, const Jx_XString& folder) {
  Jx_XString value = JxJsonStringMember(object, key);
  // A value without a block is returned before the slash step, which would make it at least "/";
  // the IsEmpty tests in GetUpdatePath would then take it for a real address.
  if (!value.HasBlock()) return value;
  Jx_XString address = Jx_SystemUtil::TransURL(folder, value);
  const int n = address.GetLength();
  if (n == 0 || (address.GetAt(n - 1) != u'/' && address.GetAt(n - 1) != u'\\')) address.Append(u"/");
  return address;
}

void ReadAddresses(Jx_UpdateAddresses& into, json_t* object, const Jx_XString& folder) {
  into.m_strUpdateUrl = ResolvedAddress(object, "updateurl", folder);
  into.m_strEngineUrl = ResolvedAddress(object, "engineurl", folder);
  into.m_strSetupKey = JxJsonStringMember(object, "enginesetupkey");
  into.m_strEngineVersion = JxJsonStringMember(object, "engineversion");
}

Jx_XString KeyText(const char* key) { return Jx_XString::FromUtf8(key); }

}  // namespace

Jx_OSItem* Jx_UpdateItem::FindOSItem(const Jx_XString& name) const {
  for (int i = 0; i < m_OSItems.GetSize(); ++i) {
    Jx_OSItem* os = m_OSItems[i].Get();
    const Jx_XString& own = os->m_strName;
    if (jx_wcsicmp(own.GetData(), name.GetData()) == 0) return os;
    // A list is searched as plain text, not element by element: "Windows 10 64bit" is found in
    // "Windows 7 64bit,Windows 10 64bit". Exact names and lists share one pass, so an earlier list
    // wins over a later exact name.
    if (own.Find(u',') > 0 && own.Findi(name.GetData()) >= 0 &&
        (own.Find(u"windows 11") >= 0 || own.Find(u"64bit") >= 0))
      return os;
  }
  return nullptr;
}

int Jx_UpdateItemContext::LoadResourceNode(const Jx_XString& bootstrapUrl, json_t* resource,
                                           const Jx_XString& folder) {
  SetName(bootstrapUrl.GetData());
  if (!json_is_object(resource)) return 0;
  const char* key;
  json_t* value;
  json_object_foreach(resource, key, value) {
    Jx_ObjectPtrT<Jx_UpdateItem> item(new Jx_UpdateItem());
    // Added before the type check, so a platform whose value is not an object stays in the list
    // with its default empty name.
    if (!item || m_Items.Add(item) < 0) continue;
    if (!json_is_object(value)) continue;
    item->m_strName = KeyText(key);
    ReadAddresses(*item, value, folder);
    const char* osKey;
    json_t* osValue;
    json_object_foreach(value, osKey, osValue) {
      // The platform's own texts, such as "updateurl", are members of the same object; not being
      // objects themselves, they are passed over here and not taken for systems.
      if (!json_is_object(osValue)) continue;
      Jx_ObjectPtrT<Jx_OSItem> os(new Jx_OSItem());
      if (!os || item->m_OSItems.Add(os) < 0) continue;
      os->m_pOwner = item.Get();
      os->m_strName = KeyText(osKey);
      ReadAddresses(*os, osValue, folder);
      json_t* list = json_object_get(osValue, "resources");
      if (!json_is_array(list)) continue;
      for (size_t r = 0; r < json_array_size(list); ++r) {
        Jx_ObjectPtrT<Jx_Resource> res(new Jx_Resource());
        if (!res || os->m_Resources.Add(res) < 0) continue;
        res->m_pOwner = os.Get();
        json_t* element = json_array_get(list, r);
        if (!json_is_object(element)) continue;
        res->m_strType = JxJsonStringMember(element, "type");
        res->m_strFile = JxJsonStringMember(element, "file");
        res->m_strTargetPath = JxJsonStringMember(element, "targetpath");
        res->m_strVersion = JxJsonStringMember(element, "version");
        res->m_strFailPass = JxJsonStringMember(element, "failpass");
      }
    }
  }
  return 0;
}

Jx_UpdateItem* Jx_UpdateItemContext::FindUpdateItem(const Jx_XString& name) const {
  for (int i = 0; i < m_Items.GetSize(); ++i) {
    Jx_UpdateItem* item = m_Items[i].Get();
    if (!item->m_strName.HasBlock()) {
      if (name.IsEmpty()) return item;
      continue;
    }
    if (jx_wcsicmp(item->m_strName.GetData(), name.GetData()) == 0) return item;
  }
  return nullptr;
}

int Jx_UpdateItemContext::GetEngineUpdateInfo(Jx_XString& version, Jx_XString& address, Jx_XString& key) const {
  version.Empty();
  address.Empty();
  key.Empty();
  Jx_UpdateItem* item = FindUpdateItem(u"windows");
  if (!item) return -1;
  Jx_OSItem* os = item->FindOSItem(Jx_UpdateOsKey());
  // "common" stands in only when this machine has no entry at all; fields an existing entry lacks
  // are filled from the platform further down.
  if (!os) os = item->FindOSItem(u"common");
  Jx_XString setupFile;
  if (os) {
    key = os->m_strSetupKey;
    // Runs from the end, so the last fitting engine resource decides. The length test asks for a
    // name before the extension: "a.exe" has 5 units and passes, ".exe" has 4 and does not.
    for (int i = os->m_Resources.GetSize() - 1; i >= 0; --i) {
      const Jx_Resource* res = os->m_Resources[i].Get();
      if (jx_wcsicmp(res->m_strType.GetData(), u"engine") == 0 && res->m_strFile.GetLength() > 4 &&
          JxEndsWithNoCaseAscii(res->m_strFile.View(), u".exe")) {
        version = res->m_strVersion;
        setupFile = res->m_strFile;
        break;
      }
    }
    if (os->m_strUpdateUrl.IsEmpty()) {
      address = item->m_strUpdateUrl;
      address.Append(setupFile);
    }
    if (!version.IsEmpty() && !address.IsEmpty() && !key.IsEmpty()) return 0;
  }
  if (key.IsEmpty()) key = item->m_strSetupKey;
  if (address.IsEmpty() && !setupFile.IsEmpty()) {
    address = item->m_strUpdateUrl;
    address.Append(setupFile);
  }
  if (version.IsEmpty()) version = item->m_strEngineVersion;
  return (!version.IsEmpty() && !address.IsEmpty() && !key.IsEmpty()) ? 0 : -1;
}

int Jx_UpdateItemContext::GetUpdatePath(Jx_XString& address) const {
  Jx_UpdateItem* item = FindUpdateItem(u"windows");
  if (!item) return -1;
  // Null stands for this machine's key. Unlike in GetEngineUpdateInfo, an entry without an update
  // address does not end the search: "common" and then the platform are still asked. `address` is
  // written only on success.
  for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"common"}) {
    Jx_OSItem* os = item->FindOSItem(name ? Jx_XString(name) : Jx_UpdateOsKey());
    if (os && !os->m_strUpdateUrl.IsEmpty()) {
      address = os->m_strUpdateUrl;
      return 0;
    }
  }
  if (item->m_strUpdateUrl.IsEmpty()) return -1;
  address = item->m_strUpdateUrl;
  return 0;
}

namespace {

Jx_ModuleUpdateProc g_moduleUpdate = nullptr;

}  // namespace

void Jx_SetModuleUpdateProc(Jx_ModuleUpdateProc proc) { g_moduleUpdate = proc; }

int Jx_UpdateItemContext::UpdateModules(Jx_PlatformGlobal* platform) {
  if (m_nDone) return 0;
  // Set first: the update runs at most once in the life of a host.
  m_nDone = 1;
  Jx_XString address;
  // m_nDone is already set here, so a call made before the hook is installed uses up the context's
  // one run. The hook's own result is dropped.
  if (g_moduleUpdate && GetUpdatePath(address) == 0) g_moduleUpdate(this, address, platform);
  return 0;
}

namespace {

// The next '.'-separated component of `text` from `pos`, as the update
// files have always numbered them: value * 10 + (unit - '0') per unit,
// wrapping at 32 bits.
int32_t NextComponent(const Jx_XString& text, int& pos) {
  uint32_t value = 0;
  while (pos < text.GetLength() && text.GetAt(pos) != u'.') {
    // Unsigned arithmetic keeps the wrap defined. "12" gives 1, then 1 * 10 + 2 = 12; a letter
    // counts by its code, so "1a" gives 10 + 97 - 48 = 59.
    value = value * 10u + static_cast<uint32_t>(text.GetAt(pos)) - 48u;
    ++pos;
  }
  if (pos < text.GetLength()) ++pos;
  return static_cast<int32_t>(value);
}

}  // namespace

int Jx_UpdateVersionIsNewer(const Jx_XString& offered, const Jx_XString& installed) {
  if (offered.IsEmpty() && installed.IsEmpty()) return 0;
  int a = 0;
  int b = 0;
  bool first = true;
  while (a < offered.GetLength() || b < installed.GetLength() || first) {
    // The first differing pair decides, as numbers and not as text: "1.10" against "1.9" compares
    // 1 with 1, then 10 with 9, and answers 1. "1.2" against "1.2.0" stays equal and answers 0.
    const int32_t x = a < offered.GetLength() ? NextComponent(offered, a) : 0;
    int32_t y = b < installed.GetLength() ? NextComponent(installed, b) : 0;
    // With -1 here even an offered "0" is newer than an empty installed text.
    if (first && installed.IsEmpty()) y = -1;
    first = false;
    if (x != y) return x > y ? 1 : 0;
  }
  return 0;
}

Jx_XString Jx_UpdateOsKey() {
  Jx_XString name;
  Jx_SystemUtil::GetOsVersionString(name);
  static const struct {
    const char16_t* from;
    const char16_t* to;
  } kRenames[] = {
      {u"Windows 8", u"Windows 8 / 8.1"},
      {u"Windows 8.1", u"Windows 8 / 8.1"},
      {u"Windows Server 2003 / Windows XP 64-bit", u"Windows 2003"},
      {u"Windows Server 2008 R2", u"Windows Server 2008"},
      {u"Windows Server 2012 R2", u"Windows Server 2012"},
  };
  // Renaming comes before the suffix, because the table holds names without it: "Windows 8.1" on
  // Win64 ends as "Windows 8 / 8.1 64bit".
  for (const auto& r : kRenames)
    if (name == r.from) {
      name = r.to;
      break;
    }
  Jx_XString type;
  Jx_SystemUtil::GetSystemType(type);
  // Plain Windows XP gets no suffix even on Win64; the combined 2003 and XP 64-bit name has become
  // "Windows 2003" above and does get it.
  if (jx_wcsicmp(name.GetData(), u"Windows XP") != 0 && type == u"Win64") name.Append(u" 64bit");
  return name;
}
