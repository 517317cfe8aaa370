// The push client's message layout and the delivery of window message 3360
// to the script callbacks (UI thread).
#include <libxml/tree.h>

#include <algorithm>
#include <cstdlib>

#include "basic/jx_scriptutil.h"
#include "host/jx_platformglobal.h"
#include "host/jx_xmldoc.h"
#include "net/jx_platformloads.h"
#include "net/jx_pushobject.h"
#include "net/jx_typedresource.h"
#include "sysutil/jx_systemutil_path.h"
#include "sysutil/jx_systemutil_url.h"

namespace {

// A missing attribute and an empty one both give an empty text, which ParseLayout relies on when
// it falls back from id to type. xmlGetProp hands out an allocated copy, so it is freed once the
// text has been converted.
Jx_XString Attr(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return Jx_XString();
  Jx_XString text = Jx_XString::FromUtf8(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// Only "1" and TRUE in any letter case count, so a missing attribute reads as false.
bool IsTrue(const Jx_XString& text) { return text.CompareNoCase(u"TRUE") == 0 || text == u"1"; }

bool TagIs(xmlNode* node, const char16_t* tag) {
  return Jx_XString::FromUtf8(reinterpret_cast<const char*>(node->name)).CompareNoCase(tag) == 0;
}

// The caller picks the code page: command results are read in JX_CP_ACP, the records of data
// frames in JX_CP_UTF8.
Jx_XString Decode(const Jx_Buffer& bytes, unsigned codePage) {
  return Jx_XString::FromAStr(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength(), codePage);
}

// Takes the type of a received message, not a JX_PUSHSEND_ number: ADDF is 0 when queued for
// sending but 11 here. A type without a command gives an empty text.
const char16_t* CommandName(int type) {
  switch (type) {
    case 11: return u"ADDF";
    case 12: return u"DELF";
    case 13: return u"REQD";
    case 14: return u"RECT";
    case 18: return u"RGST";
    case 19: return u"UNRG";
    case 20: return u"ADUI";
    case 21: return u"UNUI";
    case 22: return u"MSGC";
    case 23: return u"ACKN";
    case 24: return u"RTID";
    default: return u"";
  }
}

// Names the command behind an error that came without a message type (m_nType of -1). A code not
// listed still reaches the script, with an empty name.
const char16_t* ErrorName(int code) {
  switch (code) {
    case -902: return u"REQD";
    case -901: return u"RECT";
    case -801:
    case -302:
    case -301:
    case -300:
    case -202:
    case -201:
    case -101: return u"AUTH";
    case -401: return u"BYEC";
    default: return u"";
  }
}

// kind and command id of a command result's OnSuccess.
bool SuccessNumbers(int type, int& kind, int& id) {
  // Each row is message type, kind, id. Type 23 has no row; for such a type the function returns
  // false and leaves kind and id untouched.
  static const int kTable[][3] = {{11, 0, 2},  {12, 0, 3},  {13, 6, 4},  {14, 5, 5},  {18, 7, 6},
                                  {19, 7, 7},  {20, 8, 8},  {21, 8, 9},  {22, 9, 10}, {24, 10, 11}};
  for (const auto& row : kTable)
    if (row[0] == type) {
      kind = row[1];
      id = row[2];
      return true;
    }
  return false;
}

// An index beyond the end reads as an empty text, so short records need no size check, but a
// missing field cannot be told from an empty one.
Jx_XString Field(const Jx_XStrArray& fields, int i) { return i >= 0 && i < fields.GetSize() ? fields[i] : Jx_XString(); }

// Turns the tail of a split record back into a comma text: fields OK, T, a, b joined from 2 give
// "a,b". Empty fields keep their comma, and a start beyond the end gives an empty text.
Jx_XString JoinFrom(const Jx_XStrArray& fields, int from) {
  Jx_XString text;
  for (int i = from; i < fields.GetSize(); ++i) {
    if (i > from) text.Append(u",", 1);
    text.Append(fields[i]);
  }
  return text;
}

// The status text of a refused result.
Jx_XString StatusText(const Jx_XStrArray& fields) {
  // Needs both status and reason. Fields F1 and busy give '{"status":"F1","reason":"busy"}', where
  // the single quotes are part of the text the script receives.
  if (fields.GetSize() < 2) return Jx_XString();
  Jx_XString text(u"'{\"status\":\"");
  text.Append(fields[0]);
  text.Append(u"\",\"reason\":\"");
  text.Append(fields[1]);
  text.Append(u"\"}'");
  return text;
}

v8::Local<v8::String> Str(v8::Isolate* isolate, const char* text) {
  return v8::String::NewFromUtf8(isolate, text).ToLocalChecked();
}

}  // namespace

// ---------------------------------------------------------------- layout

int Jx_PushObject::SetLayoutURL(const Jx_XString& url) {
  // Returns -1 only when there is no platform. A layout that cannot be loaded or parsed still
  // returns 0 and is reported through SendSetError with -703.
  if (!m_pPlatform) return -1;
  Jx_XString real;
  // A path that cannot be converted is not an error here: the URL is then used as it was given.
  if (Jx_SystemUtil::ConvertRealPath(url, Jx_XString(), real, Jx_XString(), 0) <= 0 || real.IsEmpty()) real = url;
  const Jx_XString address = Jx_SystemUtil::TransURL(Jx_XString(), real);
  Jx_ObjectPtrT<Jx_BufferObject> out;
  // If the load link is of another class the cast gives null, nothing is loaded, and the empty
  // `out` leads to the -703 report below.
  auto* loads = dynamic_cast<Jx_PlatformLoads*>(m_pPlatform->GetLoadLink());
  if (loads)
    loads->LoadBufferData(address, 4, 0, Jx_XString(), Jx_XString(), v8::Local<v8::Value>(), v8::Local<v8::Value>(),
                          &out, -1, Jx_XString());
  if (out) {
    // The raw text is kept beside the parsed layout because HandleMessage passes it to the script
    // with each connection state.
    m_LayoutText = out->m_Buffer.GetLength() > 0
                       ? Jx_XString::Adopt(Jx_XStrHeap::CreateXStrHeapFromBuffer(out->m_Buffer.GetHeap(), JX_CP_AUTO))
                       : Jx_XString();
  } else {
    m_LayoutText.Empty();
  }
  // The null test must come first, since ParseLayout gets the buffer inside `out`. An empty buffer
  // makes ParseLayout return 0 and so ends in the same report.
  if (!out || !ParseLayout(out->m_Buffer)) SendSetError(-703, -1, Jx_XString(), Jx_XString());
  return 0;
}

// Appends the messages found to m_Layout. Returns 0 for an empty or unreadable document, a foreign
// root or a root without children; otherwise 1, even if no message in it was usable.
int Jx_PushObject::ParseLayout(const Jx_Buffer& xml) {
  Jx_ObjectPtrT<Jx_XmlDoc> doc(new Jx_XmlDoc);
  if (xml.GetLength() == 0 || !doc->LoadXML(xml)) return 0;
  xmlNode* root = doc->GetRootNode();
  if (!root || !(TagIs(root, u"Root") || TagIs(root, u"message_layout")) || !root->children) return 0;
  for (xmlNode* node = root->children; node; node = node->next) {
    // libxml2 also lists white space and comments as nodes, hence the element test before the tag
    // is compared.
    if (node->type != XML_ELEMENT_NODE || !(TagIs(node, u"Svc") || TagIs(node, u"message"))) continue;
    Jx_ObjectPtrT<Jx_PushLayoutMessage> message(new Jx_PushLayoutMessage);
    message->m_Id = Attr(node, "id");
    if (message->m_Id.IsEmpty()) message->m_Id = Attr(node, "type");
    message->m_bNoKey = Attr(node, "key").CompareNoCase(u"NOKEY") == 0;
    message->m_bRepeat = IsTrue(Attr(node, "repeat"));
    message->m_bNoReg = IsTrue(Attr(node, "noreg"));
    for (xmlNode* child = node->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      Jx_ObjectPtrT<Jx_PushLayoutField> field(new Jx_PushLayoutField);
      field->m_Id = Attr(child, "id");
      field->m_Type = Attr(child, "type");
      const Jx_XString size = Attr(child, "size");
      // atoi reads leading digits only, so a size that is not a number becomes 0.
      field->m_nSize = size.IsEmpty() ? 0 : std::atoi(size.ToUtf8().c_str());
      field->m_bKey = IsTrue(Attr(child, "key"));
      field->m_bCheck = IsTrue(Attr(child, "check"));
      // Taken before the field is added, so it equals the field's position. DeliverData matches
      // record values to layout fields by this position, which makes the order of the XML elements
      // significant.
      const int index = message->m_Fields.GetSize();
      if (field->m_bKey) {
        message->m_KeyFieldIds.Add(field->m_Id);
        message->m_KeyFieldIndexes.Add(index);
      }
      // With several check fields the last one wins.
      if (field->m_bCheck) message->m_nCheckIndex = index;
      message->m_Fields.Add(field);
    }
    // A message without fields is left out, so DeliverData treats its records as having no layout.
    if (message->m_Fields.GetSize() > 0) m_Layout.Add(message);
  }
  return 1;
}

// The first match wins, so of two layout messages whose ids differ only in letter case the earlier
// one is used.
int Jx_PushObject::FindLayoutMessage(const Jx_XString& id) {
  for (int i = 0; i < m_Layout.GetSize(); ++i)
    if (m_Layout[i]->m_Id.CompareNoCase(id) == 0) return i;
  return -1;
}

// ---------------------------------------------------------------- delivery

int Jx_PushObject::OnPushFrames(Jx_PushObject* client, Jx_PushMessage* message) {
  // A client that was shut while the window message was waiting gets nothing more. A null message
  // is a valid request to run the pending work.
  if (!client || client->IsShut()) return 0;
  if (message)
    client->HandleMessage(message);
  else
    client->RunPending();
  return 0;
}

// Opens no handle scope of its own, so the caller must hold one; HandleMessage does. The callback
// runs with m_RefElement as `this`, or undefined when none is set. An unset callback or a value
// that is not a function is skipped silently.
void Jx_PushObject::CallScript(v8::Global<v8::Value>& callback, int argc, v8::Local<v8::Value> argv[]) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate || callback.IsEmpty()) return;
  v8::Local<v8::Value> function = callback.Get(isolate);
  if (!function->IsFunction()) return;
  v8::Local<v8::Value> self =
      m_RefElement.IsEmpty() ? v8::Local<v8::Value>(v8::Undefined(isolate)) : m_RefElement.Get(isolate);
  Jx_ScriptUtil::CallFunction(function, self, argc, argv);
}

