// The twenty-two local-database functions of the script object: two make
// the connection and statement objects (wrapped natives with their receiver
// and callbacks), eleven set their properties at once, and nine queue a
// device command (or run it at once for an object whose async member is
// not 1). Results reach the object's callbacks, not the function's answer.
#include "bindings/services/jx_litedbfunctions.h"

#include "bindings/jx_installers.h"
#include "bindings/services/jx_wrappedcast.h"
#include "devices/jx_sqlcommands.h"
#include "host/jx_platformglobal.h"

#include <algorithm>
#include <new>

namespace {

template <class T>
T* Native(const Jx_NativeCall& info, int index) {
  return JxWrappedAs<T>(Jx_V8WrapObject::FromValue(info[index]));
}

template <class T>
void MakeDatabaseObject(const Jx_NativeCall& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  info.GetReturnValue().SetNull();
  auto* object = new T();
  if (!object) return;
  object->SetPlatformGlobal(Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext());
  v8::Local<v8::Object> wrapper = Jx_DeviceServiceObject::Wrap(isolate, object, info[0], info[1], info[2]);
  if (!wrapper.IsEmpty()) info.GetReturnValue().Set(wrapper);
}

// Queues (async 1) or runs the command built for the object behind
// argument 0; `fill` reads the command's own arguments. False when the
// object, the host or its window is missing.
template <class Command, class T, class Fill>
void Submit(const Jx_NativeCall& info, Fill fill) {
  v8::HandleScope scope(info.GetIsolate());
  info.GetReturnValue().Set(false);
  T* object = Native<T>(info, 0);
  if (!object) return;
  Jx_PlatformGlobal* platform = Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext();
  Jx_Window* window = Jx_DeviceServiceObject::PlatformWindowOf(platform);
  if (!window) return;
  auto* command = new Command(window, object);
  if (!command) return;
  fill(object, platform, command);
  Jx_DeviceServices::RequestDeviceCommand(command, object->get_async() == 1 ? 0 : 1);
  info.GetReturnValue().Set(true);
}

template <class Command, class T>
void Request(const Jx_NativeCall& info) {
  Submit<Command, T>(info, [](T*, Jx_PlatformGlobal*, Command*) {});
}

void OpenConnection(const Jx_NativeCall& info) {
  Submit<Jx_DCMD_LiteDBConnection_Open, Jx_SQLConnection>(
      info, [&](Jx_SQLConnection* c, Jx_PlatformGlobal* platform, Jx_DCMD_LiteDBConnection_Open* command) {
        JxArgText(info, 1, command->m_strDataSource);
        int32_t create = 0;
        JxArgInt32(info, 2, create);
        command->m_nOpenFlag = create;
        // The open's access check needs the host.
        c->SetPlatformGlobal(platform);
      });
}

// A setter on the object behind argument 0: true when it resolves (and the
// setter does not refuse).
template <class T, class Set>
void DatabaseSetter(const Jx_NativeCall& info, Set set) {
  v8::HandleScope scope(info.GetIsolate());
  T* object = Native<T>(info, 0);
  info.GetReturnValue().Set(object != nullptr && set(object));
}

void SetBusyTimeOut(const Jx_NativeCall& info) {
  DatabaseSetter<Jx_SQLConnection>(info, [&](Jx_SQLConnection* c) {
    int32_t ms = 0;
    JxArgInt32(info, 1, ms);
    Jx_AutoLock lock(c->OperationLock());
    return c->set_busytimeout(ms) == 0;
  });
}
void SetDataSource(const Jx_NativeCall& info) {
  DatabaseSetter<Jx_SQLConnection>(info, [&](Jx_SQLConnection* c) {
    Jx_XString path;
    JxArgText(info, 1, path);
    Jx_AutoLock lock(c->OperationLock());
    return c->set_datasource(path) == 0;
  });
}
void SetOpenFlag(const Jx_NativeCall& info) {
  DatabaseSetter<Jx_SQLConnection>(info, [&](Jx_SQLConnection* c) {
    int32_t create = 0;
    JxArgInt32(info, 1, create);
    Jx_AutoLock lock(c->OperationLock());
    return c->set_openflag(create) == 0;
  });
}
void SetPreConnect(const Jx_NativeCall& info) {
  DatabaseSetter<Jx_SQLConnection>(info, [&](Jx_SQLConnection* c) {
    Jx_AutoLock lock(c->OperationLock());
    return c->set_preconnect(JxArgBool(info, 1) ? 1 : 0) == 0;
  });
}
template <class T>
void SetAsync(const Jx_NativeCall& info) {
  DatabaseSetter<T>(info, [&](T* object) {
    Jx_AutoLock lock(object->OperationLock());
    return object->set_async(JxArgBool(info, 1) ? 1 : 0) == 0;
  });
}
void SetQuery(const Jx_NativeCall& info) {
  DatabaseSetter<Jx_SQLStatement>(info, [&](Jx_SQLStatement* s) {
    Jx_XString sql;
    JxArgText(info, 1, sql);
    Jx_AutoLock lock(s->OperationLock());
    return s->set_query(sql) == 0;
  });
}
void SetDbConnection(const Jx_NativeCall& info) {
  DatabaseSetter<Jx_SQLStatement>(info, [&](Jx_SQLStatement* s) {
    Jx_SQLConnection* c = Native<Jx_SQLConnection>(info, 1);
    return c && s->set_sqlconnection(c) == 0;
  });
}
void InitParams(const Jx_NativeCall& info) {
  DatabaseSetter<Jx_SQLStatement>(info, [](Jx_SQLStatement* s) { return s->InitSQLParameters() == 0; });
}
// Writes a string that the engine holds in one byte a character, of at
// most `room` characters, into `out`: its length, or -1 for any other.
int WriteShortOneByte(v8::Isolate* isolate, v8::Local<v8::String> text, uint8_t* out, size_t room) {
  const int length = text->IsOneByte() ? text->Length() : -1;
  if (length < 0 || static_cast<size_t>(length) > room) return -1;
  text->WriteOneByte(isolate, out, 0, length, v8::String::NO_NULL_TERMINATION);
  return length;
}

// A text argument read without a string block of its own: a script string
// is written straight into the buffer; any other value takes the usual
// conversion. Data is null when that conversion fails.
class ArgChars {
 public:
  ArgChars() = default;
  ArgChars(const ArgChars&) = delete;
  ArgChars& operator=(const ArgChars&) = delete;
  void Read(const Jx_NativeCall& info, int index) {
    v8::Local<v8::Value> value = info[index];
    if (!value->IsString()) {
      Jx_XString converted;
      if (JxArgText(info, index, converted)) {
        m_Heap.assign(converted.View());
        m_pData = m_Heap.data();
        m_nLength = m_Heap.size();
      }
      return;
    }
    ReadString(info.GetIsolate(), value.As<v8::String>());
  }
  // As Read, but a short string that the engine holds in one byte a
  // character is written as such (Bytes then points to it): most values
  // are, and their text is stored in UTF-8.
  void ReadPreferringBytes(const Jx_NativeCall& info, int index) {
    v8::Local<v8::Value> value = info[index];
    if (!value->IsString()) return Read(info, index);
    v8::Local<v8::String> text = value.As<v8::String>();
    const int length = WriteShortOneByte(info.GetIsolate(), text, m_Bytes, sizeof m_Bytes);
    if (length < 0) return ReadString(info.GetIsolate(), text);
    m_pBytes = reinterpret_cast<const char*>(m_Bytes);
    m_nLength = static_cast<size_t>(length);
  }
  void ReadString(v8::Isolate* isolate, v8::Local<v8::String> text) {
    m_nLength = static_cast<size_t>(text->Length());
    char16_t* out = m_Local;
    if (m_nLength >= sizeof m_Local / sizeof m_Local[0]) {
      m_Heap.resize(m_nLength);
      out = m_Heap.data();
    }
    text->Write(isolate, reinterpret_cast<uint16_t*>(out), 0, static_cast<int>(m_nLength),
                v8::String::NO_NULL_TERMINATION);
    m_pData = out;
  }
  // A copy of `length` (at most 128) units.
  void Copy(const char16_t* data, size_t length) {
    std::copy_n(data, length, m_Local);
    m_pData = m_Local;
    m_nLength = length;
  }
  const char16_t* Data() const { return m_pData; }
  const char* Bytes() const { return m_pBytes; }
  size_t Length() const { return m_nLength; }
  std::u16string_view View() const { return {m_pData ? m_pData : u"", m_nLength}; }

