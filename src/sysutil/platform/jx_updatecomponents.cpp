// The module list: modules from the state file and the update description,
// the choice of what to update, and the removal of an older version's files.
#include "sysutil/platform/jx_updatecomponents.h"

#include <libxml/tree.h>

#include "basic/jx_array.h"
#include "basic/jx_ascii.h"
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_path.h"
#include "host/jx_bootstrap.h"
#include "host/jx_platformglobal.h"
#include "host/jx_xmldoc.h"
#include "host/jx_xmlnode.h"
#include "sysutil/jx_systemutil_path.h"
#include "sysutil/jx_systemutil_url.h"
#include "sysutil/jx_updateitem.h"
#include "sysutil/platform/jx_systemutil_tracelog.h"
#include "sysutil/platform/jx_updatedownload.h"
#include "sysutil/platform/jx_updatemodulefiles.h"

namespace {

// A state file is a few lines per module; one far larger is not ours.
constexpr int kMaxStateFileBytes = 8 * 1024 * 1024;

// Indexed by the JX_UPDATEFILE_ values: SetUpdateFileType stores the index as the type, and the
// state file is read and written through the same table, so the order must stay in step with those
// constants.
const char16_t* const kTypeTexts[] = {u"object", u"file", u"engine", u"resource", u"module"};

bool BeginsWithNoCase(const Jx_XString& text, const char16_t* head) {
  const Jx_XString h(head);
  return text.GetLength() >= h.GetLength() && text.GetLeft(h.GetLength()).CompareNoCase(head) == 0;
}

void AppendSlash(Jx_XString& folder) {
  if (folder.IsEmpty() || folder.GetAt(folder.GetLength() - 1) != u'/') folder.Append(u"/", 1);
}

Jx_XString ResolveFolder(Jx_PlatformGlobal* platform, const Jx_XString& text) {
  Jx_XString out;
  Jx_SystemUtil::ConvertRealPath(text, platform->m_strComponentPath, out, platform->m_strAppKey, 0);
  if (!BeginsWithNoCase(out, u"file://")) out.Replace(u"\\", u"/");
  AppendSlash(out);
  return out;
}

Jx_XString AttrText(const Jx_XmlNode& node, const char16_t* name) {
  Jx_XString value;
  node.GetAttrStr(name, value);
  return value;
}

}  // namespace

// ---------------------------------------------------------------- modules

int Jx_UpdateModule::SetUpdateFileType(const Jx_XString& text) {
  for (int i = 0; i < 5; ++i) {
    if (text == kTypeTexts[i]) {
      m_nType = i;
      return 1;
    }
  }
  return 0;
}

void Jx_UpdateModule::SetIfDrovanaArchiveFile() {
  // The ending depends on the type, so the type must be set first: "skin.vzip" is an archive when
  // its type is file, "skin.zip" when it is another type. The length test keeps out a name that is
  // nothing but the ending.
  const char16_t* tail = m_nType == JX_UPDATEFILE_FILE ? u".vzip" : u".zip";
  if (m_strName.GetLength() > Jx_XString(tail).GetLength() && JxEndsWithNoCaseAscii(m_strName.View(), tail))
    m_nArchive = 1;
}

// No separator goes between the parts, so the target must already end in '/': "/opt/app/" and
// "a.dat" give "/opt/app/a.dat". The key is computed when the module is put in; changing target or
// name afterwards does not move the entry.
Jx_XString Jx_UpdateModuleArray::KeyOf(const Jx_UpdateModule& module) {
  Jx_XString key = module.m_strTarget;
  key.Append(module.m_strName);
  return key;
}

// A module with a known key replaces the earlier one in its slot, so the last one put wins and the
// count stays. When Add gives a negative position the module is not listed.
void Jx_UpdateModuleArray::Put(Jx_UpdateModule* module) {
  const Jx_XString key = KeyOf(*module);
  if (Jx_ObjectPtrT<Jx_UpdateModule>* slot = Lookup(key)) {
    *slot = module;
    return;
  }
  const int position = Add(Hash(key), key);
  if (position >= 0) GetValueAt(position) = module;
}

