/*
 * Steps along libxml2's own linked attribute list through a bare pointer.
 */
#include "host/jx_xmlattr.h"

#include <libxml/tree.h>

#include "host/jx_xmllib.h"

int Jx_XmlAttr::MoveToNext() {
  if (!m_pAttr || !m_pAttr->next) return 0;
  m_pAttr = m_pAttr->next;
  return 1;
}

int Jx_XmlAttr::MoveToPrev() {
  if (!m_pAttr || !m_pAttr->prev) return 0;
  m_pAttr = m_pAttr->prev;
  return 1;
}

int Jx_XmlAttr::CompareTag(const char16_t* name) const {
  // Non-zero, so an empty cursor does not read as a match.
  if (!m_pAttr) return -1;
  return xmlStrcasecmp(reinterpret_cast<const xmlChar*>(JxXmlUtf8(name).GetData()), m_pAttr->name);
}
