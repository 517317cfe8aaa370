/*
 * Counts holds on a document in a keeper stored in its _private field. Release only queues the
 * keeper on a per-thread list; FlushPending later subtracts what is pending and ends keepers left
 * without holds.
 */
#include "host/jx_domkeeper.h"

#include <libxml/tree.h>

#include <new>

#include "memalloc/jx_memalloc.h"

namespace {

thread_local Jx_DomDocKeeper* t_pPending = nullptr;
thread_local int t_nDepth = 0;

void Finish(Jx_DomDocKeeper* keeper) {
  if (!keeper->m_bDocGone) {
    xmlDoc* doc = keeper->m_pDoc;
    // Cleared before xmlFreeDoc, so that the free hook finds no keeper on the document.
    doc->_private = nullptr;
    if (keeper->m_bFreeWhenUnused) {
      keeper->m_bDocGone = true;
      xmlFreeDoc(doc);
    }
  }
  keeper->~Jx_DomDocKeeper();
  _JxMemFree(keeper);
}

}  // namespace

Jx_DomDocKeeper* Jx_DomDocKeeper::Of(xmlDoc* doc) {
  if (!doc) return nullptr;
  if (doc->_private) return static_cast<Jx_DomDocKeeper*>(doc->_private);
  void* memory = _JxMemAlloc(sizeof(Jx_DomDocKeeper));
  if (!memory) return nullptr;
  auto* keeper = new (memory) Jx_DomDocKeeper;
  keeper->m_pDoc = doc;
  doc->_private = keeper;
  return keeper;
}

void Jx_DomDocKeeper::Release() {
  // Only the first pending release links the keeper: three releases leave one list entry with
  // m_nPending at 3.
  if (m_nPending++ == 0) {
    m_pNextPending = t_pPending;
    t_pPending = this;
  }
}

void Jx_DomDocKeeper::DocumentGone() {
  m_bDocGone = true;
  m_pDoc->_private = nullptr;
}

void Jx_DomDocKeeper::FlushPending() {
  // A guard ending inside the loop brings the depth back to 1, not 0, so no nested flush starts.
  ++t_nDepth;
  while (Jx_DomDocKeeper* keeper = t_pPending) {
    t_pPending = keeper->m_pNextPending;
    keeper->m_pNextPending = nullptr;
    keeper->m_nRefs -= keeper->m_nPending;
    keeper->m_nPending = 0;
    // Freeing a document reports its nodes freed, which may add releases
    // of other documents to the list; the loop takes them too.
    if (keeper->m_nRefs <= 0) Finish(keeper);
  }
  --t_nDepth;
}

Jx_DomOpGuard::Jx_DomOpGuard() { ++t_nDepth; }

Jx_DomOpGuard::~Jx_DomOpGuard() {
  if (--t_nDepth == 0) Jx_DomDocKeeper::FlushPending();
}