void Jx_PushObject::ArmTimer(Jx_PushTimer* timer) {
  if (!timer) return;
  // The setting is in seconds, the timer in milliseconds: 60 becomes 60000.
  const int interval = m_nKeepAliveTime.load() * 1000;
  if (timer->IsRunning())
    timer->SetInterval(interval);
  else
    timer->Start(interval);
}

void Jx_PushObject::HandleMessage(Jx_PushMessage* message) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!isolate) return;
  // This one scope covers the handles made by the Deliver methods and CallScript, which rely on it
  // and on the context checked below.
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (context.IsEmpty()) return;
  const int type = message->m_nType;
  // The payload's class depends on the message type. A payload of the wrong class casts to null,
  // and the cases below then do nothing.
  auto* result = dynamic_cast<Jx_PushResult*>(message->m_Payload.Get());
  auto* frame = dynamic_cast<Jx_PushFrame*>(message->m_Payload.Get());
  switch (type) {
    case JX_PUSHMSG_ARMTIMERS:
      ArmTimer(m_pKeepAliveTimer);
      ArmTimer(m_pLivenessTimer);
      break;
    case JX_PUSHMSG_KEEPALIVE: {
      // The keep-alive callback gets 2 here and 0 from DeliverData, so the script can tell the two
      // occasions apart.
      v8::Local<v8::Value> argv[1] = {v8::Integer::New(isolate, 2)};
      CallScript(m_OnKeepAlive, 1, argv);
      break;
    }
    case 11: case 12: case 13: case 14: case 18: case 19: case 20: case 21: case 23:
      if (frame) DeliverResult(type, Decode(frame->m_Payload, JX_CP_ACP));
      break;
    // These two answers may carry a list of records, so they are split by 0x12 before their fields
    // are read.
    case 22:
    case 24:
      if (frame) DeliverListResult(type, Decode(frame->m_Payload, JX_CP_ACP));
      break;
    case JX_PUSHMSG_STATE:
      if (result) {
        const int code = result->m_nCode;
        // The second argument is derived from the state code: 1 gives 0, 2 gives 1, any other code
        // gives -1. The four undefined arguments keep the layout text in seventh place.
        v8::Local<v8::Value> argv[7] = {v8::Integer::New(isolate, code),
                                        v8::Integer::New(isolate, code == 1 ? 0 : code == 2 ? 1 : -1),
                                        v8::Undefined(isolate), v8::Undefined(isolate), v8::Undefined(isolate),
                                        v8::Undefined(isolate), m_LayoutText.ToV8String(isolate)};
        CallScript(m_OnSuccess, 7, argv);
      }
      break;
    case JX_PUSHMSG_ERROR:
      if (result) {
        // An error without a message type is named from its code and sent with two arguments; one
        // with a type also carries the two texts.
        if (result->m_nType == -1) {
          v8::Local<v8::Value> argv[2] = {v8::Integer::New(isolate, result->m_nCode),
                                          Jx_XString(ErrorName(result->m_nCode)).ToV8String(isolate)};
          CallScript(m_OnError, 2, argv);
        } else {
          v8::Local<v8::Value> argv[4] = {v8::Integer::New(isolate, result->m_nCode),
                                          Jx_XString(CommandName(result->m_nType)).ToV8String(isolate),
                                          result->m_Text1.ToV8String(isolate), result->m_Text2.ToV8String(isolate)};
          CallScript(m_OnError, 4, argv);
        }
      }
      break;
    // Type 1 stands for a frame code with no number of its own; DeliverData then uses the code
    // itself as the message type.
    case 1:
    case 9:
    case 10:
      if (frame) DeliverData(message);
      break;
    default:
      break;
  }
}

