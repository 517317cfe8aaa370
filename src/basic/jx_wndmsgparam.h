// The tagged parameter of cross-thread window messages, and the base of
// objects that handle such messages in place of a window.
#ifndef JX_WNDMSGPARAM_H
#define JX_WNDMSGPARAM_H

#include <cstdint>

#include "basic/jx_object.h"
#include "basic/jx_xstring.h"

// Kinds of a parameter.
enum : int32_t {
  JX_WMP_EMPTY = 0,
  JX_WMP_VALUE = 1,   // an integer or pointer the parameter does not own
  JX_WMP_STRING = 2,  // a Jx_XStrHeap block, one reference held
  JX_WMP_BUFFER = 3,  // a Jx_BuffHeap block, one reference held
  JX_WMP_OBJECT = 4,  // a counted Jx_Object, one reference held
};

// A parameter holds one reference to what kinds 2 to 4 carry. A filler that
// sets m_nKind and m_pValue directly hands its own reference over; the
// setters below add one instead. Counts change atomically, so parameters
// may travel between threads; one parameter must not be written by two
// threads at once.
struct Jx_WndMsgParam {
  int32_t m_nKind = JX_WMP_EMPTY;
  union {
    void* m_pValue = nullptr;
    int64_t m_nValue;
  };

  Jx_WndMsgParam() = default;
  Jx_WndMsgParam(const Jx_WndMsgParam& other);
  Jx_WndMsgParam(Jx_WndMsgParam&& other) noexcept : m_nKind(other.m_nKind), m_pValue(other.m_pValue) {
    other.m_nKind = JX_WMP_EMPTY;
    other.m_pValue = nullptr;
  }
  Jx_WndMsgParam& operator=(const Jx_WndMsgParam& other);
  ~Jx_WndMsgParam() { Clear(); }

  // Drops the reference the parameter holds; kind 0, value null.
  void Clear();

  void SetValue(int64_t value);
  void SetString(const Jx_XString& text);  // shares the block
  void SetBuffer(const Jx_Buffer& buffer);  // shares the block
  void SetObject(Jx_Object* object);        // adds a reference

  // Readers: the carried item with a reference of its own, or an empty
  // handle / null when the kind differs.
  Jx_XString GetString() const;
  Jx_Buffer GetBuffer() const;
  Jx_Object* GetObject() const { return m_nKind == JX_WMP_OBJECT ? static_cast<Jx_Object*>(m_pValue) : nullptr; }
};

// Base of every target of a cross-thread window message.
class Jx_WndMsgTarget : public Jx_Object {
 public:
  // Runs on the window's thread with its own copies of both parameters. This
  // implementation clears both and returns 0.
  virtual int WindowMessageProc(unsigned id, Jx_WndMsgParam p1, Jx_WndMsgParam p2);
};

#endif  // JX_WNDMSGPARAM_H
