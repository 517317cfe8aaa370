/*
 * Names a module's library on disk and removes the files of its installed version. RemoveInstalled
 * either deletes one fixed folder or reads the module's list through RemoveListedFiles, where
 * PathInside must accept a listed name before its file is deleted.
 */
#include "sysutil/platform/jx_updatemodulefiles.h"

#include "basic/jx_array.h"
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_path.h"
#include "sysutil/platform/jx_updatecomponents.h"

namespace Jx_UpdateModuleFiles {

namespace {

// An archive's list is a line per file; far larger lists are not ours.
constexpr int kMaxListBytes = 4 * 1024 * 1024;

}  // namespace

Jx_XString InstalledName(const Jx_UpdateModule& module) {
  const Jx_XString& name = module.m_strName;
  // An object module "Chart.dll" becomes "libChart.so", with the ending matched in any case. The
  // length test leaves a bare ".dll" as it is.
  if (module.m_nType != JX_UPDATEFILE_OBJECT || name.GetLength() <= 4 ||
      name.GetRight(4).CompareNoCase(u".dll") != 0)
    return name;
  Jx_XString lib = u"lib";
  lib.Append(name.GetLeft(name.GetLength() - 4));
  lib.Append(u".so");
  return lib;
}

bool PathInside(const Jx_XString& target, const Jx_XString& relative, Jx_XString& out) {
  Jx_XString rel = relative;
  rel.Trim();
  rel.Replace(u"\\", u"/");
  if (rel.IsEmpty() || Jx_Path::IsAbsolute(rel)) return false;
  // Normalising comes before the test, so inner steps up are judged by where they end:
  // "a/../b.txt" becomes "b.txt" and passes, "a/../../b.txt" becomes "../b.txt" and is refused.
  // `out` is set only on success.
  const Jx_XString norm = Jx_Path::NormalizePath(rel);
  if (norm.IsEmpty() || norm == u"." || norm == u".." || norm.Find(u"../") == 0) return false;
  const Jx_XString full = Jx_Path::Join(target, norm);
  // A link on the way could lead anywhere: the folder the file sits in must
  // be the target or inside it once links are resolved.
  if (!Jx_Path::IsPathUnder(target, Jx_Path::GetPurePath(full))) return false;
  out = full;
  return true;
}

void RemoveListedFiles(const Jx_XString& target, const Jx_XString& list) {
  Jx_XString text;
  if (Jx_File::ReadFile(list, text, JX_CP_UTF8, kMaxListBytes) != 0 || text.IsEmpty()) return;
  Jx_XStrArray lines;
  int start = 0;
  // Runs one step past the text so that a last line without a line break is also taken.
  for (int i = 0; i <= text.GetLength(); ++i) {
    if (i == text.GetLength() || text.GetAt(i) == u'\n') {
      lines.Add(text.GetMid(start, i - start));
      start = i + 1;
    }
  }
  for (int i = lines.GetSize() - 1; i >= 0; --i) {
    // Only the first comma separates: "12,sub/a,b.txt" names "sub/a,b.txt".
    const int comma = lines[i].Find(u',');
    if (comma < 0) continue;
    Jx_XString path;
    if (PathInside(target, lines[i].GetMid(comma + 1), path)) Jx_File::Delete(path);
  }
}

void RemoveInstalled(const Jx_UpdateModule& module) {
  const Jx_XString& where = module.m_strTarget;
  if (where.IsEmpty() || (where.GetLength() >= 7 && where.GetLeft(7).CompareNoCase(u"file://") == 0)) return;
  Jx_XString target = where;
  if (target.GetAt(target.GetLength() - 1) != u'/') target.Append(u"/");
  if (module.m_nType == JX_UPDATEFILE_RESOURCE || module.m_nType == JX_UPDATEFILE_MODULE) {
    Jx_XString folder = target;
    folder.Append(module.m_nType == JX_UPDATEFILE_RESOURCE ? u"_resource_" : u"drovanalib");
    Jx_Dir::DeleteDir(folder, true);  // links inside are removed, never followed
    return;
  }
  Jx_XString list = target;
  list.Append(module.m_strName);
  list.Append(u"_Include_Files.txt");
  RemoveListedFiles(target, list);
  // The list goes last, as the names are read from it.
  Jx_File::Delete(list);
}

}  // namespace Jx_UpdateModuleFiles