Jx_UpdateModule* Jx_UpdateModuleArray::Get(const Jx_XString& key) const {
  Jx_ObjectPtrT<Jx_UpdateModule>* slot = Lookup(key);
  return slot ? slot->Get() : nullptr;
}

int Jx_UpdateModuleArray::IsExist(const Jx_XString& name, const Jx_XString& folder) const {
  Jx_XString key = folder;
  key.Append(name);
  return Lookup(key) ? 1 : 0;
}

// ---------------------------------------------------------------- components

Jx_UpdateComponents::Jx_UpdateComponents(Jx_UpdateItemContext* context) : m_pContext(context) {}

Jx_UpdateComponents::~Jx_UpdateComponents() = default;

Jx_XString Jx_UpdateComponents::GetTempFolder() {
  // Only a folder that was really made is remembered; after a failure the member stays empty, the
  // caller gets the empty text and the next call tries again.
  if (m_strTempFolder.IsEmpty()) {
    Jx_XString folder;
    if (Jx_UpdateDownload::GetUpdateFolder(u"ModuleUpdate", folder) == 0) {
      folder.Append(u"Files/");
      if (Jx_Dir::MakeDir(folder, JX_DIR_PRIVATE)) m_strTempFolder = folder;
    }
  }
  return m_strTempFolder;
}

int Jx_UpdateComponents::GetLocalFileFullName(Jx_PlatformGlobal* platform) {
  if (!m_pContext || !platform) return -1;
  if (!m_strStatePath.IsEmpty()) return 0;
  Jx_XString folder;
  if (platform->m_nLocalCopyMode) {
    folder = platform->GetCloneLocalProjectPath();
    AppendSlash(folder);
  } else if (Jx_UpdateDownload::GetUpdateFolder(u"ModuleUpdate", folder) != 0) {
    return -1;
  }
  const Jx_XString key = Jx_SystemUtil::MakeAddressKey(m_pContext->GetName());
  if (key.IsEmpty() || folder.IsEmpty()) return -1;
  m_strStatePath = folder;
  m_strStatePath.Append(key);
  return 0;
}

int Jx_UpdateComponents::LoadStateXml(Jx_PlatformGlobal* platform) {
  if (GetLocalFileFullName(platform) != 0) return -1;
  Jx_Buffer bytes;
  if (Jx_File::ReadFile(m_strStatePath, bytes, kMaxStateFileBytes) != 0 || bytes.IsEmpty()) return -1;
  return ParseStateXml(bytes);
}

// Adds to m_Modules without clearing it, so a component read later replaces one with the same
// target and name. A wrong root gives -1, but a document without a Resources element counts as an
// empty list and gives 0.
int Jx_UpdateComponents::ParseStateXml(const Jx_Buffer& bytes) {
  Jx_ObjectPtrT<Jx_XmlDoc> doc(new Jx_XmlDoc);
  if (!doc || !doc->LoadXML(bytes)) return -1;
  Jx_XmlNode root(doc->GetRootNode());
  if (root.IsNull() || root.CompareTag(u"TypeDefinition") != 0) return -1;
  Jx_XmlNode resources(root.GetFirstChild());
  while (!resources.IsNull() && resources.CompareTag(u"Resources") != 0) resources = Jx_XmlNode(resources.GetNext());
  if (resources.IsNull()) return 0;
  for (Jx_XmlNode node(resources.GetFirstChild()); !node.IsNull(); node = Jx_XmlNode(node.GetNext())) {
    if (node.CompareTag(u"Component") != 0) continue;
    Jx_ObjectPtrT<Jx_UpdateModule> module(new Jx_UpdateModule);
    module->m_strName = AttrText(node, u"module");
    // Only plain names: the file is looked for and written under it.
    if (!Jx_UpdateDownload::IsPlainFileName(module->m_strName)) continue;
    module->m_strVersion = AttrText(node, u"version");
    module->m_strAddress = AttrText(node, u"fullpath");
    module->m_strTarget = AttrText(node, u"target");
    const Jx_XString type = AttrText(node, u"type");
    // A missing or unknown type text falls back to file. The type has to be settled before
    // SetIfDrovanaArchiveFile, which chooses the ending by it.
    module->m_nType = JX_UPDATEFILE_FILE;
    for (int t : {JX_UPDATEFILE_OBJECT, JX_UPDATEFILE_ENGINE, JX_UPDATEFILE_RESOURCE, JX_UPDATEFILE_MODULE}) {
      if (type.CompareNoCase(kTypeTexts[t]) == 0) module->m_nType = t;
    }
    // The saved state attribute is not read back: each module starts as recorded, and
    // CheckUpdateResourceList can move it on when the description still offers it.
    module->m_nState = JX_UPDATESTATE_RECORDED;
    module->SetIfDrovanaArchiveFile();
    m_Modules.Put(module.Get());
  }
  return 0;
}

