// The module update: keeps the application's own files current.
//
// The update description lists, per operating system, native libraries,
// single files, archives of files, resource folders and framework modules.
// One Jx_UpdateModule stands for each; the module map of a
// Jx_UpdateComponents holds them keyed by target folder + name, filled from
// the state file (the versions installed by earlier runs) and then from the
// description. The modules whose offered version is newer, or whose file is
// missing, are chosen, downloaded into the module update's own folder
// ("<cache>/ModuleUpdate/Files/"; libraries only with a trusted signature),
// and put in place: files are written beside their final name and renamed,
// archives extracted beside their folder and switched over whole
// (Jx_UpdateArchive). The state file records a version only once its
// module is in place.
//
// Threads: the UI thread, during start-up.
#ifndef JX_UPDATECOMPONENTS_H
#define JX_UPDATECOMPONENTS_H

#include "basic/jx_buffer.h"
#include "basic/jx_object.h"
#include "basic/jx_objectptr.h"
#include "basic/jx_stringmap.h"
#include "basic/jx_xstring.h"

class Jx_OSItem;
class Jx_PlatformGlobal;
class Jx_UpdateItemContext;

enum _UPDATEFILETYPE {
  JX_UPDATEFILE_OBJECT = 0,    // "object": a native library ("X.dll" is libX.so or X.so)
  JX_UPDATEFILE_FILE = 1,      // "file": one file, or (".vzip") an archive of files
  JX_UPDATEFILE_ENGINE = 2,    // "engine": the runtime's setup program, never downloaded here
  JX_UPDATEFILE_RESOURCE = 3,  // "resource": its old "_resource_/" folder goes first
  JX_UPDATEFILE_MODULE = 4,    // "module": its old "drovanalib/" folder goes first
};

// Module states.
enum {
  JX_UPDATESTATE_CHOSEN = 0,   // to download
  JX_UPDATESTATE_LOADED = 1,   // downloaded, or left for the next start
  JX_UPDATESTATE_CURRENT = 2,  // in place (also the initial state)
  JX_UPDATESTATE_RECORDED = 3, // known from the state file only
};

class Jx_UpdateModule : public Jx_Object {
 public:
  Jx_XString GetName() const override { return m_strName; }
  void SetName(const Jx_XString& name) override { m_strName = name; }
  int GetUpdateFileType() const { return m_nType; }
  // "object", "file", "engine", "resource", "module" (exact); another text
  // leaves the type. 1 when set.
  int SetUpdateFileType(const Jx_XString& text);
  int IsDrovanaArchiveFile() const { return m_nArchive; }
  void SetDrovanaArchiveFile() { m_nArchive = 1; }
  // Sets the flag when the name ends in ".vzip" (type 1) or ".zip" (other
  // types) after at least one character.
  void SetIfDrovanaArchiveFile();
  // Back to the version installed before this run chose the module: what
  // failed to reach its place keeps the version of what is there.
  void RevertVersion() { m_strVersion = m_strPreviousVersion; }

  Jx_XString m_strName;     // the file name, no folder
  Jx_XString m_strAddress;  // where it is downloaded from ("fullpath")
  Jx_XString m_strVersion;
  Jx_XString m_strTarget;   // the resolved target folder, ends in '/'
  Jx_XString m_strPreviousVersion;  // the version before this run chose it
  int m_nState = JX_UPDATESTATE_CURRENT;
  int m_nType = JX_UPDATEFILE_OBJECT;
  int m_nArchive = 0;
};

// Insertion-ordered; adding under an existing key replaces the module.
class Jx_UpdateModuleArray : public Jx_StringMapT<Jx_ObjectPtrT<Jx_UpdateModule>> {
 public:
  static Jx_XString KeyOf(const Jx_UpdateModule& module);
  void Put(Jx_UpdateModule* module);
  Jx_UpdateModule* Get(const Jx_XString& key) const;
  Jx_UpdateModule* ModuleAt(int position) const { return GetValueAt(position).Get(); }
  // 1 when a module of the map has the key folder + name, else 0.
  int IsExist(const Jx_XString& name, const Jx_XString& folder) const;
};