 private:
  char16_t m_Local[128];
  // A long text, or the text of a value that is not a string.
  std::u16string m_Heap;
  uint8_t m_Bytes[256];
  const char16_t* m_pData = nullptr;
  const char* m_pBytes = nullptr;
  size_t m_nLength = 0;
};

// What the calls made per row and per parameter remember of the calls
// before them:
// - the statement last named, with its wrapper: while the same wrapper
//   still holds the same native object, the object is still that statement
//   (a wrapper holds its object until it is detached, which clears the
//   field); the wrapper is held weakly, so that this memory keeps no
//   statement alive;
// - the names and types of recent parameter calls, each with the script
//   string it was read from. Script passes the same few literal strings on
//   every row; a string's text never changes, so the very same string
//   object again gives the kept text without copying it out. These
//   strings are held, so that no other string can take the place of one
//   while it is kept.
// The memory belongs to one engine and is used by the thread in it; the
// template's tear-down lets go of it while the engine still lives.
class CallMemory {
 public:
  enum Table { kNames, kTypes };

  explicit CallMemory(v8::Isolate* isolate) : m_pIsolate(isolate) {}
  // The memory of the engine `isolate`, made on first use; null when there
  // is no room for it.
  static CallMemory* Of(v8::Isolate* isolate);
  // Lets go of the current engine's memory and the strings it holds.
  static void Forget();