int Jx_UpdateComponents::SaveStateXml(Jx_PlatformGlobal* platform, int keepOld) {
  // With no modules the file on disk is left as it is rather than emptied.
  if (m_Modules.GetCount() == 0) return 0;
  if (GetLocalFileFullName(platform) != 0) return -1;
  Jx_ObjectPtrT<Jx_XmlDoc> doc(new Jx_XmlDoc);
  if (!doc || !doc->CreateLibXml2()) return -1;
  Jx_XmlNode root(doc->GetRootNode());
  root.SetName("TypeDefinition");
  Jx_XmlNode resources(root.AppendChild("Resources"));
  for (int i = 0; i < m_Modules.GetCount(); ++i) {
    const Jx_UpdateModule* m = m_Modules.ModuleAt(i);
    // A module still in the recorded state was neither chosen nor found current by
    // CheckUpdateResourceList; it is dropped from the new file unless keepOld is set.
    if (!m || (m->m_nState == JX_UPDATESTATE_RECORDED && !keepOld)) continue;
    Jx_XmlNode node(resources.AppendChild("Component"));
    node.AddAttrStr(u"module", m->m_strName.GetData());
    node.AddAttrStr(u"fullpath", m->m_strAddress.GetData());
    node.AddAttrStr(u"target", m->m_strTarget.GetData());
    node.AddAttrStr(u"version", m->m_strVersion.GetData());
    node.AddAttrStr(u"state", Jx_XString::Format(u"%d", m->m_nState).GetData());
    const int type = m->m_nType;
    node.AddAttrStr(u"type", type >= 0 && type <= 4 && type != JX_UPDATEFILE_FILE ? kTypeTexts[type] : u"file");
  }
  Jx_Buffer text;
  if (!doc->SaveXML(text, "utf-8", 1)) return -1;
  return Jx_File::WriteFile(m_strStatePath, text.GetData(), text.GetLength(),
                            JX_WRITE_ATOMIC | JX_WRITE_REPLACE_LINK | JX_WRITE_PRIVATE) ==
                 text.GetLength()
             ? 0
             : -1;
}

