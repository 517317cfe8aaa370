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

// True when opening the file with the desktop's application for it would
// run code: the file has an execute bit, or its content type, judged from
// its name or from its bytes, is a program, a shared library, a script or
// a desktop entry. Also true for a file whose type cannot be read. The
// path should be canonical (links resolved), so that the file judged is
// the file opened.
bool JxPortIsRunnableFile(const std::string& path);

#endif  // JX_PORT_MIMETYPE_H
