#include "host/jx_domnode.h"

#include <libxml/HTMLtree.h>
#include <libxml/entities.h>
#include <libxml/globals.h>
#include <libxml/tree.h>
#include <v8.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "host/jx_domattribute.h"
#include "host/jx_domcontentnode.h"
#include "host/jx_domdocument.h"
#include "host/jx_domdocumenttype.h"
#include "host/jx_domelement.h"
#include "host/jx_domkeeper.h"
#include "host/jx_dominternal.h"
#include "host/jx_xmllib.h"

// ------------------------------------------------------------ node kinds

bool JxDomIsDocument(const xmlNode* node) {
  return node && (node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE);
}

bool JxDomIsCharData(const xmlNode* node) {
  return node && (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE ||
                  node->type == XML_PI_NODE || node->type == XML_COMMENT_NODE);
}

bool JxDomCanMove(const xmlNode* node) {
  if (!node) return false;
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
      return true;
    default:
      return false;
  }
}

bool JxDomTakesChildren(const xmlNode* node) {
  return node && (node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_FRAG_NODE || JxDomIsDocument(node));
}

bool JxDomIsWithin(const xmlNode* node, const xmlNode* ancestor) {
  for (; node; node = node->parent) {
    if (node == ancestor) return true;
  }
  return false;
}

// An entity reference's child is the entity's declaration in the DTD, whose
// siblings are other declarations: it is not walked as a child.
xmlNode* JxDomChildren(const xmlNode* node) {
  if (!node || node->type == XML_ENTITY_REF_NODE || node->type == XML_NAMESPACE_DECL) return nullptr;
  return node->children;
}

xmlNode* JxDomLastChild(const xmlNode* node) { return JxDomChildren(node) ? node->last : nullptr; }

bool JxDomMayMoveTo(const xmlNode* node, const xmlNode* target) {
  return node->doc == target->doc || !JxXmlDeeperThan(node, kJxXmlMaxCopyDepth);
}

Jx_XString JxDomText(const xmlChar* utf8) {
  return utf8 ? Jx_XString::FromUtf8(reinterpret_cast<const char*>(utf8)) : Jx_XString();
}

Jx_AString JxDomUtf8(const Jx_XString& text) { return Jx_AString::FromXStr(text, JX_CP_UTF8); }

void JxDomPutInArray(v8::Isolate* isolate, v8::Local<v8::Array> array, uint32_t index, xmlNode* node) {
  if (!node) return;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Value> object = Jx_DomNode::MakeScriptObject(isolate, node);
  if (!object->IsUndefined()) array->Set(isolate->GetCurrentContext(), index, object).Check();
}

v8::Local<v8::Value> JxDomWrap(v8::Isolate* isolate, Jx_DomNode* wrapper) {
  v8::Local<v8::Object> object = Jx_V8WrapObject::MakeWrapObject(isolate, wrapper);
  if (object.IsEmpty()) return v8::Undefined(isolate);
  return object;
}

v8::Local<v8::String> JxDomV8Text(v8::Isolate* isolate, const xmlChar* utf8) {
  return Utf8ToV8String(isolate, utf8 ? std::string_view(reinterpret_cast<const char*>(utf8)) : std::string_view());
}

void JxDomAppendAll(v8::Isolate* isolate, v8::Local<v8::Array> array,
                    const std::vector<v8::Local<v8::Value>>& items) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  uint32_t index = array->Length();
  for (const auto& item : items) {
    if (array->Set(context, index++, item).IsNothing()) break;
  }
}

// ------------------------------------------------------------ lifetime

Jx_DomNode::Jx_DomNode() = default;

Jx_DomNode::Jx_DomNode(xmlNode* node) {
  m_nOwned = node && !node->doc ? 1 : 0;
  Attach(node);
}

Jx_DomNode::~Jx_DomNode() { Jx_DomNode::OnDestroy(); }

void Jx_DomNode::EnsureFreeHook() {
  thread_local bool installed = false;
  if (installed) return;
  installed = true;
  xmlDeregisterNodeDefault(OnNodeFreed);
  xmlThrDefDeregisterNodeDefault(OnNodeFreed);
}