// Turns the resources of an OS item into modules in `map`, settling type, name, target and address
// before the archive test, which may replace the target. Put comes last because the key is taken
// from the final target. A refused resource is skipped and the result is 0 all the same.
int Jx_UpdateComponents::AddResourceModules(Jx_PlatformGlobal* platform, Jx_OSItem* item, Jx_UpdateModuleArray& map) {
  if (!platform || !item) return 0;
  Jx_Bootstrap* bootstrap = platform->GetBootstrap();
  const Jx_XString bootstrapFolder = bootstrap ? bootstrap->GetBaseFolder() : Jx_XString();
  for (int i = 0; i < item->m_Resources.GetSize(); ++i) {
    Jx_Resource* res = item->m_Resources[i].Get();
    if (!res) continue;
    Jx_ObjectPtrT<Jx_UpdateModule> module(new Jx_UpdateModule);
    module->SetUpdateFileType(res->m_strType);
    module->m_strVersion = res->m_strVersion;

    Jx_XString file = res->m_strFile;
    file.Replace(u"\\", u"/");
    module->m_strName = file.ReverseFind(u'/') >= 0 ? file.GetMid(file.ReverseFind(u'/') + 1) : file;
    // Name and path get the ending together, so that the local file and the address stay in step:
    // "bin\core" of type object becomes name "core.dll" and path "bin/core.dll".
    if (module->m_nType == JX_UPDATEFILE_OBJECT && module->m_strName.Find(u'.') < 0) {
      module->m_strName.Append(u".dll");
      file.Append(u".dll");
    }
    if (!Jx_UpdateDownload::IsPlainFileName(module->m_strName)) continue;

    if (res->m_strTargetPath.IsEmpty()) res->m_strTargetPath = u"%USERAPP%";
    Jx_XString target = res->m_strTargetPath;
    if (module->m_nType == JX_UPDATEFILE_MODULE && target.CompareNoCase(u"./") == 0 &&
        !JxEndsWithNoCaseAscii(file.View(), u".vzip") && !JxEndsWithNoCaseAscii(file.View(), u".zip"))
      target = u"%USERAPP%";
    // A bare word names a folder of the runtime's own.
    if (target.FindOneOf(u"\\/%") < 0 && target.GetAt(target.GetLength() - 1) != u':')
      module->m_strTarget = ResolveFolder(platform, u"%DROVANA%");
    else
      module->m_strTarget = ResolveFolder(platform, target);

    // The address comes from the item, then its owner, then the bootstrap folder. One starting
    // with '.' is resolved against the bootstrap folder first, and the resource's path is applied
    // last, on whichever base was found.
    Jx_XString address = item->m_strUpdateUrl;
    if (address.IsEmpty() && item->m_pOwner) address = item->m_pOwner->m_strUpdateUrl;
    if (address.IsEmpty()) address = bootstrapFolder;
    if (!(address == bootstrapFolder) && !address.IsEmpty() && address.GetAt(0) == u'.')
      address = Jx_SystemUtil::TransURL(bootstrapFolder, address);
    if (!file.IsEmpty()) address = Jx_SystemUtil::TransURL(address, file);
    module->m_strAddress = address;

    module->SetIfDrovanaArchiveFile();
    // An archive ignores the target the description gave and goes to the project's local copy or
    // to the application's folder below the default content path. That is why the folder check
    // applies only to the other modules.
    if (module->m_nArchive) {
      if (platform->m_nLocalCopyMode) {
        module->m_strTarget = platform->GetCloneLocalProjectPath();
      } else {
        Jx_SystemUtil::GetDefaultContentPath(module->m_strTarget);
        AppendSlash(module->m_strTarget);
        module->m_strTarget.Append(platform->m_strAppKey);
      }
      AppendSlash(module->m_strTarget);
    } else if (!platform->IsUpdateTargetAllowed(module->m_strTarget)) {
      // The description may come over plain HTTP: a folder it names is
      // taken only inside the application's and the runtime's folders (or
      // one the user trusts), as for script's own update loads; never, say,
      // the desktop's autostart folder.
      Jx_UpdateDownload::Refused(
          platform, u"Jx_UpdateComponents::AddResourceModules", module->m_strName,
          Jx_XString::Format(u"its target folder %s lies outside the application's and the runtime's folders",
                             module->m_strTarget.GetData()));
      continue;
    }
    map.Put(module.Get());
  }
  return 0;
}

// Objects are looked for in the component folder whatever their target says. For the others an
// empty target means the documents folder, "data/" a folder inside it, and an absolute target is
// used as it is.
Jx_XString Jx_UpdateComponents::LocalFileOf(const Jx_UpdateModule& module, Jx_PlatformGlobal* platform) const {
  Jx_XString base;
  if (module.m_nType == JX_UPDATEFILE_OBJECT) {
    base = platform->m_strComponentPath;
  } else {
    Jx_XString documents;
    Jx_SystemUtil::GetMyDocumentPath(documents);
    // A relative target lies in the documents folder.
    const Jx_XString& target = module.m_strTarget;
    base = target.IsEmpty() ? documents : Jx_Path::IsAbsolute(target) ? target : Jx_Path::Join(documents, target);
  }
  AppendSlash(base);
  // File names compare with their case here, so the name is used as it is.
  base.Append(Jx_UpdateModuleFiles::InstalledName(module));
  return base;
}

