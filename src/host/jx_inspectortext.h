// Text between this system and the engine's inspector, whose messages are
// string views of 8-bit or UTF-16 units. Shared by the developer-tools agent
// and the IDE debugger bridge.
#ifndef JX_INSPECTORTEXT_H
#define JX_INSPECTORTEXT_H

#include <v8-inspector.h>

#include <cstdint>
#include <string>

#include "basic/jx_buffer.h"
#include "basic/jx_utf8.h"

// A view of zero-terminated UTF-16 text; the text must outlive the view.
inline v8_inspector::StringView JxInspectorView(const char16_t* text) {
  return v8_inspector::StringView(reinterpret_cast<const uint16_t*>(text), std::char_traits<char16_t>::length(text));
}

// The bytes of a message as they go out: 8-bit units as they are, UTF-16
// units as UTF-8.
inline void JxInspectorBytes(const v8_inspector::StringView& text, Jx_Buffer& bytes) {
  if (text.is8Bit()) {
    bytes.SetData(text.characters8(), static_cast<int>(text.length()));
  } else {
    uint8_t* out = bytes.GetBuffer(static_cast<int>(text.length() * 3));
    const size_t n = JxUtf16ToUtf8(reinterpret_cast<const char16_t*>(text.characters16()), text.length(), out);
    bytes.SetData(out, static_cast<int>(n));
  }
}

#endif  // JX_INSPECTORTEXT_H
