// Forward declarations of the XML library's tree types, so that headers that
// only pass node pointers do not pull in the library's headers.
#ifndef JX_XMLFORWARD_H
#define JX_XMLFORWARD_H

struct _xmlDoc;
struct _xmlNode;
struct _xmlAttr;
struct _xmlError;
typedef struct _xmlDoc xmlDoc;
typedef struct _xmlNode xmlNode;
typedef struct _xmlAttr xmlAttr;
typedef struct _xmlError xmlError;
typedef unsigned char xmlChar;

#endif  // JX_XMLFORWARD_H
