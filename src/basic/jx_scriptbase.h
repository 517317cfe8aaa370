// The script bases of the basic library in one include, for script-binding
// code only (brings in v8.h).
#ifndef JX_SCRIPTBASE_H
#define JX_SCRIPTBASE_H

#include "basic/jx_jsobject.h"
#include "basic/jx_jsobjecttemplate.h"
#include "basic/jx_promiseresolver.h"
#include "basic/jx_scriptcontext.h"
#include "basic/jx_scriptutil.h"
#include "basic/jx_v8wrapobject.h"

#endif  // JX_SCRIPTBASE_H
