/*
 * Copies the position, file and message of a library error into the object's own fields, a null
 * text becoming an empty string; objects use the _JxMemAlloc heap.
 */
#include "host/jx_domerror.h"

#include <libxml/xmlerror.h>

#include "memalloc/jx_memalloc.h"

void Jx_DomError::Set(const xmlError* error) {
  if (!error) return;
  m_nLine = error->line;
  m_nColumn = error->int2;  // the library keeps the column there
  m_strFile = Jx_XString::FromUtf8(error->file ? error->file : "");
  m_strMessage = Jx_XString::FromUtf8(error->message ? error->message : "");
}

void* Jx_DomError::operator new(size_t n) noexcept { return _JxMemAlloc(n); }

void Jx_DomError::operator delete(void* p) noexcept { _JxMemFree(p); }