// Field 0 holds the status: OK in any letter case is a success, anything else a refusal. Types 22
// and 24 arrive here only when refused, because DeliverListResult handles their successes.
void Jx_PushObject::DeliverResult(int type, const Jx_XString& payload) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  Jx_XStrArray fields;
  if (fields.Parse(payload.GetData(), u"\x11") < 1) return;
  const bool v3 = m_Connection.m_nVersion == 3;
  const int a = v3 ? 1 : 0;  // the extra project field of version 3
  Jx_XString item, detail;
  const bool ok = fields[0].CompareNoCase(u"OK") == 0;
  switch (type) {
    case 11:
    case 12:
      // A refusal carries its reason in field 1, which moves the rest up by one: OK, T, a, b and
      // F1, reason, T, a, b both give item T and detail "a,b".
      item = ok ? Field(fields, 1) : Field(fields, 2);
      detail = ok ? JoinFrom(fields, 2) : JoinFrom(fields, 3);
      break;
    case 13:
      // A version-3 success reads its detail from the item's own field.
      item = ok ? Field(fields, 2 + a) : Field(fields, 3 + a);
      detail = ok ? JoinFrom(fields, 2 + a) : JoinFrom(fields, 4 + a);
      // Replaces the detail for version 2, which starts after the item: OK, x, T, a, b gives item
      // T and detail "a,b". In version 3, OK, p, x, T, a gives item T and detail "T,a".
      if (ok && !v3) detail = JoinFrom(fields, 3);
      break;
    case 14:
      item = ok ? Field(fields, 1) : Field(fields, 2);
      detail = u"unused";
      break;
    case 18:
    case 19:
      item = u"unused";
      detail = u"unused";
      break;
    case 20:
    case 21:
    case 22:
      if (ok) {
        item = Field(fields, 2 + a);
        detail = Field(fields, 3 + a);
      } else if (fields.GetSize() > 4 + a) {
        item = Field(fields, 3 + a);
        detail = Field(fields, 4 + a);
      }
      break;
    default:
      break;
  }
  if (type == 23) return;  // acknowledgements are not reported
  if (ok) {
    int kind = 0, id = 0;
    if (!SuccessNumbers(type, kind, id)) return;
    v8::Local<v8::Value> argv[5] = {v8::Integer::New(isolate, kind), v8::Integer::New(isolate, id),
                                    Jx_XString(CommandName(type)).ToV8String(isolate), item.ToV8String(isolate),
                                    detail.ToV8String(isolate)};
    CallScript(m_OnSuccess, 5, argv);
    return;
  }
  // Type and status together choose the error code: a refused type 18 gives -1072 for status F1
  // and -1001 for any other, the code type 19 also uses.
  int code = 0;
  switch (type) {
    case 11: case 12: code = -701; break;
    case 13: code = -902; break;
    case 14: code = -901; break;
    case 18: code = fields[0] == u"F1" ? -1072 : -1001; break;
    case 19: code = -1001; break;
    case 20: code = fields[0] == u"H1" ? -1092 : -1002; break;
    case 21: code = -1003; break;
    case 22: code = -1004; break;
    case 24: code = -1005; break;
    default: break;
  }
  v8::Local<v8::Value> argv[5] = {v8::Integer::New(isolate, code), Jx_XString(CommandName(type)).ToV8String(isolate),
                                  item.ToV8String(isolate), detail.ToV8String(isolate),
                                  StatusText(fields).ToV8String(isolate)};
  CallScript(m_OnError, 5, argv);
}

