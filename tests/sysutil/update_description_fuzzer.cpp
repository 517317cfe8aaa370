// Update descriptions of any shape, and the questions the update steps ask.
#include <jansson.h>

#include <cstddef>
#include <cstdint>

#include "sysutil/jx_updateitem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  json_t* root = json_loadb(reinterpret_cast<const char*>(data), size, 0, nullptr);
  Jx_UpdateItemContext ctx;
  ctx.LoadResourceNode(u"http://h/a/b.json", root, u"http://h/a/");
  Jx_XString version, address, key;
  ctx.GetEngineUpdateInfo(version, address, key);
  ctx.GetUpdatePath(address);
  if (ctx.GetItemCount() > 0) ctx.FindUpdateItem(u"windows");
  Jx_UpdateVersionIsNewer(version, key);
  json_decref(root);
  return 0;
}