void Jx_DomNode::Attach(xmlNode* node) {
  m_pNode = node;
  if (!node) return;
  EnsureFreeHook();
  Jx_DomNode** head;
  if (JxDomIsDocument(node)) {
    m_pKeeper = Jx_DomDocKeeper::Of(reinterpret_cast<xmlDoc*>(node));
    if (!m_pKeeper) {  // out of memory: stand on nothing rather than unguarded
      m_pNode = nullptr;
      return;
    }
    head = &m_pKeeper->m_pDocWrappers;
  } else {
    m_pKeeper = Jx_DomDocKeeper::Of(node->doc);
    if (node->doc && !m_pKeeper) {
      m_pNode = nullptr;
      return;
    }
    head = reinterpret_cast<Jx_DomNode**>(&node->_private);
  }
  if (m_pKeeper) m_pKeeper->Hold();
  LinkOnNode(head);
}

void Jx_DomNode::LinkOnNode(Jx_DomNode** head) {
  m_pPrevOnNode = nullptr;
  m_pNextOnNode = *head;
  if (*head) (*head)->m_pPrevOnNode = this;
  *head = this;
}

void Jx_DomNode::Leave() {
  if (!m_pNode) return;
  if (m_pPrevOnNode) {
    m_pPrevOnNode->m_pNextOnNode = m_pNextOnNode;
  } else if (JxDomIsDocument(m_pNode)) {
    m_pKeeper->m_pDocWrappers = m_pNextOnNode;
  } else {
    m_pNode->_private = m_pNextOnNode;
  }
  if (m_pNextOnNode) m_pNextOnNode->m_pPrevOnNode = m_pPrevOnNode;
  m_pNextOnNode = m_pPrevOnNode = nullptr;
  m_pNode = nullptr;
  if (m_pKeeper) m_pKeeper->Release();
  m_pKeeper = nullptr;
}

void Jx_DomNode::OnNodeFreed(xmlNode* node) {
  if (!node->_private) return;
  if (JxDomIsDocument(node)) {
    auto* keeper = static_cast<Jx_DomDocKeeper*>(node->_private);
    while (Jx_DomNode* wrapper = keeper->m_pDocWrappers) wrapper->Leave();
    keeper->DocumentGone();
    return;
  }
  while (auto* wrapper = static_cast<Jx_DomNode*>(node->_private)) wrapper->Leave();
}

void Jx_DomNode::FollowOwnDocument() {
  if (!m_pNode || JxDomIsDocument(m_pNode)) return;
  Jx_DomDocKeeper* now = Jx_DomDocKeeper::Of(m_pNode->doc);
  if (now == HomeKeeper()) now = nullptr;  // a record's group holds that one
  if (now == m_pKeeper) return;
  if (now) now->Hold();
  if (m_pKeeper) m_pKeeper->Release();
  m_pKeeper = now;
}

void Jx_DomNode::FollowDocument(xmlNode* subtree) {
  // Pre-order walk of the subtree, attributes included.
  xmlNode* node = subtree;
  while (node) {
    for (auto* w = static_cast<Jx_DomNode*>(node->_private); w; w = w->m_pNextOnNode) w->FollowOwnDocument();
    // An entity reference borrows its entity's declaration and text, which
    // stay with the old document: refer to the new document's entity of that
    // name instead, or to none.
    if (node->type == XML_ENTITY_REF_NODE) {
      xmlEntity* entity = xmlGetDocEntity(node->doc, node->name);
      node->children = node->last = reinterpret_cast<xmlNode*>(entity);
      node->content = entity ? entity->content : nullptr;
    }
    if (node->type == XML_ELEMENT_NODE) {
      for (xmlAttr* attr = node->properties; attr; attr = attr->next) {
        FollowDocument(reinterpret_cast<xmlNode*>(attr));
      }
    }
    if (xmlNode* child = JxDomChildren(node)) {
      node = child;
      continue;
    }
    while (node && node != subtree && !node->next) node = node->parent;
    node = node && node != subtree ? node->next : nullptr;
  }
}

namespace {

bool FreeableWhenDetached(const xmlNode* node) {
  return JxDomCanMove(node) || node->type == XML_ATTRIBUTE_NODE || node->type == XML_DTD_NODE;
}

// True when some wrapper stands on the node, its attributes or anything
// below it.
bool HasWrappersWithin(xmlNode* top) {
  xmlNode* node = top;
  while (node) {
    if (node->_private) return true;
    if (node->type == XML_ELEMENT_NODE) {
      for (xmlAttr* attr = node->properties; attr; attr = attr->next) {
        if (HasWrappersWithin(reinterpret_cast<xmlNode*>(attr))) return true;
      }
    }
    if (xmlNode* child = JxDomChildren(node)) {
      node = child;
      continue;
    }
    while (node && node != top && !node->next) node = node->parent;
    node = node && node != top ? node->next : nullptr;
  }
  return false;
}

// The tree `node` stands in, when it stands in no document's tree and
// nothing stands beside it.
xmlNode* DetachedTop(xmlNode* node) {
  while (node->parent) node = node->parent;
  return FreeableWhenDetached(node) && !node->prev && !node->next ? node : nullptr;
}

void FreeTree(xmlNode* top) {
  xmlUnlinkNode(top);  // it may still have siblings without a parent
  xmlFreeNode(top);
}

}  // namespace