// Compares what the description offers with m_Modules, so the state file should be loaded first;
// an unrecorded module counts as having an empty installed version. The result is 1 when this call
// chose at least one module, else 0.
int Jx_UpdateComponents::CheckUpdateResourceList(const Jx_XString& address, Jx_PlatformGlobal* platform) {
  (void)address;
  Jx_UpdateItem* windows = m_pContext ? m_pContext->FindUpdateItem(u"windows") : nullptr;
  if (!windows || !platform) {
    Jx_UpdateDownload::Trace(platform, u"Jx_UpdateComponents::CheckUpdateResourceList",
                             u"windows SystemType not Found");
    return 0;
  }
  Jx_UpdateModuleArray offered;
  if (Jx_OSItem* own = windows->FindOSItem(Jx_UpdateOsKey())) AddResourceModules(platform, own, offered);
  // Common entries go in second, so one with the same target and name replaces the entry for this
  // system.
  if (Jx_OSItem* common = windows->FindOSItem(u"common")) AddResourceModules(platform, common, offered);

  int chosen = 0;
  for (int i = 0; i < offered.GetCount(); ++i) {
    Jx_UpdateModule* o = offered.ModuleAt(i);
    if (o->m_strName == u"DrovanaN_UWP.appxbundle") platform->SetAppBundle(1);
    const Jx_XString key = Jx_UpdateModuleArray::KeyOf(*o);
    Jx_UpdateModule* recorded = m_Modules.Get(key);
    // Chosen by an earlier pass, so m_strVersion already holds an offered version; going on could
    // mark the module current before it is installed.
    if (recorded && recorded->m_nState == JX_UPDATESTATE_CHOSEN) continue;
    const Jx_XString local = LocalFileOf(*o, platform);
    const Jx_XString target = o->m_strTarget.IsEmpty() ? Jx_Path::GetPurePath(local) : o->m_strTarget;
    // Leaves the version alone: a module found current keeps the version it has installed.
    auto takeOffered = [&](Jx_UpdateModule* m) {
      m->m_nType = o->m_nType;
      m->m_strTarget = target;
      m->m_strAddress = o->m_strAddress;
    };
    auto record = [&]() {
      if (recorded) return recorded;
      Jx_ObjectPtrT<Jx_UpdateModule> made(new Jx_UpdateModule);
      made->m_strName = o->m_strName;
      made->m_nArchive = o->m_nArchive;
      made->m_strTarget = o->m_strTarget;
      m_Modules.Put(made.Get());
      recorded = made.Get();
      return recorded;
    };
    // For an archive the file test is skipped and the versions alone decide. Other modules whose
    // local file is missing take the branch below, which does not compare versions.
    if (o->m_nArchive || Jx_Dir::IsExist(local)) {
      const Jx_XString installed = recorded ? recorded->m_strVersion : Jx_XString();
      if (Jx_UpdateVersionIsNewer(o->m_strVersion, installed) != 1) {
        if (recorded) {
          recorded->m_nState = JX_UPDATESTATE_CURRENT;
          takeOffered(recorded);
        }
        continue;
      }
      Jx_UpdateModule* m = record();
      // Must come before m_strVersion is overwritten. With 1.0 recorded and a newer 1.2 offered,
      // the record ends up with 1.0 as previous and 1.2 as its version, in the chosen state.
      m->m_strPreviousVersion = installed;
      // The installed version's files go only when the new ones are about
      // to take their place (distribution), from the offered target: a
      // recorded one came from a file on disk and is not trusted to name it.
      takeOffered(m);
      m->m_nState = JX_UPDATESTATE_CHOSEN;
      m->m_strVersion = o->m_strVersion;
      chosen = 1;
    } else {
      // A missing engine is not fetched, while another missing module is, even at the recorded
      // version. If the engine has a record, that stays in the recorded state.
      if (o->m_nType == JX_UPDATEFILE_ENGINE) continue;
      Jx_UpdateModule* m = record();
      m->m_strPreviousVersion = m->m_strVersion;
      takeOffered(m);
      m->m_nState = JX_UPDATESTATE_CHOSEN;
      m->m_strVersion = o->m_strVersion;
      chosen = 1;
    }
  }
  return chosen;
}

int Jx_UpdateComponents::RemoveInstalledFiles(Jx_UpdateModule* module) {
  // A null module is accepted, and the outcome of the removal is not passed on.
  if (module) Jx_UpdateModuleFiles::RemoveInstalled(*module);
  return 0;
}
