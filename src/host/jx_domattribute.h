// The wrapper of an attribute node; it adds nothing to Jx_DomNode but the
// type.
#ifndef JX_DOMATTRIBUTE_H
#define JX_DOMATTRIBUTE_H

#include "host/jx_domnode.h"

class Jx_DomAttribute : public Jx_DomNode {
 public:
  using Jx_DomNode::Jx_DomNode;
};

#endif  // JX_DOMATTRIBUTE_H
