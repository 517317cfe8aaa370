// Text on the clipboard.
#ifndef JX_SYSTEMUTIL_CLIPBOARD_H
#define JX_SYSTEMUTIL_CLIPBOARD_H

#include "basic/jx_xstring.h"

namespace Jx_SystemUtil {

// Clipboard formats: 0 and 1 text, 2 comma-separated values ("Csv"). Any
// other number gives -6 and leaves the clipboard as it was. A clipboard that
// cannot be reached gives 0x80070000 | error. UI thread only.
// GetClipboard gives 0 and leaves `out` as it was when the clipboard holds
// nothing in the format; `available`, when given, tells that case apart.
int GetClipboard(unsigned format, Jx_XString& out, bool* available = nullptr);
int SetClipboard(unsigned format, const Jx_XString& text);
// 0, or -1 when the clipboard cannot be reached.
int ClearClipboard();

}  // namespace Jx_SystemUtil

#endif  // JX_SYSTEMUTIL_CLIPBOARD_H