void JxDomCollectDetached(xmlNode* formerParent) {
  if (!formerParent) return;
  xmlNode* top = DetachedTop(formerParent);
  if (top && !HasWrappersWithin(top)) FreeTree(top);
}

void Jx_DomNode::OnDestroy() {
  if (!m_pNode) return;
  Jx_DomOpGuard guard;
  End();
}

void Jx_DomNode::End() {
  xmlNode* node = m_pNode;
  if (!node) return;
  Jx_DomDocKeeper* keeper = m_pKeeper;
  if (keeper) keeper->Hold();  // the node's document stays until the node is gone
  Leave();
  // Only what is still out of any tree is freed: another wrapper may have
  // linked the node somewhere since this one was given it. Beyond the owned
  // node, a tree out of any document tree that no wrapper reaches any more
  // (nodes made for a document and never linked, or linked only below
  // each other) is freed too, or nothing ever would.
  if (m_nOwned && !node->parent && FreeableWhenDetached(node)) {
    FreeTree(node);
  } else if (xmlNode* top = DetachedTop(node); top && !HasWrappersWithin(top)) {
    FreeTree(top);
  }
  if (keeper) keeper->Release();
}

static_assert(sizeof(Jx_DomElement) == sizeof(Jx_DomNode) && sizeof(Jx_DomAttribute) == sizeof(Jx_DomNode) &&
                  sizeof(Jx_DomContentNode) == sizeof(Jx_DomNode) && sizeof(Jx_DomDocumentType) == sizeof(Jx_DomNode),
              "one allocation size fits every wrapper class");

Jx_DomNode* Jx_DomNode::ConstructDomNodeObject(void* at, const xmlNode* node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
      return ::new (at) Jx_DomElement();
    case XML_ATTRIBUTE_NODE:
      return ::new (at) Jx_DomAttribute();
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
      return ::new (at) Jx_DomContentNode();
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE:
      return ::new (at) Jx_DomDocumentType();
    default:
      return ::new (at) Jx_DomNode();
  }
}

Jx_DomNode* Jx_DomNode::CreateDomNodeObject(xmlNode* node) {
  // A namespace declaration is not a node structure at all: nothing may
  // stand on it.
  if (!node || node->type == XML_NAMESPACE_DECL) return nullptr;
  if (JxDomIsDocument(node)) return new Jx_DomDocument(reinterpret_cast<xmlDoc*>(node));
  void* memory = Jx_Object::operator new(sizeof(Jx_DomNode));
  if (!memory) return nullptr;
  Jx_DomNode* wrapper = ConstructDomNodeObject(memory, node);
  wrapper->m_nOwned = node->doc ? 0 : 1;
  wrapper->Attach(node);
  return wrapper;
}

// ------------------------------------------------------------ wrap groups

// The script objects of a document's nodes share wrappers by groups: a
// group keeps one wrapper per node (its record) for all its objects on that
// node, and its own script object, which every member holds, is the only
// one the engine watches. Once it is collected no member is left, and the
// records end as the wrapper of a collected object does (an unlinked node
// is freed then). The records take no hold on the group's document: the
// group holds it for them. Each record comes from the system allocator's
// pools: records built inside the group made it a block of the C heap's
// larger sizes, which, made and freed by the thousand, slowed every
// allocation after them.
// A group takes a bounded number of records, so that an object script
// keeps holds at most that many, and the nodes they keep, beyond its own.
// Small groups also end young: a group that outlives a few minor
// collections waits for a full one, and its records' memory with it (with
// 256 a walk of a large document kept every wrapper to its end).
struct Jx_DomWrapGroup {
  static constexpr size_t kMaxMembers = 32;

  v8::Global<v8::Object> m_Object;
  Jx_DomDocKeeper* m_pKeeper = nullptr;
  size_t m_nMembers = 0;
  Jx_DomNode* m_Members[kMaxMembers] = {};

