// The node functions of the XML family: each reads its node arguments,
// calls one operation of the host's script DOM and converts the answer.
#include "basic/jx_objectptr.h"
#include "bindings/services/jx_xmlfunctions.h"
#include "host/jx_domcontentnode.h"
#include "host/jx_domdocument.h"
#include "host/jx_domelement.h"

namespace {

// The DOM's node type number for a processing instruction; ContentOf compares GetNodeType with it.
constexpr int kProcessingInstruction = 7;

// A cast of null is null, so a missing argument and a node that is no element both come back as
// null, and callers need only one check.
Jx_DomElement* ElementArg(const Jx_NativeCall& info, int index) {
  return dynamic_cast<Jx_DomElement*>(JxXmlNodeArg(info, index));
}

// The character-data operations of a node object. Text, CDATA and comment
// nodes come with them; a processing instruction, whose object has none,
// gets a second wrapper for the call, which owns nothing. Null for every
// other node.
Jx_DomContentNode* ContentOf(Jx_DomNode* node, Jx_ObjectPtrT<Jx_DomContentNode>& extra) {
  // The returned pointer may point into `extra`, so the caller declares `extra` itself and keeps
  // it until it is done with the result. For text, CDATA and comment nodes `extra` stays empty.
  if (!node) return nullptr;
  if (auto* content = dynamic_cast<Jx_DomContentNode*>(node)) return content;
  if (node->GetNodeType() != kProcessingInstruction) return nullptr;
  extra = new Jx_DomContentNode(node->GetNode());
  // The script's own object still stands on this node. The wrapper is dropped when the calling
  // function returns, and it must not take the node with it.
  if (extra) extra->SetOwned(0);
  return extra.Get();
}

// ---------------------------------------------------------------- navigation

template <Jx_DomNode* (Jx_DomNode::*Neighbour)() const>
void NodeNeighbour(const Jx_NativeCall& info) {
  // The DOM getter is a template argument, so each table row gets its own plain function with the
  // callback signature. A node without such a neighbour and an argument that is no node both
  // answer null.
  Jx_DomNode* node = JxXmlNodeArg(info, 0);
  JxXmlReturnNode(info, node ? (node->*Neighbour)() : nullptr);
}

// The counterpart of NodeNeighbour for getters that only a document has; a node of another type
// answers null even when it belongs to a document.
template <Jx_DomNode* (Jx_DomDocument::*Part)() const>
void DocumentPart(const Jx_NativeCall& info) {
  Jx_DomDocument* document = JxXmlDocumentArg(info, 0);
  JxXmlReturnNode(info, document ? (document->*Part)() : nullptr);
}

void JxXmlGetChildNodes(const Jx_NativeCall& info) {
  Jx_DomNode* node = JxXmlNodeArg(info, 0);
  // Without a node the result is a new empty array, so script can loop over the answer without
  // testing it first.
  info.GetReturnValue().Set(node ? node->GetChildNodes(info.GetIsolate()) : v8::Array::New(info.GetIsolate()));
}

void JxXmlGetElementsByTagName(const Jx_NativeCall& info) {
  // Made before the node is looked at, because it is the result in every case: the DOM call fills
  // it in place, and without a node it is returned empty.
  v8::Local<v8::Array> list = v8::Array::New(info.GetIsolate());
  Jx_DomNode* node = JxXmlNodeArg(info, 0);
  if (node) {
    Jx_XString name = JxArgTextOf(info, 1);
    // The argument count alone picks the namespace form. Script passes (node, name, uri), while
    // the DOM takes the uri first, so the two change places here.
    if (info.Length() >= 3)
      node->GetElementsByTagNameNS(JxArgTextOf(info, 2), name, info.GetIsolate(), list);
    else
      node->GetElementsByTagName(name, info.GetIsolate(), list);
  }
  info.GetReturnValue().Set(list);
}

// ---------------------------------------------------------------- names, values, namespaces

void JxXmlGetNodeType(const Jx_NativeCall& info) {
  Jx_DomNode* node = JxXmlNodeArg(info, 0);
  // Without a node the answer is -1, so script can tell it from the type of a real node.
  info.GetReturnValue().Set(node ? node->GetNodeType() : -1);
}

void JxXmlGetNodeLineNumber(const Jx_NativeCall& info) {
  Jx_DomNode* node = JxXmlNodeArg(info, 0);
  info.GetReturnValue().Set(node ? node->GetLineNumber() : -1);
}

// For getters that answer a Jx_XString. Without a node an empty one takes the same way out, so
// script always receives a string here and never null.
template <Jx_XString (Jx_DomNode::*Read)() const>
void NodeText(const Jx_NativeCall& info) {
  Jx_DomNode* node = JxXmlNodeArg(info, 0);
  JxXmlReturnText(info, node ? (node->*Read)() : Jx_XString());
}

// For getters that build the V8 string themselves and so need the isolate. Their answer goes
// straight into the return value; only the case without a node passes through JxXmlReturnText.
template <v8::Local<v8::String> (Jx_DomNode::*Read)(v8::Isolate*) const>
void NodeString(const Jx_NativeCall& info) {
  Jx_DomNode* node = JxXmlNodeArg(info, 0);
  if (node)
    info.GetReturnValue().Set((node->*Read)(info.GetIsolate()));
  else
    JxXmlReturnText(info, Jx_XString());
}

// Answers the text found for argument 1, which is read only when there is a node to ask.
template <Jx_XString (Jx_DomNode::*Lookup)(const Jx_XString&) const>
void NodeLookup(const Jx_NativeCall& info) {
  Jx_DomNode* node = JxXmlNodeArg(info, 0);
  JxXmlReturnText(info, node ? (node->*Lookup)(JxArgTextOf(info, 1)) : Jx_XString());
}

// No return value is set, so script gets undefined whether the change was passed on or there was
// no node to change.
template <void (Jx_DomNode::*Change)(const Jx_XString&)>
void NodeChange(const Jx_NativeCall& info) {
  if (Jx_DomNode* node = JxXmlNodeArg(info, 0)) (node->*Change)(JxArgTextOf(info, 1));
}

// Gives undefined in both cases, like NodeChange; script has to read the value back to see the
// effect.
void JxXmlSetNodeValue(const Jx_NativeCall& info) {
  if (Jx_DomNode* node = JxXmlNodeArg(info, 0)) node->SetNodeValue(JxArgTextOf(info, 1));
}

void JxXmlGetDocumentURI(const Jx_NativeCall& info) {
  Jx_DomDocument* document = JxXmlDocumentArg(info, 0);
  JxXmlReturnText(info, document ? document->GetDocumentURI() : Jx_XString());
}

// ---------------------------------------------------------------- children

void JxXmlHasChildNodes(const Jx_NativeCall& info) {
  Jx_DomNode* node = JxXmlNodeArg(info, 0);
  // Comparing with 0 gives script a real boolean instead of the DOM's number, and the && keeps a
  // missing node from being used.
  info.GetReturnValue().Set(node && node->HasChildNodes() != 0);
}

// The tree edits answer the very object script passed at `answer`, or null.
void AnswerArgument(const Jx_NativeCall& info, const Jx_DomNode* done, int answer) {
  // `done` serves only as a yes or no and is never read through. Handing back the argument keeps
  // object identity in script (the result === the object passed), which JxXmlReturnNode would lose
  // by making a second object for the same node.
  if (done)
    info.GetReturnValue().Set(info[answer]);
  else
    info.GetReturnValue().SetNull();
}

void JxXmlAppendChild(const Jx_NativeCall& info) {
  Jx_DomNode* parent = JxXmlNodeArg(info, 0);
  Jx_DomNode* child = JxXmlNodeArg(info, 1);
  // Both nodes must exist before the DOM is called; otherwise nothing is changed and the answer is
  // null.
  AnswerArgument(info, parent && child ? parent->AppendChild(child) : nullptr, 1);
}

// Arguments are (parent, new node, reference). A missing reference answers null and inserts
// nothing; adding at the end is left to JxXmlAppendChild.
void JxXmlInsertBefore(const Jx_NativeCall& info) {
  Jx_DomNode* parent = JxXmlNodeArg(info, 0);
  Jx_DomNode* node = JxXmlNodeArg(info, 1);
  Jx_DomNode* reference = JxXmlNodeArg(info, 2);
  AnswerArgument(info, parent && node && reference ? parent->InsertBefore(node, reference) : nullptr, 1);
}

void JxXmlRemoveChild(const Jx_NativeCall& info) {
  Jx_DomNode* parent = JxXmlNodeArg(info, 0);
  Jx_DomNode* child = JxXmlNodeArg(info, 1);
  AnswerArgument(info, parent && child ? parent->RemoveChild(child) : nullptr, 1);
}

void JxXmlReplaceChild(const Jx_NativeCall& info) {
  Jx_DomNode* parent = JxXmlNodeArg(info, 0);
  Jx_DomNode* node = JxXmlNodeArg(info, 1);
  Jx_DomNode* old = JxXmlNodeArg(info, 2);
  // Arguments are (parent, new node, old node). The answer is index 2, the node that was taken
  // out, where the other tree edits answer index 1.
  AnswerArgument(info, parent && node && old ? parent->ReplaceChild(node, old) : nullptr, 2);
}

void JxXmlCloneNode(const Jx_NativeCall& info) {
  Jx_DomNode* node = JxXmlNodeArg(info, 0);
  // The copy is a node script has not seen, so it needs a new object from JxXmlReturnNode and not
  // AnswerArgument. The script value becomes the 1 or 0 that the DOM call takes.
  JxXmlReturnNode(info, node ? node->CloneNode(JxArgBool(info, 1) ? 1 : 0) : nullptr);
}

// ---------------------------------------------------------------- attributes

void JxXmlHasAttributes(const Jx_NativeCall& info) {
  Jx_DomNode* node = JxXmlNodeArg(info, 0);
  // Asks any kind of node, whereas the functions below need an element and treat other nodes as
  // missing.
  info.GetReturnValue().Set(node && node->HasAttributes() != 0);
}

void JxXmlGetAttributes(const Jx_NativeCall& info) {
  Jx_DomElement* element = ElementArg(info, 0);
  info.GetReturnValue().Set(element ? element->GetAttributes(info.GetIsolate()) : v8::Array::New(info.GetIsolate()));
}

// The namespace forms are chosen by the number of arguments, whatever the
// value of the extra one.
void JxXmlGetAttribute(const Jx_NativeCall& info) {
  Jx_DomElement* element = ElementArg(info, 0);
  // Leaving without setting a result gives undefined.
  if (!element) return;
  Jx_XString name = JxArgTextOf(info, 1);
  if (info.Length() >= 3) {
    Jx_XString uri = JxArgTextOf(info, 2);
    // Presence is tested before the value is read, so that an absent attribute stays undefined
    // while one with an empty value answers "". For an element with a="" the name "a" gives "" and
    // the name "b" gives undefined.
    if (element->HasAttributeNS(uri, name)) JxXmlReturnText(info, element->GetAttributeNS(uri, name));
  } else if (element->HasAttribute(name)) {
    JxXmlReturnText(info, element->GetAttribute(name));
  }
}

void JxXmlHasAttribute(const Jx_NativeCall& info) {
  Jx_DomElement* element = ElementArg(info, 0);
  bool has = false;
  if (element) {
    Jx_XString name = JxArgTextOf(info, 1);
    // Three arguments mean (element, name, uri). An explicit undefined as the third still counts,
    // so it selects the namespace form too.
    has = info.Length() >= 3 ? element->HasAttributeNS(JxArgTextOf(info, 2), name) != 0
                             : element->HasAttribute(name) != 0;
  }
  info.GetReturnValue().Set(has);
}

void JxXmlRemoveAttribute(const Jx_NativeCall& info) {
  Jx_DomElement* element = ElementArg(info, 0);
  if (!element) return;
  Jx_XString name = JxArgTextOf(info, 1);
  // Same argument order and same choice by count as JxXmlHasAttribute; undefined is the result on
  // every path.
  if (info.Length() >= 3)
    element->RemoveAttributeNS(JxArgTextOf(info, 2), name);
  else
    element->RemoveAttribute(name);
}

void JxXmlSetAttribute(const Jx_NativeCall& info) {
  Jx_DomElement* element = ElementArg(info, 0);
  if (!element) return;
  Jx_XString name = JxArgTextOf(info, 1);
  Jx_XString value = JxArgTextOf(info, 2);
  // The limit is 4 here, not 3, because the value takes index 2 and moves the uri to index 3. A
  // call with (element, "a", "1") has three arguments and takes the plain form.
  if (info.Length() >= 4)
    element->SetAttributeNS(JxArgTextOf(info, 3), name, value);
  else
    element->SetAttribute(name, value);
}

void JxXmlRemoveAttributeNode(const Jx_NativeCall& info) {
  Jx_DomElement* element = ElementArg(info, 0);
  Jx_DomNode* attribute = JxXmlNodeArg(info, 1);
  // On success script gets back the very attribute object it passed.
  AnswerArgument(info, element && attribute ? element->RemoveAttributeNode(attribute) : nullptr, 1);
}

void JxXmlSetAttributeNode(const Jx_NativeCall& info) {
  Jx_DomElement* element = ElementArg(info, 0);
  Jx_DomNode* attribute = JxXmlNodeArg(info, 1);
  // The answer is the attribute that was passed in, not one it may have replaced; an object
  // standing on a replaced attribute is emptied by the DOM.
  AnswerArgument(info, element && attribute ? element->SetAttributeNode(attribute) : nullptr, 1);
}

// ---------------------------------------------------------------- character data

void JxXmlGetContentsLength(const Jx_NativeCall& info) {
  Jx_DomNode* node = JxXmlNodeArg(info, 0);
  // Measured on the node value, which every node can be asked for, so processing instructions need
  // no second wrapper and ContentOf is not used.
  info.GetReturnValue().Set(node ? node->GetNodeValue().GetLength() : 0);
}

void JxXmlAppendContentsData(const Jx_NativeCall& info) {
  // Declared before ContentOf is called and kept to the end of the function, since `content` may
  // point to the wrapper it holds. The other editing functions below rely on the same order.
  Jx_ObjectPtrT<Jx_DomContentNode> extra;
  Jx_DomContentNode* content = ContentOf(JxXmlNodeArg(info, 0), extra);
  // The text returned by JxArgTextOf is a temporary that lives until the end of this statement, so
  // its character pointer is valid for the whole call.
  if (content) content->AppendData(JxArgTextOf(info, 1).GetData());
}

void JxXmlDeleteContentsData(const Jx_NativeCall& info) {
  Jx_ObjectPtrT<Jx_DomContentNode> extra;
  Jx_DomContentNode* content = ContentOf(JxXmlNodeArg(info, 0), extra);
  int32_t offset = 0, count = 0;
  // Both numbers are read before anything is edited; if either cannot be read, the node stays as
  // it was. Their range is not looked at here but left to DeleteData.
  if (!content || !JxArgInt32(info, 1, offset) || !JxArgInt32(info, 2, count)) return;
  content->DeleteData(offset, count);
}

void JxXmlInsertContentsData(const Jx_NativeCall& info) {
  Jx_ObjectPtrT<Jx_DomContentNode> extra;
  Jx_DomContentNode* content = ContentOf(JxXmlNodeArg(info, 0), extra);
  int32_t offset = 0;
  // Arguments are (node, offset, text). An unreadable offset ends the call; it does not fall back
  // to 0.
  if (!content || !JxArgInt32(info, 1, offset)) return;
  content->InsertData(offset, JxArgTextOf(info, 2).GetData());
}

void JxXmlReplaceContentsData(const Jx_NativeCall& info) {
  Jx_ObjectPtrT<Jx_DomContentNode> extra;
  Jx_DomContentNode* content = ContentOf(JxXmlNodeArg(info, 0), extra);
  int32_t offset = 0, count = 0;
  if (!content || !JxArgInt32(info, 1, offset) || !JxArgInt32(info, 2, count)) return;
  // The new text is argument 3, behind offset and count, and is read only after both numbers were
  // accepted.
  content->ReplaceData(offset, count, JxArgTextOf(info, 3).GetData());
}

void JxXmlSplitContentsText(const Jx_NativeCall& info) {
  // Casts directly instead of using ContentOf, so a processing instruction is refused here and
  // answers null.
  auto* content = dynamic_cast<Jx_DomContentNode*>(JxXmlNodeArg(info, 0));
  int32_t offset = 0;
  if (!content || !JxArgInt32(info, 1, offset)) {
    // Set explicitly, because an untouched return value would reach script as undefined, while
    // functions that yield a node answer null on failure.
    info.GetReturnValue().SetNull();
    return;
  }
  JxXmlReturnNode(info, content->SplitText(offset));
}

// ---------------------------------------------------------------- creation

template <Jx_DomNode* (Jx_DomDocument::*Create)(const Jx_XString&) const>
void CreateNamed(const Jx_NativeCall& info) {
  Jx_DomDocument* document = JxXmlDocumentArg(info, 0);
  // A document object always holds its document; the check keeps the
  // factories from making nodes of no document.
  JxXmlReturnNode(info, document && document->GetNode() ? (document->*Create)(JxArgTextOf(info, 1)) : nullptr);
}

// Like CreateNamed, for factories that take a character pointer. The text behind it is a temporary
// that lasts until the full expression ends, which covers the factory call.
template <Jx_DomNode* (Jx_DomDocument::*Create)(const char16_t*) const>
void CreateHolding(const Jx_NativeCall& info) {
  Jx_DomDocument* document = JxXmlDocumentArg(info, 0);
  JxXmlReturnNode(info, document && document->GetNode() ? (document->*Create)(JxArgTextOf(info, 1).GetData()) : nullptr);
}

// Each row pairs a script name with its callback, and the row order is the registration order. The
// templates supply one function per DOM member named in a row. Factories that take a name go
// through CreateNamed, those that take content through CreateHolding.
const Jx_NativeFunctionRow kNodeFunctions[] = {
    {u"__xmlGetNodeType", JxXmlGetNodeType},
    {u"__xmlGetNodeName", NodeString<&Jx_DomNode::GetNodeNameString>},
    {u"__xmlGetNodeValue", NodeString<&Jx_DomNode::GetNodeValueString>},
    {u"__xmlSetNodeValue", JxXmlSetNodeValue},
    {u"__xmlGetNodeLineNumber", JxXmlGetNodeLineNumber},
    {u"__xmlGetChildNodes", JxXmlGetChildNodes},
    {u"__xmlGetFirstNode", NodeNeighbour<&Jx_DomNode::GetFirstChild>},
    {u"__xmlGetLastChildNode", NodeNeighbour<&Jx_DomNode::GetLastChild>},
    {u"__xmlGetNextSiblingNode", NodeNeighbour<&Jx_DomNode::GetNextSibling>},
    {u"__xmlGetPrevSiblingNode", NodeNeighbour<&Jx_DomNode::GetPrevSibling>},
    {u"__xmlGetParentNode", NodeNeighbour<&Jx_DomNode::GetParent>},
    {u"__xmlGetDocType", DocumentPart<&Jx_DomDocument::GetDocType>},
    {u"__xmlGetDocumentElement", DocumentPart<&Jx_DomDocument::GetDocumentElement>},
    {u"__xmlGetDocumentURI", JxXmlGetDocumentURI},
    {u"__xmlGetElementsByTagName", JxXmlGetElementsByTagName},
    {u"__xmlHasChildNodes", JxXmlHasChildNodes},
    {u"__xmlGetNamespaceURI", NodeText<&Jx_DomNode::GetNamespaceURI>},
    {u"__xmlSetNamespaceURI", NodeChange<&Jx_DomNode::SetNamespaceURI>},
    {u"__xmlGetPrefix", NodeText<&Jx_DomNode::GetNamespacePrefix>},
    {u"__xmlSetPrefix", NodeChange<&Jx_DomNode::SetNamespacePrefix>},
    {u"__xmlLookupNamespaceURI", NodeLookup<&Jx_DomNode::LookupNamespaceURI>},
    {u"__xmlLookupPrefix", NodeLookup<&Jx_DomNode::LookupPrefix>},
    {u"__xmlAppendChild", JxXmlAppendChild},
    {u"__xmlCloneNode", JxXmlCloneNode},
    {u"__xmlInsertBefore", JxXmlInsertBefore},
    {u"__xmlRemoveChild", JxXmlRemoveChild},
    {u"__xmlReplaceChild", JxXmlReplaceChild},
    {u"__xmlHasAttributes", JxXmlHasAttributes},
    {u"__xmlGetAttributes", JxXmlGetAttributes},
    {u"__xmlGetAttribute", JxXmlGetAttribute},
    {u"__xmlHasAttribute", JxXmlHasAttribute},
    {u"__xmlRemoveAttribute", JxXmlRemoveAttribute},
    {u"__xmlRemoveAttributeNode", JxXmlRemoveAttributeNode},
    {u"__xmlSetAttribute", JxXmlSetAttribute},
    {u"__xmlSetAttributeNode", JxXmlSetAttributeNode},
    {u"__xmlGetContentsLength", JxXmlGetContentsLength},
    {u"__xmlAppendContentsData", JxXmlAppendContentsData},
    {u"__xmlDeleteContentsData", JxXmlDeleteContentsData},
    {u"__xmlInsertContentsData", JxXmlInsertContentsData},
    {u"__xmlReplaceContentsData", JxXmlReplaceContentsData},
    {u"__xmlSplitContentsText", JxXmlSplitContentsText},
    {u"__xmlCreateAttribute", CreateNamed<&Jx_DomDocument::CreateAttribute>},
    {u"__xmlCreateCDATASection", CreateHolding<&Jx_DomDocument::CreateCDATASection>},
    {u"__xmlCreateComment", CreateHolding<&Jx_DomDocument::CreateComment>},
    {u"__xmlCreateElement", CreateNamed<&Jx_DomDocument::CreateElement>},
    {u"__xmlCreateTextNode", CreateHolding<&Jx_DomDocument::CreateTextNode>},
};

}  // namespace

const Jx_NativeFunctionRow* JxXmlNodeFunctionRows(int& count) {
  // Taken from the array itself, so a new row is counted without further change here. The array
  // has static storage, and the returned pointer stays valid for the life of the program.
  count = static_cast<int>(sizeof(kNodeFunctions) / sizeof(kNodeFunctions[0]));
  return kNodeFunctions;
}
