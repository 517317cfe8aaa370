// A copy of one error of the XML library, for script.
#ifndef JX_DOMERROR_H
#define JX_DOMERROR_H

#include <cstddef>
#include <cstdint>

#include "basic/jx_xstring.h"
#include "host/jx_xmlforward.h"

class Jx_DomError {
 public:
  Jx_DomError() = default;
  explicit Jx_DomError(const xmlError* error) { Set(error); }
  virtual ~Jx_DomError() = default;

  // Copies line, column, file and message; a null error changes nothing.
  void Set(const xmlError* error);

  static void* operator new(size_t n) noexcept;
  static void operator delete(void* p) noexcept;

  int32_t m_nLine = 0;
  int32_t m_nColumn = 0;
  Jx_XString m_strFile;
  Jx_XString m_strMessage;
};

#endif  // JX_DOMERROR_H