  // Names as script strings, made once per group: a document's element and
  // attribute names repeat all through it. Short names only, found by
  // their text.
  struct Name {
    char text[24] = {};
    v8::Global<v8::String> string;
  };
  static constexpr size_t kNames = 32;
  Name m_Names[kNames];

  v8::Local<v8::String> NameString(v8::Isolate* isolate, const xmlChar* name) {
    uint32_t hash = 2166136261u;
    size_t length = 0;
    for (; name[length] && length < sizeof(Name::text); ++length) hash = (hash ^ name[length]) * 16777619u;
    if (length == sizeof(Name::text)) return JxDomV8Text(isolate, name);
    Name& entry = m_Names[hash % kNames];
    if (!entry.string.IsEmpty() && std::memcmp(entry.text, name, length + 1) == 0) return entry.string.Get(isolate);
    v8::Local<v8::String> string = JxDomV8Text(isolate, name);
    std::memcpy(entry.text, name, length + 1);
    entry.string.Reset(isolate, string);
    return string;
  }

  // The keeper's current group, made when it has none.
  static Jx_DomWrapGroup* Current(v8::Isolate* isolate, Jx_DomDocKeeper* keeper) {
    if (keeper->m_pGroup) return keeper->m_pGroup;
    v8::HandleScope scope(isolate);
    v8::Local<v8::Object> object = Jx_V8WrapObject::NewWrapGroup(isolate, Jx_DomNode::GroupTag());
    if (object.IsEmpty()) return nullptr;
    auto* group = new (std::nothrow) Jx_DomWrapGroup;
    if (!group) return nullptr;
    group->m_Object.Reset(isolate, object);
    group->m_Object.SetWeak(group, OnCollected, v8::WeakCallbackType::kParameter);
    group->m_pKeeper = keeper;
    keeper->Hold();
    keeper->m_pGroup = group;
    Jx_DomNode::EnsureFreeHook();  // for the group's records
    return group;
  }

  // The group's record of the node, made on first use.
  Jx_DomNode* MemberFor(xmlNode* node) {
    for (auto* w = static_cast<Jx_DomNode*>(node->_private); w; w = w->m_pNextOnNode) {
      if (w->m_pGroup == this) return w;
    }
    // The node stands in the tree of the group's document: not owned, and
    // the group's hold on the document stands for the record's.
    void* memory = Jx_Object::operator new(sizeof(Jx_DomNode));
    if (!memory) return nullptr;
    Jx_DomNode* record = Jx_DomNode::ConstructDomNodeObject(memory, node);
    m_Members[m_nMembers++] = record;
    record->m_pGroup = this;
    record->m_nOwned = 0;
    record->m_pNode = node;
    record->LinkOnNode(reinterpret_cast<Jx_DomNode**>(&node->_private));
    if (m_nMembers >= kMaxMembers && m_pKeeper->m_pGroup == this) m_pKeeper->m_pGroup = nullptr;
    return record;
  }

  // First pass: only the handle and plain memory may be touched.
  static void OnCollected(const v8::WeakCallbackInfo<Jx_DomWrapGroup>& info) {
    Jx_DomWrapGroup* group = info.GetParameter();
    group->m_Object.Reset();
    if (group->m_pKeeper->m_pGroup == group) group->m_pKeeper->m_pGroup = nullptr;
    info.SetSecondPassCallback(LetGo);
  }

  static void LetGo(const v8::WeakCallbackInfo<Jx_DomWrapGroup>& info) {
    Jx_DomWrapGroup* group = info.GetParameter();
    {
      Jx_DomOpGuard guard;
      // Ending a record may free a tree that a later one stands in, which
      // empties that one first; an ended record is in no node's list.
      for (size_t i = 0; i < group->m_nMembers; ++i) {
        Jx_DomNode* record = group->m_Members[i];
        record->End();
        delete record;
      }
      group->m_pKeeper->Release();
    }
    delete group;
  }
};

namespace {
// Aligned: the engine keeps only pointers whose lowest bit is clear.
alignas(8) const char kGroupTag = 0;
}  // namespace

const void* Jx_DomNode::GroupTag() { return &kGroupTag; }

Jx_DomDocKeeper* Jx_DomNode::HomeKeeper() const { return m_pGroup ? m_pGroup->m_pKeeper : nullptr; }

