/*
 * Walks a ZIP archive entry by entry through one archive object, counting the entries that fail
 * instead of stopping at the first.
 */
#include "sysutil/jx_systemutil_unzip.h"

#include <memory>

#include "basic/jx_path.h"
#include "sysutil/jx_zipreader.h"

namespace Jx_SystemUtil {

int Unzip(const Jx_XString& archive, const Jx_XString& destination, Jx_XStrArray* names, Jx_UnzipEntryDone done,
          void* context) {
  std::unique_ptr<Jx_ZipArchive> zip(Jx_ZipArchive::Open(archive));
  if (!zip) return -1;
  Jx_XString folder = Jx_Path::ToSlashes(destination);
  const int cut = folder.ReverseFind(u'/');
  if (cut > 0) folder = folder.GetLeft(cut);
  zip->SetBaseDir(folder);
  Jx_ZipEntryInfo info;
  // Index -1 asks about the archive as a whole; the index it fills in serves as the entry count.
  zip->GetItem(-1, info);
  const int count = info.index;
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    Jx_ZipEntryInfo item;
    if (zip->GetItem(i, item) != JX_ZR_OK) {
      ++failed;
      continue;
    }
    if (names) names->Add(item.name);
    if (zip->UnzipItem(i) != JX_ZR_OK) ++failed;
    if (done) done(context, i);
  }
  zip->Close();
  return failed;
}

}  // namespace Jx_SystemUtil
