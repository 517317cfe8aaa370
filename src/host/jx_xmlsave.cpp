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
    if (written >= 0 && closed >= 0 && length >= 0) {
      out = Jx_Buffer(xmlBufferContent(buffer), length);
      result = 1;
    }
  }
  xmlBufferFree(buffer);
  return result;
}

int JxXmlSaveWithDecl(xmlDoc* doc, const char* encoding, int format,
                      void (*use)(std::string_view bytes, void* context), void* context) {
  if (!doc) return 0;
  xmlChar* dump = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(doc, &dump, &size, encoding, format ? 1 : 0);
  if (!dump) return 0;
  int result = 0;
  if (size > 0) {
    const char* text = reinterpret_cast<const char*>(dump);
    const void* lt = std::memchr(text, '<', static_cast<size_t>(size));
    const int skip = lt ? static_cast<int>(static_cast<const char*>(lt) - text) : size;
    use(std::string_view(text + skip, static_cast<size_t>(size - skip)), context);
    result = size - skip > 0 ? 1 : 0;
  }
  xmlFree(dump);
  return result;
}

int JxXmlSaveWithDecl(xmlDoc* doc, const char* encoding, int format, Jx_Buffer& out) {
  return JxXmlSaveWithDecl(
      doc, encoding, format,
      [](std::string_view bytes, void* context) {
        *static_cast<Jx_Buffer*>(context) = Jx_Buffer(bytes.data(), static_cast<int>(bytes.size()));
      },
      &out);
}

Jx_XString JxXmlBufferToString(const Jx_Buffer& bytes) {
  const char* data = reinterpret_cast<const char*>(bytes.GetData());
  return Jx_XString::FromUtf8(std::string_view(data ? data : "", static_cast<size_t>(bytes.GetLength())));
}