namespace {

// Nodes that stand in a document's tree; a document node itself, and a
// namespace declaration, which is no node structure, never.
bool JoinsGroup(const xmlNode* node) {
  return node && node->type != XML_NAMESPACE_DECL && node->parent && node->doc && !JxDomIsDocument(node);
}

// A light object for the node; empty when none can be made.
v8::Local<v8::Object> GroupedObject(v8::Isolate* isolate, xmlNode* node) {
  Jx_DomDocKeeper* keeper = Jx_DomDocKeeper::Of(node->doc);
  Jx_DomWrapGroup* group = keeper ? Jx_DomWrapGroup::Current(isolate, keeper) : nullptr;
  Jx_DomNode* member = group ? group->MemberFor(node) : nullptr;
  if (!member) return {};
  return Jx_V8WrapObject::MakeGroupedWrapObject(isolate, group->m_Object.Get(isolate), member);
}

}  // namespace

// Both make their object in the caller's handle scope: lists make many in
// a row.
v8::Local<v8::Value> Jx_DomNode::MakeScriptObject(v8::Isolate* isolate, xmlNode* node) {
  if (JoinsGroup(node)) {
    v8::Local<v8::Object> object = GroupedObject(isolate, node);
    if (!object.IsEmpty()) return object;
  }
  return JxDomWrap(isolate, CreateDomNodeObject(node));
}

v8::Local<v8::Value> Jx_DomNode::MakeScriptObject(v8::Isolate* isolate, Jx_DomNode* fresh) {
  if (fresh && JoinsGroup(fresh->m_pNode)) {
    v8::Local<v8::Object> object = GroupedObject(isolate, fresh->m_pNode);
    if (!object.IsEmpty()) {
      Jx_DomOpGuard guard;
      Jx_Object::AddRef(fresh);
      Jx_Object::Release(fresh);
      return object;
    }
  }
  return JxDomWrap(isolate, fresh);
}

// ------------------------------------------------------------ reading

int Jx_DomNode::GetNodeType() const {
  if (!m_pNode) return 0;
  return m_pNode->type == XML_HTML_DOCUMENT_NODE ? XML_DOCUMENT_NODE : m_pNode->type;
}

Jx_XString Jx_DomNode::GetNodeName() const { return m_pNode ? JxDomText(m_pNode->name) : Jx_XString(); }

Jx_XString Jx_DomNode::GetNodeValue() const {
  if (!m_pNode || !(m_pNode->type == XML_ATTRIBUTE_NODE || JxDomIsCharData(m_pNode))) return Jx_XString();
  if (m_pNode->type == XML_ATTRIBUTE_NODE) return JxXmlAttrValue(m_pNode);
  xmlChar* content = xmlNodeGetContent(m_pNode);
  Jx_XString value = JxDomText(content);
  xmlFree(content);
  return value;
}

v8::Local<v8::String> Jx_DomNode::NameString(v8::Isolate* isolate, const xmlChar* name) const {
  return m_pGroup && name ? m_pGroup->NameString(isolate, name) : JxDomV8Text(isolate, name);
}

v8::Local<v8::String> Jx_DomNode::GetNodeNameString(v8::Isolate* isolate) const {
  return m_pNode ? NameString(isolate, m_pNode->name) : Jx_XString().ToV8String(isolate);
}

v8::Local<v8::String> Jx_DomNode::GetNodeValueString(v8::Isolate* isolate) const {
  // The common shapes read in place: character data, and an attribute
  // whose value is one text.
  if (m_pNode && JxDomIsCharData(m_pNode)) return JxDomV8Text(isolate, m_pNode->content);
  if (m_pNode && m_pNode->type == XML_ATTRIBUTE_NODE) {
    const xmlNode* value = m_pNode->children;
    if (!value) return JxDomV8Text(isolate, reinterpret_cast<const xmlChar*>(""));
    if (value->type == XML_TEXT_NODE && !value->next && value->content) return JxDomV8Text(isolate, value->content);
  }
  return GetNodeValue().ToV8String(isolate);
}

Jx_DomNode* Jx_DomNode::GetParent() const { return m_pNode ? CreateDomNodeObject(m_pNode->parent) : nullptr; }

Jx_DomNode* Jx_DomNode::GetFirstChild() const { return CreateDomNodeObject(JxDomChildren(m_pNode)); }

Jx_DomNode* Jx_DomNode::GetLastChild() const { return CreateDomNodeObject(JxDomLastChild(m_pNode)); }

Jx_DomNode* Jx_DomNode::GetNextSibling() const {
  return m_pNode && !JxDomIsDocument(m_pNode) ? CreateDomNodeObject(m_pNode->next) : nullptr;
}