  // The statement behind argument 0, or null.
  Jx_SQLStatement* Statement(const Jx_NativeCall& info) {
    v8::Local<v8::Value> value = info[0];
    if (!m_Wrapper.IsEmpty() && m_Wrapper == value &&
        value.As<v8::Object>()->GetAlignedPointerFromInternalField(0) == m_pNative)
      return m_pStatement;
    Jx_V8WrapObject* object = Jx_V8WrapObject::FromValue(value);
    Jx_SQLStatement* statement = JxWrappedAs<Jx_SQLStatement>(object);
    if (statement) {
      m_Wrapper.Reset(m_pIsolate, value.As<v8::Object>());
      m_Wrapper.SetWeak();
      m_pNative = object;
      m_pStatement = statement;
    }
    return statement;
  }

  static constexpr size_t kEntries = 8;
  // A kept name or type: its string, its text, and what the text tells,
  // worked out once: a name's number in the sets it was last added to, a
  // type's value type.
  struct Entry {
    v8::Global<v8::String> string;
    char16_t text[32];
    size_t length = 0;
    Jx_SQLParameterSets::Name name;
    Jx_SQLParameterSets::ValueType type = Jx_SQLParameterSets::ValueType::kText;
  };

  // The entry of `text` in table `table`, or null when it is not kept.
  Entry* Kept(v8::Local<v8::String> text, Table table) {
    Entries& entries = m_Tables[table];
    // Rows pass their parameters in the same order each time: the entry
    // after the last one found is tried first, and after the last entry in
    // use comes the first.
    for (size_t n = 0, i = entries.hint; n < entries.used; ++n, i = i + 1 == entries.used ? 0 : i + 1) {
      Entry& entry = entries.entry[i];
      if (entry.string != text) continue;
      entries.hint = i + 1 == entries.used ? 0 : i + 1;
      return &entry;
    }
    return nullptr;
  }

  // Reads argument `index` into `out` through table `table`.
  void Read(const Jx_NativeCall& info, int index, Table table, ArgChars& out) {
    v8::Local<v8::Value> value = info[index];
    if (!value->IsString()) return out.Read(info, index);
    // Copied, not pointed at: converting a later argument may run script
    // that calls again and refills the entry.
    if (const Entry* entry = Find(value.As<v8::String>(), table, out)) out.Copy(entry->text, entry->length);
  }

