// The wrapper of a document type (DTD) node; it adds nothing to Jx_DomNode
// but the type.
#ifndef JX_DOMDOCUMENTTYPE_H
#define JX_DOMDOCUMENTTYPE_H

#include "host/jx_domnode.h"

class Jx_DomDocumentType : public Jx_DomNode {
 public:
  using Jx_DomNode::Jx_DomNode;
};

#endif  // JX_DOMDOCUMENTTYPE_H