// The first record holds the status fields and also the first list entry; each later record is one
// entry. A refusal passes on the first record alone.
void Jx_PushObject::DeliverListResult(int type, const Jx_XString& payload) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  Jx_XStrArray records;
  if (records.Parse(payload.GetData(), u"\x12") < 1) return;
  Jx_XStrArray first;
  first.Parse(records[0].GetData(), u"\x11");
  if (first.GetSize() < 1 || first[0].CompareNoCase(u"OK") != 0) {
    DeliverResult(type, records[0]);
    return;
  }
  const int a = m_Connection.m_nVersion == 3 ? 1 : 0;
  v8::Local<v8::Array> list = v8::Array::New(isolate);
  // A null count leaves the "count" property out altogether, while an empty count text is stored
  // as 0.
  auto entry = [&](const Jx_XString& topicType, const Jx_XString& topicId, const Jx_XString* count) {
    v8::Local<v8::Object> object = v8::Object::New(isolate);
    object->Set(context, Str(isolate, "topictype"), topicType.ToV8String(isolate)).Check();
    object->Set(context, Str(isolate, "topicid"), topicId.ToV8String(isolate)).Check();
    if (count)
      object->Set(context, Str(isolate, "count"), v8::Integer::New(isolate, std::atoi(count->ToUtf8().c_str())))
          .Check();
    return object;
  };
  const bool counts = type == 22;
  // A topic list whose first record is too short for its first entry
  // gives an empty list; a short count record reads its missing fields as
  // empty texts.
  if (counts || first.GetSize() >= 4 + a) {
    if (counts) {
      const Jx_XString count = Field(first, 5 + a);
      list->Set(context, 0, entry(Field(first, 3 + a), Field(first, 4 + a), &count)).Check();
    } else {
      list->Set(context, 0, entry(Field(first, 2 + a), Field(first, 3 + a), nullptr)).Check();
    }
    // An entry is stored under its record number and only when its field count is exact. The empty
    // piece after a closing 0x12 therefore adds nothing.
    for (int i = 1; i < records.GetSize(); ++i) {
      Jx_XStrArray fields;
      fields.Parse(records[i].GetData(), u"\x11");
      if (counts && fields.GetSize() == 3)
        list->Set(context, i, entry(fields[0], fields[1], &fields[2])).Check();
      else if (!counts && fields.GetSize() == 2)
        list->Set(context, i, entry(fields[0], fields[1], nullptr)).Check();
    }
  }
  int kind = 0, id = 0;
  // The result can be ignored because both list types have a row: 22 gives 9 and 10, 24 gives 10
  // and 11.
  SuccessNumbers(type, kind, id);
  const Jx_XString item = counts ? Field(first, 2 + a) : Jx_XString();
  const Jx_XString detail = counts ? Field(first, 3 + a) : Jx_XString();
  v8::Local<v8::Value> argv[6] = {v8::Integer::New(isolate, kind), v8::Integer::New(isolate, id),
                                  Jx_XString(CommandName(type)).ToV8String(isolate), item.ToV8String(isolate),
                                  detail.ToV8String(isolate), list};
  CallScript(m_OnSuccess, 6, argv);
}

