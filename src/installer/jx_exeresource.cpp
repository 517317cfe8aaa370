/*
 * Extracts numbered resources from program files and rewrites others in place: one entry of a
 * string table, the icon images, and the custom strings, which go through addRTString. Writers
 * open an update, hand over replacement blocks and commit with JxPortEndUpdateResource. String
 * entries are stored sixteen to a block, so changing one means rebuilding its whole block. The
 * port's last-error value carries the reason of a failure from addRTString to WriteCustomStrings.
 */
#include "installer/jx_exeresource.h"

#include <cstring>
#include <string>
#include <vector>

#include "basic/jx_debugmsg.h"
#include "basic/jx_file.h"
#include "installer/jx_installproc.h"
#include "installer/jx_installutil.h"
#include "installer/jx_registry.h"
#include "port/jx_port_error.h"
#include "port/jx_port_folders.h"
#include "port/jx_port_rescontainer.h"

namespace {

// Language of the launcher's own icon resources.
constexpr uint16_t kIconLanguage = 1042;

// Reads two little-endian bytes; the uint8_t casts stop a byte of 0x80 or more from sign-extending
// into the result. There is no bounds check here, so callers test the length first.
uint16_t U16(const std::string& b, size_t at) { return static_cast<uint16_t>(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }
uint32_t U32(const std::string& b, size_t at) { return uint32_t(U16(b, at)) | uint32_t(U16(b, at + 2)) << 16; }
void Put16(std::string& b, uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); }

}  // namespace

int CreateFileFromResource(int number, const Jx_XString& path, const char16_t* typeName) {
  Jx_XString self;
  Jx_ResContainer own;
  if (number < 0 || !typeName || JxPortGetExecutablePath(self) != 0 || own.Load(self) != JX_ERROR_SUCCESS) return 0;
  return CreateFileFromResource(own, number, path, typeName);
}

int CreateFileFromResource(const Jx_ResContainer& source, int number, const Jx_XString& path,
                           const char16_t* typeName) {
  if (number < 0 || !typeName) return 0;
  const Jx_ResEntry* entry = source.Find(typeName, static_cast<uint32_t>(number));
  if (!entry || entry->data.size() > 0x7FFFFFFFu) return 0;
  // A link at the path is replaced, never written through.
  return Jx_File::WriteFile(path, entry->data.data(), static_cast<int>(entry->data.size()),
                            JX_WRITE_ATOMIC | JX_WRITE_REPLACE_LINK) < 0
             ? 0
             : 1;
}

int addRTString(int id, const Jx_XString& executable, const Jx_XString& text) {
  const uint16_t uid = static_cast<uint16_t>(id);
  // Block numbers start at 1: string 702 gives 702 / 16 + 1 = 44 and slot 702 % 16 = 14, while 706
  // lands in block 45, slot 2.
  const uint32_t block = uid / 16u + 1u, index = uid % 16u;
  // The length prefix is 16 bits wide and counts char16_t units, so longer text is cut at 65535.
  const uint16_t length = static_cast<uint16_t>(text.GetLength() > 0xFFFF ? 0xFFFF : text.GetLength());
  Jx_ResUpdate* update = JxPortBeginUpdateResource(executable);
  if (!update) {
    uint32_t error = JxPortGetLastError();
    JxDebugMsg(u"* %d: %s\n", static_cast<int>(error), GetErrorText(error).GetData());
    JxDebugMsg("[BQEngineInstallUtil] addRTString UpdateResource BeginUpdateResource Failed \n");
    return 0;
  }
  // The block as it is, in the language the loader would pick.
  Jx_ResContainer current;
  current.Load(executable);
  const Jx_ResEntry* old = current.Find(JX_RT_STRING, block);
  std::string data;
  size_t pos = 0;
  for (uint32_t i = 0; i < 16; ++i) {
    uint16_t oldLength = 0;
    std::string oldText;
    // A missing or short old block yields empty entries from here on. pos never passes the size,
    // so the unsigned subtraction cannot wrap.
    if (old && old->data.size() - pos >= 2) {
      oldLength = U16(old->data, pos);
      pos += 2;
      // A length running past the block is cut to the whole units left: a claim of 10 with 5 bytes
      // remaining becomes 2.
      if (old->data.size() - pos < oldLength * 2u) oldLength = static_cast<uint16_t>((old->data.size() - pos) / 2);
      oldText = old->data.substr(pos, oldLength * 2u);
      pos += oldLength * 2u;
    }
    // The old text was parsed even for the slot being replaced, because pos has to move past it to
    // reach the entries behind it.
    if (i == index) {
      Put16(data, length);
      data.append(reinterpret_cast<const char*>(text.GetData()), length * 2u);
    } else {
      Put16(data, oldLength);
      data += oldText;
    }
  }
  JxPortUpdateResource(update, JX_RT_STRING, block, 0, data.data(), static_cast<uint32_t>(data.size()));
  uint32_t error = JxPortEndUpdateResource(update, false);
  if (error != JX_ERROR_SUCCESS) {
    JxPortSetLastError(error);
    // A failed commit is a failure: the program would go out without its strings.
    JxDebugMsg("[BQEngineInstallUtil] addRTString UpdateResource EndUpdateResource Failed \n");
    JxDebugMsg(u"%s\n* %d: %s\n", executable.GetData(), static_cast<int>(error), GetErrorText(error).GetData());
    return 0;
  }
  return 1;
}