Jx_DomNode* Jx_DomNode::GetPrevSibling() const {
  return m_pNode && !JxDomIsDocument(m_pNode) ? CreateDomNodeObject(m_pNode->prev) : nullptr;
}

int Jx_DomNode::HasChildNodes() const { return JxDomChildren(m_pNode) ? 1 : 0; }

int Jx_DomNode::HasAttributes() const {
  return m_pNode && m_pNode->type == XML_ELEMENT_NODE && m_pNode->properties ? 1 : 0;
}

int Jx_DomNode::GetChildNodes(v8::Isolate* isolate, v8::Local<v8::Array> array) const {
  uint32_t count = 0;
  for (xmlNode* child = JxDomChildren(m_pNode); child; child = child->next) {
    JxDomPutInArray(isolate, array, count++, child);
  }
  return static_cast<int>(count);
}

v8::Local<v8::Array> Jx_DomNode::GetChildNodes(v8::Isolate* isolate) const {
  v8::EscapableHandleScope scope(isolate);
  Jx_DomListBuilder children;
  for (xmlNode* child = JxDomChildren(m_pNode); child; child = child->next) {
    children.Add(MakeScriptObject(isolate, child));
  }
  return scope.Escape(children.Make(isolate));
}

namespace {

// Visits the elements below `top` in document order; never leaves it.
template <class Visit>
void WalkElements(xmlNode* top, Visit visit) {
  xmlNode* node = JxDomChildren(top);
  while (node) {
    if (node->type == XML_ELEMENT_NODE) {
      visit(node);
      if (node->children) {
        node = node->children;
        continue;
      }
    }
    while (node && node != top && !node->next) node = node->parent;
    node = node && node != top ? node->next : nullptr;
  }
}

}  // namespace

int Jx_DomNode::GetElementsByTagName(const Jx_XString& name, v8::Isolate* isolate,
                                     v8::Local<v8::Array> array) const {
  if (!m_pNode || name.IsEmpty()) return 0;
  Jx_AString utf8 = JxDomUtf8(name);
  bool any = name == u"*";
  uint32_t start = array->Length(), added = 0;
  WalkElements(m_pNode, [&](xmlNode* element) {
    if (any || xmlStrEqual(element->name, reinterpret_cast<const xmlChar*>(utf8.GetData()))) {
      JxDomPutInArray(isolate, array, start + added++, element);
    }
  });
  return static_cast<int>(added);
}

int Jx_DomNode::GetElementsByTagNameNS(const Jx_XString& nsUri, const Jx_XString& localName, v8::Isolate* isolate,
                                       v8::Local<v8::Array> array) const {
  if (!m_pNode || localName.IsEmpty()) return 0;
  Jx_AString uri = JxDomUtf8(nsUri), local = JxDomUtf8(localName);
  bool anyNs = nsUri == u"*", anyName = localName == u"*";
  uint32_t start = array->Length(), added = 0;
  WalkElements(m_pNode, [&](xmlNode* element) {
    const xmlChar* href = element->ns ? element->ns->href : nullptr;
    bool nsMatches = anyNs || (href ? xmlStrEqual(href, reinterpret_cast<const xmlChar*>(uri.GetData()))
                                    : uri.GetLength() == 0);
    bool nameMatches = anyName || xmlStrEqual(element->name, reinterpret_cast<const xmlChar*>(local.GetData()));
    if (nsMatches && nameMatches) JxDomPutInArray(isolate, array, start + added++, element);
  });
  return static_cast<int>(added);
}

namespace {

// Elements and attributes carry a namespace; the field sits at the same
// place in both structures, but is read by kind to say so.
xmlNs* NamespaceOf(const xmlNode* node) {
  if (!node) return nullptr;
  if (node->type == XML_ELEMENT_NODE) return node->ns;
  if (node->type == XML_ATTRIBUTE_NODE) return reinterpret_cast<const xmlAttr*>(node)->ns;
  return nullptr;
}

const xmlChar* PrefixArg(const Jx_AString& prefix) {
  return prefix.GetLength() ? reinterpret_cast<const xmlChar*>(prefix.GetData()) : nullptr;
}

}  // namespace

Jx_XString Jx_DomNode::GetNamespaceURI() const {
  xmlNs* ns = NamespaceOf(m_pNode);
  return ns ? JxDomText(ns->href) : Jx_XString();
}

