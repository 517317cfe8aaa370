// Keeps a document of the script DOM alive while wrappers stand on its
// nodes. Internal to the DOM classes.
//
// A keeper hangs off its document's _private field and counts the wrappers
// on the document's nodes. The wrapper that loaded the document lets go of
// it with ReleaseOwnership; the document is freed when it has been let go
// and no wrapper is left.
//
// Releases never take effect inside an XML library call: the library keeps
// reading a node's document after it reported the node freed, so releases
// wait in a per-thread list until the outermost DOM operation ends
// (Jx_DomOpGuard). Releases reported while no DOM operation runs (a
// document freed by other code) wait for the next one.
#ifndef JX_DOMKEEPER_H
#define JX_DOMKEEPER_H

#include <cstdint>

#include "host/jx_xmlforward.h"

class Jx_DomNode;
struct Jx_DomWrapGroup;

struct Jx_DomDocKeeper {
  // The keeper of a document, made on first use.
  static Jx_DomDocKeeper* Of(xmlDoc* doc);

  void Hold() { ++m_nRefs; }
  // Takes effect when the outermost Jx_DomOpGuard ends.
  void Release();
  // The loading wrapper lets go: free the document once no wrapper is left.
  void ReleaseOwnership() { m_bFreeWhenUnused = true; }
  // The library is freeing the document itself.
  void DocumentGone();

  xmlDoc* m_pDoc = nullptr;
  int32_t m_nRefs = 0;
  int32_t m_nPending = 0;
  bool m_bFreeWhenUnused = false;
  bool m_bDocGone = false;
  Jx_DomDocKeeper* m_pNextPending = nullptr;
  // Wrappers that stand on the document node itself.
  Jx_DomNode* m_pDocWrappers = nullptr;
  // The group that new script objects of the document's nodes join; it
  // holds the keeper while it lives.
  Jx_DomWrapGroup* m_pGroup = nullptr;

  static void FlushPending();
};

// Marks a DOM operation; when the outermost one ends, pending releases are
// carried out (which may free documents).
class Jx_DomOpGuard {
 public:
  Jx_DomOpGuard();
  ~Jx_DomOpGuard();
  Jx_DomOpGuard(const Jx_DomOpGuard&) = delete;
  Jx_DomOpGuard& operator=(const Jx_DomOpGuard&) = delete;
};

#endif  // JX_DOMKEEPER_H
