/*
 * Turns libxml2 documents and nodes into bytes or a string along two routes. Without a
 * declaration, a save context writes into a temporary xmlBuffer that is copied out; with one, the
 * library's memory dump is cut to start at its first "<" and copied before the dump is freed.
 */
#include "host/jx_xmlsave.h"

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <cstring>
#include <string_view>

int JxXmlSaveNoDecl(xmlDoc* doc, xmlNode* node, const char* encoding, int format, Jx_Buffer& out) {
  if (!doc && !node) return 0;
  xmlBufferPtr buffer = xmlBufferCreate();
  if (!buffer) return 0;
  int options = XML_SAVE_NO_DECL | (format ? XML_SAVE_FORMAT : 0);
  int result = 0;
  if (xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buffer, encoding, options)) {
    long written = node ? xmlSaveTree(ctxt, node) : xmlSaveDoc(ctxt, doc);
    // Closing flushes the encoder; it reports errors met while writing.
    int closed = xmlSaveClose(ctxt);
    int length = xmlBufferLength(buffer);
    // The output is replaced only after both writing and closing succeed, so an error found during
    // the final flush still leaves the caller's old bytes.
    if (written >= 0 && closed >= 0 && length >= 0) {
      out = Jx_Buffer(xmlBufferContent(buffer), length);
      result = 1;
    }
  }
  xmlBufferFree(buffer);
  return result;
}

xmlChar* JxXmlDumpWithDecl(xmlDoc* doc, const char* encoding, int format, std::string_view& kept) {
  kept = {};
  if (!doc) return nullptr;
  xmlChar* dump = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(doc, &dump, &size, encoding, format ? 1 : 0);
  if (dump && size > 0) {
    const char* text = reinterpret_cast<const char*>(dump);
    const void* lt = std::memchr(text, '<', static_cast<size_t>(size));
    // With no "<" the view is empty but starts at the dump's end, so its data pointer is not null;
    // JxXmlSaveWithDecl uses that to tell this case from an empty dump.
    const char* start = lt ? static_cast<const char*>(lt) : text + size;
    kept = std::string_view(start, static_cast<size_t>(text + size - start));
  }
  return dump;
}

int JxXmlSaveWithDecl(xmlDoc* doc, const char* encoding, int format, Jx_Buffer& out) {
  std::string_view kept;
  xmlChar* dump = JxXmlDumpWithDecl(doc, encoding, format, kept);
  if (!dump) return 0;
  // An empty dump leaves the buffer as it was; any other is copied, even
  // when nothing is kept of it.
  const bool wrote = kept.data() != nullptr;
  if (wrote) out = Jx_Buffer(kept.data(), static_cast<int>(kept.size()));
  xmlFree(dump);
  return wrote && !kept.empty() ? 1 : 0;
}

Jx_XString JxXmlBufferToString(const Jx_Buffer& bytes) {
  const char* data = reinterpret_cast<const char*>(bytes.GetData());
  return Jx_XString::FromUtf8(std::string_view(data ? data : "", static_cast<size_t>(bytes.GetLength())));
}