Jx_XString Jx_DomNode::GetNamespacePrefix() const {
  xmlNs* ns = NamespaceOf(m_pNode);
  return ns ? JxDomText(ns->prefix) : Jx_XString();
}

Jx_XString Jx_DomNode::LookupNamespaceURI(const Jx_XString& prefix) const {
  if (!m_pNode || !m_pNode->doc || JxDomIsDocument(m_pNode)) return Jx_XString();
  Jx_AString utf8 = JxDomUtf8(prefix);
  xmlNs* ns = xmlSearchNs(m_pNode->doc, m_pNode, PrefixArg(utf8));
  return ns ? JxDomText(ns->href) : Jx_XString();
}

Jx_XString Jx_DomNode::LookupPrefix(const Jx_XString& nsUri) const {
  if (!m_pNode || !m_pNode->doc || JxDomIsDocument(m_pNode) || nsUri.IsEmpty()) return Jx_XString();
  Jx_AString utf8 = JxDomUtf8(nsUri);
  xmlNs* ns = xmlSearchNsByHref(m_pNode->doc, m_pNode, reinterpret_cast<const xmlChar*>(utf8.GetData()));
  return ns ? JxDomText(ns->prefix) : Jx_XString();
}

void Jx_DomNode::SetNamespacePrefix(const Jx_XString& prefix) {
  if (!m_pNode || !m_pNode->doc) return;
  if (m_pNode->type != XML_ELEMENT_NODE && m_pNode->type != XML_ATTRIBUTE_NODE) return;
  Jx_AString utf8 = JxDomUtf8(prefix);
  if (xmlNs* ns = xmlSearchNs(m_pNode->doc, m_pNode, PrefixArg(utf8))) xmlSetNs(m_pNode, ns);
}

void Jx_DomNode::SetNamespaceURI(const Jx_XString& nsUri) {
  if (!m_pNode || !m_pNode->doc || nsUri.IsEmpty()) return;
  if (m_pNode->type != XML_ELEMENT_NODE && m_pNode->type != XML_ATTRIBUTE_NODE) return;
  Jx_AString utf8 = JxDomUtf8(nsUri);
  xmlNs* ns = xmlSearchNsByHref(m_pNode->doc, m_pNode, reinterpret_cast<const xmlChar*>(utf8.GetData()));
  if (ns) xmlSetNs(m_pNode, ns);
}

int Jx_DomNode::GetLineNumber() const { return m_pNode ? static_cast<int>(xmlGetLineNo(m_pNode)) : -1; }

// ------------------------------------------------------------ changing

void Jx_DomNode::SetNodeValue(const Jx_XString& text) {
  Jx_DomOpGuard guard;
  if (!m_pNode) return;
  Jx_AString utf8 = JxDomUtf8(text);
  const xmlChar* value = reinterpret_cast<const xmlChar*>(utf8.GetData());
  if (m_pNode->type == XML_ATTRIBUTE_NODE) {
    // The library reads entity references in an attribute's new content;
    // escaping keeps "a&b" literal.
    xmlChar* escaped = xmlEncodeSpecialChars(m_pNode->doc, value);
    if (escaped) xmlNodeSetContent(m_pNode, escaped);
    xmlFree(escaped);
  } else if (JxDomIsCharData(m_pNode)) {
    xmlNodeSetContent(m_pNode, value);
  }
}

Jx_DomNode* Jx_DomNode::AppendChild(Jx_DomNode* child) {
  Jx_DomOpGuard guard;
  if (!child || !JxDomTakesChildren(m_pNode)) return nullptr;
  xmlNode* node = child->m_pNode;
  if (!JxDomCanMove(node) || JxDomIsWithin(m_pNode, node) || !JxDomMayMoveTo(node, m_pNode)) return nullptr;
  bool linked = MoveNode(child, [this](xmlNode* n) { return xmlAddChild(m_pNode, n) != nullptr; });
  return linked ? child : nullptr;
}

Jx_DomNode* Jx_DomNode::InsertBefore(Jx_DomNode* newNode, Jx_DomNode* refNode) {
  Jx_DomOpGuard guard;
  if (!m_pNode || !newNode || !refNode) return nullptr;
  xmlNode* node = newNode->m_pNode;
  xmlNode* ref = refNode->m_pNode;
  // The reference must stand under an element, a document or a fragment:
  // out of any tree the node would get siblings without a parent, which
  // nothing owns, and inside an attribute's value it would not belong.
  if (!JxDomCanMove(node) || !JxDomCanMove(ref) || !JxDomTakesChildren(ref->parent) || JxDomIsWithin(ref, node) ||
      !JxDomMayMoveTo(node, ref)) {
    return nullptr;
  }
  bool linked = MoveNode(newNode, [ref](xmlNode* n) { return xmlAddPrevSibling(ref, n) != nullptr; });
  return linked ? newNode : nullptr;
}

