// Content types of files as the desktop's MIME database names them.
//
// Threads: any.
#ifndef JX_PORT_MIMETYPE_H
#define JX_PORT_MIMETYPE_H

#include <string>

// The content type the desktop gives files with the name's extension (the
// text from the last '.' of the name, the '.' included), judged from the
// name alone, never from the file's bytes. "application/octet-stream" for
// a name without '.', or an extension the database does not know.
std::string JxPortContentTypeForFile(const std::string& name);

#endif  // JX_PORT_MIMETYPE_H