int ReplaceExeIcon(const Jx_XString& executable, const Jx_XString& iconFile) {
  Jx_Buffer raw;
  // Icon files are small; a larger one is refused.
  if (Jx_File::ReadFile(iconFile, raw, 16 << 20) != 0) return 0;
  const std::string icon(reinterpret_cast<const char*>(raw.GetData()), static_cast<size_t>(raw.GetLength()));
  if (icon.size() < 6 || U16(icon, 0) != 0 || U16(icon, 2) != 1) return 0;
  const uint16_t count = U16(icon, 4);
  // Six header bytes, then 16 per directory entry: two images need at least 38 bytes.
  if (count == 0 || icon.size() < 6 + count * 16u) return 0;
  struct Image {
    std::string entry;  // the 12 bytes every directory shares
    std::string data;
  };
  std::vector<Image> images;
  for (uint16_t i = 0; i < count; ++i) {
    const size_t at = 6 + i * 16u;
    const uint32_t size = U32(icon, at + 8), offset = U32(icon, at + 12);
    // Testing the offset first keeps icon.size() - offset from wrapping. All images are checked
    // before the program is opened for updating, so a bad icon file changes nothing.
    if (offset > icon.size() || size > icon.size() - offset || size == 0) return 0;  // a lying count or offset
    images.push_back({icon.substr(at, 12), icon.substr(offset, size)});
  }
  Jx_ResUpdate* update = JxPortBeginUpdateResource(executable);
  if (!update) return 1;  // the program keeps its old icon
  // The group directory names the new images 1..n; the first group of the
  // program keeps its name.
  Jx_ResContainer current;
  current.Load(executable);
  Jx_ResId groupName = 1u;
  for (const Jx_ResEntry& e : current.Entries()) {
    if (e.type == Jx_ResId(JX_RT_GROUP_ICON)) {
      groupName = e.name;
      break;
    }
  }
  std::string group;
  Put16(group, 0);
  Put16(group, 1);
  Put16(group, count);
  for (uint16_t i = 0; i < count; ++i) {
    JxPortUpdateResource(update, JX_RT_ICON, static_cast<uint32_t>(i + 1), kIconLanguage, images[i].data.data(),
                         static_cast<uint32_t>(images[i].data.size()));
    // An icon file's entry is these 12 bytes plus a 4-byte offset; a group entry ends in a 2-byte
    // image number instead, which must equal the JX_RT_ICON name used just above.
    group += images[i].entry;
    Put16(group, static_cast<uint16_t>(i + 1));
  }
  JxPortUpdateResource(update, JX_RT_GROUP_ICON, groupName, kIconLanguage, group.data(),
                       static_cast<uint32_t>(group.size()));
  return JxPortEndUpdateResource(update, false) == JX_ERROR_SUCCESS ? 1 : 0;
}

bool WriteCustomStrings(const Jx_XString& executable, const Jx_UninstallInputs& in, Jx_XString& errorText) {
  const struct {
    int id;
    const Jx_XString& value;
    const char16_t* placeholder;
  } rows[] = {
      {700, in.programName, u"DEFAULT_NAME"},
      {703, in.launcherName, u"DEFAULT_DROVANA_NAME"},
      {706, in.installLocation, u"DEFAULT_INSTALL_PATH"},
      {702, in.setupKey, u"DEFAULT_SETUPKEY"},
  };
  // Each row is its own committed update, so a failure leaves the earlier rows written. 700, 703
  // and 702 share block 44 and survive one another because addRTString rereads the block each
  // time.
  for (const auto& row : rows) {
    if (!JxSettingIsSet(row.value, row.placeholder)) continue;
    // Cleared so that errorText cannot report an error left over from an earlier call.
    JxPortSetLastError(JX_ERROR_SUCCESS);
    if (!addRTString(row.id, executable, row.value)) {
      uint32_t error = JxPortGetLastError();
      errorText = Jx_XString::Format(u"* %d: %s", static_cast<int>(error), GetErrorText(error).GetData());
      return false;
    }
  }
  return true;
}