class Jx_UpdateComponents {
 public:
  explicit Jx_UpdateComponents(Jx_UpdateItemContext* context);
  virtual ~Jx_UpdateComponents();
  Jx_UpdateComponents(const Jx_UpdateComponents&) = delete;
  Jx_UpdateComponents& operator=(const Jx_UpdateComponents&) = delete;

  // ---- the module list and the state file
  // The state file's path (computed once). 0, or -1 without a context or
  // a folder for it.
  int GetLocalFileFullName(Jx_PlatformGlobal* platform);
  // Reads the state file into the map (state 3 each). 0, or -1 when it is
  // missing, too large or not the state file's XML.
  int LoadStateXml(Jx_PlatformGlobal* platform);
  // The reading itself, from the file's bytes. 0, or -1 when they are not
  // the state file's XML.
  int ParseStateXml(const Jx_Buffer& bytes);
  // Writes the map (without state-3 modules unless keepOld); nothing when
  // the map is empty. 0 or -1.
  int SaveStateXml(Jx_PlatformGlobal* platform, int keepOld);
  // Chooses the modules to download. 1 when one was chosen, else 0.
  int CheckUpdateResourceList(const Jx_XString& address, Jx_PlatformGlobal* platform);
  // Adds the modules of the OS item's resources to `map`. Always 0.
  int AddResourceModules(Jx_PlatformGlobal* platform, Jx_OSItem* item, Jx_UpdateModuleArray& map);
  // Deletes the files of the module's installed version, never outside its
  // target folder. Always 0.
  int RemoveInstalledFiles(Jx_UpdateModule* module);
  // The folder the modules are downloaded to ('/' at the end).
  Jx_XString GetTempFolder();

  // ---- download and distribution
  int UpdateModule(const Jx_XString& address, Jx_PlatformGlobal* platform);
  int CheckValidDomain(const Jx_XString& address, Jx_XString& resolved, Jx_PlatformGlobal* platform);
  int DownLoadToTempFolder(Jx_PlatformGlobal* platform, const Jx_XString& address, Jx_UpdateModuleArray& modules);
  int DistributeToRealFolder(Jx_PlatformGlobal* platform, int chosen);
  // `answer`: -1 until the in-use question was asked, then 6 Yes, 7 No,
  // 2 Cancel. 0, or -1 when the answer is Cancel.
  int DistributeModuleToRealFolder(Jx_PlatformGlobal* platform, const Jx_XString& folder, int& answer,
                                   Jx_UpdateModuleArray& modules, int create);
  int DeleteTempFiles(Jx_UpdateModuleArray& modules);

  Jx_UpdateModuleArray& GetModules() { return m_Modules; }
  const Jx_XString& GetStatePath() const { return m_strStatePath; }

  // The in-use question: the text ("" or "[names] message"); gives 6, 7 or
  // 2. Null asks through the platform's dialog. For tests.
  typedef int (*AskProc)(const Jx_XString& text);
  static void SetAskProc(AskProc proc);
  // Makes this the module update that Jx_UpdateItemContext::UpdateModules
  // runs (never in design mode). Called at start-up, before the
  // application's files are read: it first finishes an archive's switch
  // that a killed run left (Jx_UpdateArchive).
  static void Install();

 private:
  Jx_XString LocalFileOf(const Jx_UpdateModule& module, Jx_PlatformGlobal* platform) const;
  int PutInPlace(Jx_PlatformGlobal* platform, Jx_UpdateModule& module, const Jx_XString& source,
                 const Jx_XString& destination, int& answer);

  Jx_UpdateItemContext* m_pContext;  // not counted
  Jx_XString m_strStatePath;
  Jx_UpdateModuleArray m_Modules;
  Jx_XString m_strTempFolder;
};

#endif  // JX_UPDATECOMPONENTS_H
