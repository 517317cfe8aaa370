/*
 * Reads a small XML document into a libxml2 tree and steps through it with a cursor. Loading from
 * disk collects the bytes first and hands them to the in-memory parse, so both routes pass the
 * same document checks. A load drops the previous tree, and a failed one leaves none. Searches
 * move the cursor that sibling steps and attribute reads start from, so a successful search must
 * come first.
 */
#include "installer/jx_xml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "basic/jx_path.h"

namespace {

// Names and paths longer than this are refused.
constexpr size_t kMaxUtf8 = 2047;

// The type test matters because libxml2 text nodes, such as the blanks between elements, also
// carry a name ("text").
bool NameIs(const xmlNode* node, const std::string& name) {
  return node->type == XML_ELEMENT_NODE && node->name && name == reinterpret_cast<const char*>(node->name);
}

// Every message of a parse, validity messages included, which the quiet
// options alone still let through to the standard error.
void IgnoreError(void*, xmlErrorPtr) {}

}  // namespace

Jx_Xml::~Jx_Xml() { Free(); }

// Freeing the document frees its nodes, so pointers handed out by earlier searches die here too.
void Jx_Xml::Free() {
  if (m_Doc) xmlFreeDoc(m_Doc);
  m_Doc = nullptr;
  m_Root = nullptr;
  m_Current = nullptr;
}

int Jx_Xml::LoadFile(const Jx_XString& path, bool rootRequired) {
  Free();
  const std::string file = Jx_Path::ToSystemPath(path);
  if (file.empty() || file.size() > kMaxUtf8) return 0;
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could refuse it.
  const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat st;
  std::string bytes;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kJxXmlMaxBytes;
  if (ok) {
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
      // The file may grow after fstat, so the limit is checked again: 1048576 bytes pass, 1048577
      // do not.
      if (bytes.size() > kJxXmlMaxBytes) {
        ok = false;
        break;
      }
    }
    if (n < 0) ok = false;
  }
  close(fd);
  return ok ? LoadMemory(bytes.data(), bytes.size(), rootRequired) : 0;
}

int Jx_Xml::LoadMemory(const char* data, size_t size, bool rootRequired) {
  Free();
  if (!data || size > kJxXmlMaxBytes) return 0;
  // No entity substitution, no DTD loading, no network, no huge-document
  // allowance; errors stay quiet.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlParserCtxtPtr parser = xmlNewParserCtxt();
  if (!parser) return 0;
  parser->sax->serror = IgnoreError;
  // The size limit checked above keeps the cast to int from overflowing.
  m_Doc = xmlCtxtReadMemory(parser, data, static_cast<int>(size), nullptr, nullptr, options);
  xmlFreeParserCtxt(parser);
  if (!m_Doc) return 0;
  m_Root = xmlDocGetRootElement(m_Doc);
  // A declared DTD may define entities; the file needs none.
  if (!m_Root || m_Doc->intSubset || m_Doc->extSubset || (rootRequired && !NameIs(m_Root, "drovana"))) {
    Free();
    return 0;
  }
  m_Current = nullptr;
  return 1;
}

_xmlNode* Jx_Xml::FindElement(const Jx_XString& name) {
  const std::string wanted = name.ToUtf8();
  if (!m_Root || wanted.size() > kMaxUtf8) return nullptr;
  xmlNode* node = m_Root;
  while (node) {
    if (NameIs(node, wanted)) {
      m_Current = node;
      return node;
    }
    // The walk goes down without climbing back, so siblings after an entered element are not
    // visited. A failed search leaves the cursor where it was.
    if (NameIs(node, "drovana") || NameIs(node, "shortcuts")) {
      node = node->children;
      continue;
    }
    node = node->next;
  }
  return nullptr;
}

_xmlNode* Jx_Xml::FindNextElement(const Jx_XString& name) {
  const std::string wanted = name.ToUtf8();
  if (!m_Current || wanted.size() > kMaxUtf8) return nullptr;
  for (xmlNode* node = m_Current->next; node; node = node->next) {
    if (NameIs(node, wanted)) {
      m_Current = node;
      return node;
    }
  }
  return nullptr;
}

Jx_XString Jx_Xml::GetAttribute(const Jx_XString& name) {
  const std::string wanted = name.ToUtf8();
  if (!m_Current || wanted.size() > kMaxUtf8) return Jx_XString();
  // xmlGetProp returns an allocated copy, which must be released with xmlFree.
  xmlChar* value = xmlGetProp(m_Current, reinterpret_cast<const xmlChar*>(wanted.c_str()));
  if (!value) return Jx_XString();
  Jx_XString text = Jx_XString::FromUtf8(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}
