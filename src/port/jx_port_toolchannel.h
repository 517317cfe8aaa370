// The channel to the development tool's window.
//
// Where the runtime reports to the tool's window by a copy-data message,
// the record goes instead to the tool listening on a local stream socket
// of the user's own: "drovana-tool-<window>.sock" in $XDG_RUNTIME_DIR, or
// "/tmp/drovana-tool-<uid>-<window>.sock" without one, <window> being the
// tool window number of the command line in decimal. The tool makes the
// socket with mode 0600; a socket that another user owns, or that others
// may open, or behind which a process of another user listens, is not
// written to.
//
// One record per connection: the runtime writes the record kind and the
// byte count (two 32-bit little-endian words) and the record's bytes; the
// tool answers with one 32-bit little-endian word, the reply a window would
// give to the message. Any thread may send.
#ifndef JX_PORT_TOOLCHANNEL_H
#define JX_PORT_TOOLCHANNEL_H

#include <cstdint>

class Jx_XString;

// The socket path of a tool window. 0, or -1 for window 0.
int JxPortGetToolChannelPath(uint64_t window, Jx_XString& out);

// Delivers one record, waiting at most timeoutMs for the whole exchange.
// 0 with *reply set (when given); -1 when no tool of this user listens, the
// tool did not answer in time or the connection failed. Nothing is sent
// then, or the tool sees a cut record.
int JxPortSendToolRecord(uint64_t window, uint32_t kind, const void* data, uint32_t size, int timeoutMs,
                         uint32_t* reply);

#endif  // JX_PORT_TOOLCHANNEL_H