Jx_DomNode* Jx_DomNode::ReplaceChild(Jx_DomNode* newNode, Jx_DomNode* oldNode) {
  Jx_DomOpGuard guard;
  if (!m_pNode || !newNode || !oldNode) return nullptr;
  xmlNode* node = newNode->m_pNode;
  xmlNode* old = oldNode->m_pNode;
  if (!JxDomCanMove(node) || !JxDomCanMove(old) || !JxDomTakesChildren(old->parent) || JxDomIsWithin(old, node) ||
      !JxDomMayMoveTo(node, old)) {
    return nullptr;
  }
  bool linked = MoveNode(newNode, [old](xmlNode* n) {
    if (!xmlReplaceNode(old, n)) return false;
    JxDomKeepNamespaces(old);  // while its former surroundings still stand
    return true;
  });
  if (!linked) return nullptr;
  oldNode->m_nOwned = 1;
  return oldNode;
}

Jx_DomNode* Jx_DomNode::RemoveChild(Jx_DomNode* child) {
  Jx_DomOpGuard guard;
  if (!m_pNode || !child || !child->m_pNode) return nullptr;
  xmlNode* node = child->m_pNode;
  if (!JxDomCanMove(node) && node->type != XML_ATTRIBUTE_NODE && node->type != XML_DTD_NODE) return nullptr;
  // Entity references in the tree point at the document type's entity
  // declarations, which would go with it.
  if (node->type == XML_DTD_NODE && reinterpret_cast<xmlDtd*>(node)->entities) return nullptr;
  xmlNode* formerParent = node->parent;
  xmlUnlinkNode(node);
  JxDomKeepNamespaces(node);
  child->m_nOwned = 1;
  JxDomCollectDetached(formerParent);
  return child;
}

Jx_DomNode* Jx_DomNode::CloneNode(int deep) const {
  if (!m_pNode || !m_pNode->doc) return nullptr;
  if (!JxDomCanMove(m_pNode) && m_pNode->type != XML_ATTRIBUTE_NODE) return nullptr;
  if (deep && JxXmlDeeperThan(m_pNode, kJxXmlMaxCopyDepth)) return nullptr;
  xmlNode* copy = xmlCopyNode(m_pNode, deep ? 1 : 2);
  if (!copy) return nullptr;
  Jx_DomNode* wrapper = CreateDomNodeObject(copy);
  if (!wrapper) xmlFreeNode(copy);
  return wrapper;
}

namespace {

// The node form of SaveXml: the node and its subtree, formatted, lent to
// `use` in place. False when no buffer could be made.
template <class Use>
bool DumpNode(xmlNode* node, Use use) {
  xmlBufferPtr buffer = xmlBufferCreate();
  if (!buffer) return false;
  if (node->doc && node->doc->type == XML_HTML_DOCUMENT_NODE) {
    htmlNodeDump(buffer, node->doc, node);
  } else {
    xmlNodeDump(buffer, node->doc, node, 0, 1);
  }
  // The serialisation is returned as it is: "%41" or "%3C" in a text are
  // the text's own characters, not escapes.
  const char* bytes = reinterpret_cast<const char*>(xmlBufferContent(buffer));
  int length = xmlBufferLength(buffer);
  use(std::string_view(bytes ? bytes : "", length > 0 ? static_cast<size_t>(length) : 0));
  xmlBufferFree(buffer);
  return true;
}

}  // namespace

int Jx_DomNode::SaveXml(Jx_XString& out, const Jx_XString&) {
  if (!m_pNode) return 0;
  if (!DumpNode(m_pNode, [&out](std::string_view bytes) { out = Jx_XString::FromUtf8(bytes); })) return 0;
  return out.IsEmpty() ? 0 : 1;
}

v8::Local<v8::String> Jx_DomNode::SaveXmlString(v8::Isolate* isolate, const Jx_XString&) {
  v8::Local<v8::String> text = v8::String::Empty(isolate);
  if (m_pNode) DumpNode(m_pNode, [&](std::string_view bytes) { text = Utf8ToV8String(isolate, bytes); });
  return text;
}
