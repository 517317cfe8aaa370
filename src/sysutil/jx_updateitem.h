// The update description: what the update engine keeps current, read from
// the bootstrap's "resource" object.
//
// "resource" holds one member per platform (in practice "windows"); each
// platform names the update files' address, the offered runtime's setup
// program and version, and one member per operating system (or a
// comma-separated list of them, or "common") with the files to install.
// Missing or mistyped members leave fields empty; nothing is reported.
//
// Threads: the UI thread only.
#ifndef JX_UPDATEITEM_H
#define JX_UPDATEITEM_H

#include "basic/jx_array.h"
#include "basic/jx_object.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_xstring.h"

struct json_t;
class Jx_OSItem;
class Jx_PlatformGlobal;

// One element of an OS entry's "resources".
class Jx_Resource : public Jx_Object {
 public:
  Jx_Resource() = default;
  ~Jx_Resource() override = default;

  Jx_OSItem* m_pOwner = nullptr;  // not counted
  Jx_XString m_strType;           // "type"
  Jx_XString m_strFile;           // "file"
  Jx_XString m_strTargetPath;     // "targetpath"
  Jx_XString m_strVersion;        // "version"
  Jx_XString m_strFailPass;       // "failpass"
};

class Jx_UpdateItem;

// The four values a platform and an OS entry share.
struct Jx_UpdateAddresses {
  Jx_XString m_strUpdateUrl;    // "updateurl", resolved, ends in '/'
  Jx_XString m_strEngineUrl;    // "engineurl", resolved, ends in '/'
  Jx_XString m_strSetupKey;     // "enginesetupkey"
  Jx_XString m_strEngineVersion;// "engineversion"
};

// One operating system of a platform.
class Jx_OSItem : public Jx_Object, public Jx_UpdateAddresses {
 public:
  Jx_OSItem() : m_strName(u"common") {}
  ~Jx_OSItem() override = default;
  Jx_XString GetName() const override { return m_strName; }
  void SetName(const Jx_XString& name) override { m_strName = name; }

  Jx_ArrayT<Jx_ObjectPtrT<Jx_Resource>> m_Resources;
  Jx_UpdateItem* m_pOwner = nullptr;  // not counted
  Jx_XString m_strName;
};

// One platform of the description.
class Jx_UpdateItem : public Jx_Object, public Jx_UpdateAddresses {
 public:
  Jx_UpdateItem() = default;
  ~Jx_UpdateItem() override = default;
  Jx_XString GetName() const override { return m_strName; }
  void SetName(const Jx_XString& name) override { m_strName = name; }

  // The first OS entry named `name` (any case), or one whose name is a list
  // (a ',' after its first character) holding `name` (any case) and
  // "windows 11" or "64bit" (exact case). Null when none.
  Jx_OSItem* FindOSItem(const Jx_XString& name) const;

  Jx_ArrayT<Jx_ObjectPtrT<Jx_OSItem>> m_OSItems;
  Jx_XString m_strName;
};

class Jx_UpdateItemContext : public Jx_Object {
 public:
  Jx_UpdateItemContext() = default;
  ~Jx_UpdateItemContext() override = default;

  Jx_XString GetName() const override { return m_strName; }
  void SetName(const Jx_XString& name) override { m_strName = name; }
  virtual void SetName(const char16_t* name) { m_strName = Jx_XString(name); }

  // Appends the platforms of the "resource" object (earlier ones stay);
  // addresses resolve against `folder`. Always 0.
  int LoadResourceNode(const Jx_XString& bootstrapUrl, json_t* resource, const Jx_XString& folder);
  // The first platform named `name` (any case); a platform without a name
  // matches only an empty name. Null when none.
  Jx_UpdateItem* FindUpdateItem(const Jx_XString& name) const;
  // The setup program of the offered runtime, from the "windows" platform:
  // its OS entry for this machine (else "common") first, then the platform
  // itself. 0 when all three are known, else -1.
  int GetEngineUpdateInfo(Jx_XString& version, Jx_XString& address, Jx_XString& key) const;
  // The address of the application's update files. 0 or -1.
  int GetUpdatePath(Jx_XString& address) const;
  // Runs the module update once per context, never in design mode.
  // Always 0.
  int UpdateModules(Jx_PlatformGlobal* platform);

  int GetItemCount() const { return m_Items.GetSize(); }
  Jx_UpdateItem* GetItem(int i) const { return m_Items[i].Get(); }
  int IsDone() const { return m_nDone; }

 private:
  Jx_ArrayT<Jx_ObjectPtrT<Jx_UpdateItem>> m_Items;
  int m_nDone = 0;
  Jx_XString m_strName;
};

// The module update lives above this folder and installs its run here: it
// gets the context, the update address and the platform object. Null (the
// default): there is nothing to bring up to date.
typedef int (*Jx_ModuleUpdateProc)(Jx_UpdateItemContext* context, const Jx_XString& address,
                                   Jx_PlatformGlobal* platform);
void Jx_SetModuleUpdateProc(Jx_ModuleUpdateProc proc);

// 1 when the dotted version `offered` is newer than `installed`, else 0.
// Components are separated by '.', a missing one counts 0 (an empty
// installed text counts -1 as its first), and digits are not checked.
int Jx_UpdateVersionIsNewer(const Jx_XString& offered, const Jx_XString& installed);
// The operating-system key of this machine: its system name, with " 64bit"
// on a 64-bit system.
Jx_XString Jx_UpdateOsKey();

#endif  // JX_UPDATEITEM_H
