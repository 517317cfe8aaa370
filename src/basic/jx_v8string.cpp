// Script strings from UTF-16 text and from UTF-8 bytes.
#include <v8.h>

#include "basic/jx_utf8.h"
#include "basic/jx_xstring.h"

// Moves text between native strings and V8. UTF-16 goes through Jx_XString. UTF-8 is first scanned
// for ASCII, which V8 can hold at one byte a character; other valid text goes to V8's decoder, and
// the rest through Jx_XString. Large ASCII blocks are lent to V8 without a copy. Text that V8
// refuses to make a string of comes back as an empty string.
v8::Local<v8::String> Jx_XString::ToV8String(v8::Isolate* isolate) const {
  v8::Local<v8::String> result;
  if (!v8::String::NewFromTwoByte(isolate, reinterpret_cast<const uint16_t*>(GetData()), v8::NewStringType::kNormal,
                                  GetLength())
           .ToLocal(&result))
    return v8::String::Empty(isolate);  // longer than the engine takes
  return result;
}

// Returns 1, or 0 on failure. The old text goes first, so a failed conversion loses it too.
// ToString may run script, whose exception tryCatch swallows.
int Jx_XString::Set(v8::Local<v8::Value> value) {
  Empty();
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (value.IsEmpty() || !isolate) return 0;
  v8::HandleScope scope(isolate);
  v8::TryCatch tryCatch(isolate);
  v8::Local<v8::String> text;
  if (!value->ToString(isolate->GetCurrentContext()).ToLocal(&text)) return 0;
  const int length = text->Length();
  Jx_XStrHeap* heap = Jx_XStrHeap::CreateXStrHeap(u'\0', length);
  if (!heap) return 0;
  text->Write(isolate, reinterpret_cast<uint16_t*>(heap->GetData()), 0, length, v8::String::NO_NULL_TERMINATION);
  Attach(heap);
  return 1;
}

// REQUIRES: the calling thread has entered an isolate.
v8::Local<v8::String> ToV8String(const char16_t* text) { return ToV8String(text, -1); }

v8::Local<v8::String> ToV8String(const char16_t* text, int length) {
  Jx_XString s = text ? Jx_XString::Adopt(Jx_XStrHeap::CreateXStrHeap(text, length)) : Jx_XString();
  return s.ToV8String(v8::Isolate::GetCurrent());
}

v8::Local<v8::String> Utf8ToV8String(v8::Isolate* isolate, std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  const size_t length = utf8.size();
  v8::Local<v8::String> result;
  if (bytes && length <= static_cast<size_t>(v8::String::kMaxLength)) {
    const int count = static_cast<int>(length);
    // The check below can start after this prefix, as an ASCII byte never belongs to a longer
    // sequence: for 61 62 C3 A9 the prefix is 2 and only C3 A9 is checked.
    const size_t ascii = JxAsciiPrefix(bytes, length);
    if (ascii == length) {
      if (!v8::String::NewFromOneByte(isolate, bytes, v8::NewStringType::kNormal, count).ToLocal(&result))
        return v8::String::Empty(isolate);
      return result;
    }
    // Valid UTF-8 decodes to the same characters either way; text that is
    // not takes the replacement rules of the project's own decoder.
    if (JxIsValidUtf8(bytes + ascii, length - ascii) &&
        v8::String::NewFromUtf8(isolate, utf8.data(), v8::NewStringType::kNormal, count).ToLocal(&result))
      return result;
  }
  // Also reached when the bytes exceed kMaxLength: the text may still fit, since a three-byte
  // character takes one UTF-16 unit.
  return Jx_XString::FromUtf8(utf8).ToV8String(isolate);
}

namespace {

// Below this a copy costs less than the engine's bookkeeping of an outside
// string.
constexpr size_t kLendAtLeast = 64 * 1024;

class LentBytes : public v8::String::ExternalOneByteStringResource {
 public:
  LentBytes(std::string_view bytes, void* block, void (*release)(void*))
      : m_Bytes(bytes), m_Block(block), m_Release(release) {}
  ~LentBytes() override { m_Release(m_Block); }
  LentBytes(const LentBytes&) = delete;
  LentBytes& operator=(const LentBytes&) = delete;
  const char* data() const override { return m_Bytes.data(); }
  size_t length() const override { return m_Bytes.size(); }

 private:
  std::string_view m_Bytes;
  void* m_Block;
  void (*m_Release)(void*);
};

}  // namespace

// Takes over block and calls release once on every path: after copying, or when the LentBytes is
// destroyed. The bytes of utf8 must stay valid and unchanged until then.
v8::Local<v8::String> Utf8ToV8String(v8::Isolate* isolate, std::string_view utf8, void* block,
                                     void (*release)(void* block)) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  if (bytes && utf8.size() >= kLendAtLeast && utf8.size() <= static_cast<size_t>(v8::String::kMaxLength) &&
      JxAsciiPrefix(bytes, utf8.size()) == utf8.size()) {
    auto* lent = new LentBytes(utf8, block, release);
    v8::Local<v8::String> result;
    if (v8::String::NewExternalOneByte(isolate, lent).ToLocal(&result)) return result;
    // Refused: the engine did not take the resource over.
    delete lent;
    // No fallback to copying here: the delete has already released the block, so utf8 may dangle
    // and a second release would follow.
    return v8::String::Empty(isolate);
  }
  v8::Local<v8::String> result = Utf8ToV8String(isolate, utf8);
  release(block);
  return result;
}
