// The XML family of native functions: documents parsed from text and
// written back, the library's last error, markup escaping, and the node
// functions that walk and edit the tree through the host's script DOM.
//
// A node object is a wrapped script object whose native object is a
// Jx_DomNode; every node a function yields is a new object (two objects may
// stand for one node). The DOM keeps a node's document alive while any
// object stands on one of its nodes, and empties an object whose node the
// library freed (merged text, a replaced attribute), which then answers
// like no node at all. So an object that script still holds never reaches a
// freed node, whatever order the engine collects objects in.
//
// Failure values, never an exception: null for a node, "" for a text, -1
// for a type or line number, 0 for a length, false for yes/no, an empty
// array for a list, undefined for operations without a result.
//
// Include only from script-binding code: this header brings in v8.h.
// Threads: the script (UI) thread.
#ifndef JX_XMLFUNCTIONS_H
#define JX_XMLFUNCTIONS_H

#include "bindings/jx_nativeargs.h"

class Jx_DomNode;
class Jx_DomDocument;

// The native node of a node object at `index`; null for null, for values
// that are no object, for objects without a native object and for native
// objects that are not XML nodes.
Jx_DomNode* JxXmlNodeArg(const Jx_NativeCall& info, int index);
// The same, for functions that need a document: any other node is none.
Jx_DomDocument* JxXmlDocumentArg(const Jx_NativeCall& info, int index);
// Hands a node the DOM just made to a new script object as the result;
// null as the result when there is none.
void JxXmlReturnNode(const Jx_NativeCall& info, Jx_DomNode* node);

// A text result (the empty text as "").
void JxXmlReturnText(const Jx_NativeCall& info, const Jx_XString& text);

// The rows of the five document functions and of the 46 node functions, in
// registration order.
const Jx_NativeFunctionRow* JxXmlDocumentFunctionRows(int& count);
const Jx_NativeFunctionRow* JxXmlNodeFunctionRows(int& count);

#endif  // JX_XMLFUNCTIONS_H
