/*
 * Edits the character data of a node in UTF-16 units although libxml stores it as UTF-8.
 * InsertData, ReplaceData and SplitText read the whole value, cut or join it as UTF-16 and write
 * it back through SetValue; DeleteData is a replacement by an empty text. AppendData skips the
 * round trip and lets libxml extend the stored bytes.
 */
#include "host/jx_domcontentnode.h"

#include <libxml/tree.h>

#include "host/jx_domkeeper.h"
#include "host/jx_dominternal.h"

void Jx_DomContentNode::SetValue(const Jx_XString& value) {
  if (value.IsEmpty()) {
    xmlNodeSetContent(m_pNode, nullptr);
    return;
  }
  Jx_AString utf8 = JxDomUtf8(value);
  xmlNodeSetContent(m_pNode, reinterpret_cast<const xmlChar*>(utf8.GetData()));
}

int Jx_DomContentNode::GetContentLength() const { return GetNodeValue().GetLength(); }

int Jx_DomContentNode::AppendData(const char16_t* text) {
  Jx_DomOpGuard guard;
  if (!JxDomIsCharData(m_pNode) || !text) return -1;
  Jx_AString utf8 = JxDomUtf8(Jx_XString(text));
  xmlNodeAddContent(m_pNode, reinterpret_cast<const xmlChar*>(utf8.GetData()));
  return 0;
}

int Jx_DomContentNode::InsertData(int offset, const char16_t* text) {
  Jx_DomOpGuard guard;
  if (!JxDomIsCharData(m_pNode) || !text) return -1;
  Jx_XString value = GetNodeValue();
  if (offset < 0 || offset >= value.GetLength()) return -1;
  value.Insert(offset, text);
  SetValue(value);
  return 0;
}

int Jx_DomContentNode::DeleteData(int offset, int count) { return ReplaceData(offset, count, u""); }

int Jx_DomContentNode::ReplaceData(int offset, int count, const char16_t* text) {
  Jx_DomOpGuard guard;
  if (!JxDomIsCharData(m_pNode) || !text) return -1;
  Jx_XString value = GetNodeValue();
  int length = value.GetLength();
  if (offset < 0 || offset >= length || count < 1) return -1;
  // Compared by subtraction because offset + count could overflow an int. For "abcdef" with offset
  // 4 and count 10, the count becomes 2, and the tail appended below has 6 - 4 - 2 = 0 units.
  if (count > length - offset) count = length - offset;
  Jx_XString result = value.GetLeft(offset);
  result.Append(text);
  result.Append(value.GetData() + offset + count, length - offset - count);
  SetValue(result);
  return 0;
}

Jx_DomContentNode* Jx_DomContentNode::SplitText(int offset) {
  Jx_DomOpGuard guard;
  if (!m_pNode || (m_pNode->type != XML_TEXT_NODE && m_pNode->type != XML_CDATA_SECTION_NODE)) return nullptr;
  Jx_XString value = GetNodeValue();
  if (offset < 0 || offset >= value.GetLength()) return nullptr;
  Jx_AString rest = JxDomUtf8(value.GetMid(offset));
  xmlNode* node = xmlNewText(reinterpret_cast<const xmlChar*>(rest.GetData()));
  if (!node) return nullptr;
  auto* wrapper = new Jx_DomContentNode(node);
  if (!wrapper) {
    xmlFreeNode(node);
    return nullptr;
  }
  // Shortened last, once the new node and its wrapper exist, so an earlier failure leaves the
  // value whole. "hello" split at 2 keeps "he" here and puts "llo" in the new node.
  SetValue(value.GetLeft(offset));
  return wrapper;
}