// `which` indexes both kNames and m_RecordKeys, so the names must stay in the order of the
// JX_PUSHKEY_ constants.
v8::Local<v8::String> Jx_PushObject::RecordKey(v8::Isolate* isolate, int which) {
  static const char* const kNames[JX_PUSHKEY_COUNT] = {"id",   "item",     "key",    "checkfield",
                                                       "type", "datalist", "action", "msgid"};
  // Made once: every record's objects share the same internalized names.
  if (m_RecordKeys[which].IsEmpty())
    m_RecordKeys[which].Reset(
        isolate, v8::String::NewFromUtf8(isolate, kNames[which], v8::NewStringType::kInternalized).ToLocalChecked());
  return m_RecordKeys[which].Get(isolate);
}

void Jx_PushObject::DeliverData(Jx_PushMessage* message) {
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The unchecked cast relies on HandleMessage calling this method only when the payload is a
  // Jx_PushFrame.
  auto* frame = static_cast<Jx_PushFrame*>(message->m_Payload.Get());
  // Comes before the first return so that a bare keep-alive frame also counts as a sign of life.
  ArmTimer(m_pLivenessTimer);
  if (frame->m_nLength <= 1 && frame->m_Code.GetLength() == 0) return;
  {
    v8::Local<v8::Value> argv[1] = {v8::Integer::New(isolate, 0)};
    CallScript(m_OnKeepAlive, 1, argv);
  }
  if (m_nDebug.load() && m_pPlatform) {
    Jx_XString trace = Jx_XString::Format(u"SIZE:%d CMD:", frame->m_nLength);
    trace.Append(Decode(frame->m_Code, JX_CP_ACP));
    trace.Append(u" RECV Data:");
    trace.Append(Decode(frame->m_Payload, JX_CP_ACP));
    m_pPlatform->TraceMessage(trace, 4, 255);
  }
  const Jx_XString code = Decode(frame->m_Code, JX_CP_UTF8);
  Jx_XStrArray records;
  records.Parse(Decode(frame->m_Payload, JX_CP_UTF8).GetData(), u"\x12");
  for (int r = 0; r < records.GetSize(); ++r) {
    // The script callback of an earlier record may have shut the client, so this is tested again
    // for each record.
    if (IsShut()) return;
    Jx_XStrArray fields;
    fields.Parse(records[r].GetData(), u"\x11");
    Jx_XString messageType = code, action, messageId;
    // The leading fields are removed once read, so that field 0 lines up with the first layout
    // field: T, a, b becomes type T with fields a, b. Type 1 has no such fields and keeps its
    // record whole.
    if (message->m_nType == 9) {
      action = u"PUSH";
      messageType = Field(fields, 0);
      fields.Delete(0);
    } else if (message->m_nType == 10) {
      action = u"RELI";
      messageId = Field(fields, 0);
      messageType = Field(fields, 1);
      fields.Delete(0, 2);
    }
    // A record of a type without layout ends the frame: the remaining
    // records are dropped.
    const int index = FindLayoutMessage(messageType);
    if (index < 0) return;
    Jx_PushLayoutMessage* layout = m_Layout[index].Get();
    // Read only after the leading fields are gone, because m_nCheckIndex counts layout positions.
    // The value is repeated in every item of the record.
    const Jx_XString check = layout->m_nCheckIndex >= 0 ? Field(fields, layout->m_nCheckIndex) : Jx_XString();
    v8::Local<v8::Array> list = v8::Array::New(isolate);
    // Surplus values and layout fields without a value are both left out: 3 values against 5
    // layout fields give 3 items.
    const int n = std::min(fields.GetSize(), layout->m_Fields.GetSize());
    for (int i = 0; i < n; ++i) {
      v8::Local<v8::Object> item = v8::Object::New(isolate);
      item->Set(context, RecordKey(isolate, JX_PUSHKEY_ID), layout->m_Fields[i]->m_Id.ToV8String(isolate)).Check();
      item->Set(context, RecordKey(isolate, JX_PUSHKEY_ITEM), fields[i].ToV8String(isolate)).Check();
      item->Set(context, RecordKey(isolate, JX_PUSHKEY_KEY), v8::Boolean::New(isolate, layout->m_Fields[i]->m_bKey != 0)).Check();
      if (!check.IsEmpty()) item->Set(context, RecordKey(isolate, JX_PUSHKEY_CHECKFIELD), check.ToV8String(isolate)).Check();
      list->Set(context, i, item).Check();
    }
    v8::Local<v8::Object> record = v8::Object::New(isolate);
    record->Set(context, RecordKey(isolate, JX_PUSHKEY_TYPE), messageType.ToV8String(isolate)).Check();
    record->Set(context, RecordKey(isolate, JX_PUSHKEY_DATALIST), list).Check();
    if (!action.IsEmpty()) record->Set(context, RecordKey(isolate, JX_PUSHKEY_ACTION), action.ToV8String(isolate)).Check();
    if (!messageId.IsEmpty()) record->Set(context, RecordKey(isolate, JX_PUSHKEY_MSGID), messageId.ToV8String(isolate)).Check();
    // Without a callback the record is neither delivered nor acknowledged.
    if (m_OnTelvo.IsEmpty()) continue;
    v8::Local<v8::Value> argv[1] = {record};
    CallScript(m_OnTelvo, 1, argv);
    // Only type 10 is acknowledged, record by record and after the callback has returned, using
    // the id taken from the record's first field.
    if (message->m_nType == 10) SendAck(messageId);
  }
}
