// The document functions of the XML family (parse, write, last error,
// escaping), the reading of node arguments that the whole family shares,
// and the family's installer.
#include <cstdint>
#include <memory>
#include <string>

#include "basic/jx_utf8.h"
#include "basic/jx_v8wrapobject.h"
#include "bindings/jx_installers.h"
#include "bindings/services/jx_wrappedcast.h"
#include "bindings/services/jx_xmlescape.h"
#include "bindings/services/jx_xmlfunctions.h"
#include "host/jx_domdocument.h"
#include "host/jx_domerror.h"

Jx_DomNode* JxXmlNodeArg(const Jx_NativeCall& info, int index) {
  v8::Local<v8::Value> value = info[index];
  if (value->IsNull()) return nullptr;
  // A light object always carries a node; other families wrap their own
  // native objects the same way as the other node objects: only XML nodes
  // are taken.
  bool light = false;
  Jx_V8WrapObject* native = Jx_V8WrapObject::FromGroupMember(value, Jx_DomNode::GroupTag(), light);
  return light ? static_cast<Jx_DomNode*>(native) : JxWrappedAs<Jx_DomNode>(native);
}

Jx_DomDocument* JxXmlDocumentArg(const Jx_NativeCall& info, int index) {
  return dynamic_cast<Jx_DomDocument*>(JxXmlNodeArg(info, index));
}

void JxXmlReturnNode(const Jx_NativeCall& info, Jx_DomNode* node) {
  if (!node) {
    info.GetReturnValue().SetNull();
    return;
  }
  v8::Local<v8::Value> object = Jx_DomNode::MakeScriptObject(info.GetIsolate(), node);
  if (object->IsUndefined())
    info.GetReturnValue().SetNull();
  else
    info.GetReturnValue().Set(object);
}

void JxXmlReturnText(const Jx_NativeCall& info, const Jx_XString& text) {
  info.GetReturnValue().Set(text.ToV8String(info.GetIsolate()));
}

namespace {

// The document text of a script string whose characters are all below 256
// is written as UTF-8 straight from the engine: copied as it is when it is
// ASCII, the usual case, else encoded. Any other value (and the empty
// text, which the usual road refuses before the library) takes the usual
// text conversion.
int LoadArgument(const Jx_NativeCall& info, Jx_DomDocument* document) {
  v8::Local<v8::Value> value = info[0];
  if (value->IsString() && value.As<v8::String>()->Length() > 0 && value.As<v8::String>()->IsOneByte()) {
    v8::Local<v8::String> text = value.As<v8::String>();
    v8::Isolate* isolate = info.GetIsolate();
    const size_t length = static_cast<size_t>(text->Length());
    auto bytes = std::make_unique_for_overwrite<uint8_t[]>(length);
    text->WriteOneByte(isolate, bytes.get(), 0, static_cast<int>(length), v8::String::NO_NULL_TERMINATION);
    if (JxAsciiPrefix(bytes.get(), length) == length)
      return document->LoadXmlUtf8(u"noname.xml", reinterpret_cast<const char*>(bytes.get()), length);
    bytes.reset();
    std::string utf8(static_cast<size_t>(text->Utf8Length(isolate)), '\0');
    text->WriteUtf8(isolate, utf8.data(), static_cast<int>(utf8.size()), nullptr, v8::String::NO_NULL_TERMINATION);
    return document->LoadXmlUtf8(u"noname.xml", utf8.data(), utf8.size());
  }
  Jx_XString text;
  JxArgText(info, 0, text);
  return document->LoadXml(u"noname.xml", text);
}

void JxParseXMLDocument(const Jx_NativeCall& info) {
  info.GetReturnValue().SetNull();
  auto* document = new Jx_DomDocument;
  if (!document) return;
  if (LoadArgument(info, document) != 0) {
    delete document;  // never handed out: nobody else holds it
    return;
  }
  JxXmlReturnNode(info, document);
}

void JxDocumentToXml(const Jx_NativeCall& info) {
  if (Jx_DomNode* node = JxXmlNodeArg(info, 0))
    info.GetReturnValue().Set(node->SaveXmlString(info.GetIsolate(), u"utf-8"));
  else
    JxXmlReturnText(info, Jx_XString());
}

void JxGetLastXmlError(const Jx_NativeCall& info) {
  info.GetReturnValue().SetNull();
  Jx_DomError* error = Jx_DomDocument::GetLastXmlError();
  if (!error) return;
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> result = v8::Object::New(isolate);
  auto put = [&](const char16_t* name, v8::Local<v8::Value> value) {
    result->Set(context, Jx_XString(name).ToV8String(isolate), value).Check();
  };
  if (!error->m_strFile.IsEmpty()) put(u"file", error->m_strFile.ToV8String(isolate));
  put(u"line", v8::Integer::New(isolate, error->m_nLine));
  put(u"column", v8::Integer::New(isolate, error->m_nColumn));
  if (!error->m_strMessage.IsEmpty()) put(u"message", error->m_strMessage.ToV8String(isolate));
  delete error;
  info.GetReturnValue().Set(result);
}

void JxEncodeXmlText(const Jx_NativeCall& info) {
  Jx_XString text;
  JxArgText(info, 0, text);
  JxXmlReturnText(info, JxEncodeXml(text));
}

void JxDecodeXmlText(const Jx_NativeCall& info) {
  Jx_XString text;
  JxArgText(info, 0, text);
  JxXmlReturnText(info, JxDecodeXml(text));
}

const Jx_NativeFunctionRow kDocumentFunctions[] = {
    {u"__parseXMLDocument", JxParseXMLDocument}, {u"__documentToXml", JxDocumentToXml},
    {u"__getLastXmlError", JxGetLastXmlError},   {u"__encodeXml", JxEncodeXmlText},
    {u"__decodeXml", JxDecodeXmlText},
};

}  // namespace

const Jx_NativeFunctionRow* JxXmlDocumentFunctionRows(int& count) {
  count = static_cast<int>(sizeof(kDocumentFunctions) / sizeof(kDocumentFunctions[0]));
  return kDocumentFunctions;
}

void InstallXmlDomFunctions(Jx_NativeFunctionList& functions) {
  int count = 0;
  const Jx_NativeFunctionRow* rows = JxXmlDocumentFunctionRows(count);
  functions.Add(rows, count);
  rows = JxXmlNodeFunctionRows(count);
  functions.Add(rows, count);
}