  // The entry of `text` in table `table`, kept now when the string is new
  // (its text is then read into `out` too); null for a text too long to
  // keep, which is read into `out`. An entry stays until the table is next
  // refilled.
  Entry* Find(v8::Local<v8::String> text, Table table, ArgChars& out) {
    if (Entry* entry = Kept(text, table)) return entry;
    Entries& entries = m_Tables[table];
    out.ReadString(m_pIsolate, text);
    if (out.Length() > sizeof(Entry::text) / sizeof(Entry::text[0])) return nullptr;
    Entry& entry = entries.entry[entries.next];
    entries.next = (entries.next + 1) % kEntries;
    entries.used = std::max(entries.used, entries.next == 0 ? kEntries : entries.next);
    std::copy_n(out.Data(), out.Length(), entry.text);
    entry.length = out.Length();
    entry.string.Reset(m_pIsolate, text);
    const std::u16string_view kept(entry.text, entry.length);
    entry.name = Jx_SQLParameterSets::Name{kept};
    entry.type = Jx_SQLParameterSets::TypeOf(kept);
    return &entry;
  }

 private:
  struct Entries {
    Entry entry[kEntries];
    size_t hint = 0;  // tried first
    size_t next = 0;  // refilled next
    size_t used = 0;  // entries filled, from the first
  };
  v8::Isolate* m_pIsolate;
  v8::Global<v8::Object> m_Wrapper;
  Jx_V8WrapObject* m_pNative = nullptr;
  Jx_SQLStatement* m_pStatement = nullptr;
  Entries m_Tables[2];
};

// The memory lives in a data slot of its engine (the wrapper templates
// take slot 3) from the first parameter call to the template's tear-down.
constexpr uint32_t kCallMemorySlot = 2;

CallMemory* CallMemory::Of(v8::Isolate* isolate) {
  auto* memory = static_cast<CallMemory*>(isolate->GetData(kCallMemorySlot));
  if (!memory) {
    memory = new (std::nothrow) CallMemory(isolate);
    isolate->SetData(kCallMemorySlot, memory);
  }
  return memory;
}

void CallMemory::Forget() {
  v8::Isolate* isolate = v8::Isolate::TryGetCurrent();
  if (!isolate) return;
  delete static_cast<CallMemory*>(isolate->GetData(kCallMemorySlot));
  isolate->SetData(kCallMemorySlot, nullptr);
}

// The two calls that script makes per row and per parameter add no handle
// scope of their own: the engine opens one around every native call, and
// they make few handles.
void AddParams(const Jx_NativeCall& info) {
  CallMemory* memory = CallMemory::Of(info.GetIsolate());
  Jx_SQLStatement* s = memory ? memory->Statement(info) : Native<Jx_SQLStatement>(info, 0);
  info.GetReturnValue().Set(s ? s->AddSQLParameters() : -1);
}

// The call as rows make it, once its name and type are kept: name and
// type strings, a value string in one byte a character (or no value) and
// an integer set number. Nothing that converts can run script, so the kept
// entries are used where they are (with the name's number and the type's
// meaning). False, having read nothing, for a call of any other form.
bool AppendPlain(const Jx_NativeCall& info, CallMemory& memory, Jx_SQLStatement* s) {
  v8::Local<v8::Value> nameArg = info[1], typeArg = info[2], valueArg = info[3], indexArg = info[4];
  if (!nameArg->IsString() || !typeArg->IsString() || !indexArg->IsInt32()) return false;
  CallMemory::Entry* name = memory.Kept(nameArg.As<v8::String>(), CallMemory::kNames);
  const CallMemory::Entry* type = name ? memory.Kept(typeArg.As<v8::String>(), CallMemory::kTypes) : nullptr;
  if (!type) return false;
  const int32_t index = indexArg.As<v8::Int32>()->Value();
  // undefined and null bind NULL, whatever the type.
  if (valueArg->IsNullOrUndefined()) {
    s->set_parameter(name->name, type->type, nullptr, 0, index);
    return true;
  }
  if (!valueArg->IsString()) return false;
  uint8_t bytes[256];
  const int length = WriteShortOneByte(info.GetIsolate(), valueArg.As<v8::String>(), bytes, sizeof bytes);
  if (length < 0) return false;
  s->set_parameter_latin1(name->name, type->type, reinterpret_cast<const char*>(bytes), static_cast<size_t>(length),
                          index);
  return true;
}

// Any other call: arguments of every kind, converted in order.
[[gnu::noinline]] void AppendConverted(const Jx_NativeCall& info, CallMemory* memory, Jx_SQLStatement* s) {
  ArgChars name, type, value;
  if (memory) {
    memory->Read(info, 1, CallMemory::kNames, name);
    memory->Read(info, 2, CallMemory::kTypes, type);
  } else {
    name.Read(info, 1);
    type.Read(info, 2);
  }
  if (!info[3]->IsNullOrUndefined()) value.ReadPreferringBytes(info, 3);
  int32_t index = 0;
  JxArgInt32(info, 4, index);
  Jx_SQLParameterSets::Name once{name.View()};
  const Jx_SQLParameterSets::ValueType kind = Jx_SQLParameterSets::TypeOf(type.View());
  if (value.Bytes())
    s->set_parameter_latin1(once, kind, value.Bytes(), value.Length(), index);
  else
    s->set_parameter(once, kind, value.Data(), value.Length(), index);
}

// A set index that no add returned adds nothing.
void SetParameter(const Jx_NativeCall& info) {
  CallMemory* memory = CallMemory::Of(info.GetIsolate());
  Jx_SQLStatement* s = memory ? memory->Statement(info) : Native<Jx_SQLStatement>(info, 0);
  info.GetReturnValue().Set(s != nullptr);
  if (s && !(memory && AppendPlain(info, *memory, s))) AppendConverted(info, memory, s);
}

const Jx_NativeFunctionRow kLiteDBFunctions[] = {
    {u"__createLiteDBConnectionObject", MakeDatabaseObject<Jx_SQLConnection>},
    {u"__setLiteDBConnectionHandleBusyTimeOut", SetBusyTimeOut},
    {u"__setLiteDBConnectionHandleDataSource", SetDataSource},
    {u"__setLiteDBConnectionHandleOpenFlag", SetOpenFlag},
    {u"__setLiteDBConnectionHandlePreConnect", SetPreConnect},
    {u"__setLiteDBConnectionHandleAsync", SetAsync<Jx_SQLConnection>},
    {u"__beginLiteDBConnectionHandle", Request<Jx_DCMD_LiteDBConnection_Begin, Jx_SQLConnection>},
    {u"__closeLiteDBConnectionHandle", Request<Jx_DCMD_LiteDBConnection_Close, Jx_SQLConnection>},
    {u"__commitLiteDBConnectionHandle", Request<Jx_DCMD_LiteDBConnection_Commit, Jx_SQLConnection>},
    {u"__isConnectedLiteDBConnectionHandle", Request<Jx_DCMD_LiteDBConnection_IsConnected, Jx_SQLConnection>},
    {u"__openLiteDBConnectionHandle", OpenConnection},
    {u"__rollbackLiteDBConnectionHandle", Request<Jx_DCMD_LiteDBConnection_Rollback, Jx_SQLConnection>},
    {u"__createLiteDBStatementObject", MakeDatabaseObject<Jx_SQLStatement>},
    {u"__setLiteDBStatementHandleQuery", SetQuery},
    {u"__setLiteDBStatementHandlelDbConnection", SetDbConnection},
    {u"__initParamsLiteDBStatementHandle", InitParams},
    {u"__addParamsLiteDBStatementHandle", AddParams},
    {u"__setLiteDBStatementHandleParameter", SetParameter},
    {u"__setLiteDBStatementHandleAsync", SetAsync<Jx_SQLStatement>},
    {u"__closeLiteDBStatementHandle", Request<Jx_DCMD_LiteDBStatement_Close, Jx_SQLStatement>},
    {u"__executeQueryLiteDBStatementHandle", Request<Jx_DCMD_LiteDBStatement_ExecuteQuery, Jx_SQLStatement>},
    {u"__executeUpdateLiteDBStatementHandle", Request<Jx_DCMD_LiteDBStatement_ExecuteUpdate, Jx_SQLStatement>},
};

}  // namespace

const Jx_NativeFunctionRow* JxLiteDBFunctionRows(int& count) {
  count = static_cast<int>(sizeof(kLiteDBFunctions) / sizeof(kLiteDBFunctions[0]));
  return kLiteDBFunctions;
}

void ForgetLiteDBArgumentStrings() { CallMemory::Forget(); }

void InstallLiteDBFunctions(Jx_NativeFunctionList& functions) {
  int count = 0;
  const Jx_NativeFunctionRow* rows = JxLiteDBFunctionRows(count);
  functions.Add(rows, count);
}
