// The key file of the IDE debugger port.
//
// The runtime makes a fresh key for each run that listens for a debugger
// tool and writes it where only the user can read it: the file
// "drovana-debug-<port>.key" in $XDG_RUNTIME_DIR, or
// "/tmp/drovana-debug-<uid>-<port>.key" without one, <port> being the
// debugger port of the command line in decimal. The file is made anew with
// mode 0600 (whatever stood at its name is removed, never followed) and
// holds the key's characters and nothing else. Any thread may call these.
#ifndef JX_PORT_DEBUGKEY_H
#define JX_PORT_DEBUGKEY_H

class Jx_XString;

// The key file's path for a port. 0, or -1 for a port outside 1 to 65535.
int JxPortGetDebugKeyPath(int port, Jx_XString& out);

// Writes the key file. 0, or -1 when it cannot be made as described (as
// when another user holds the name).
int JxPortWriteDebugKey(int port, const char* key, int length);

// Removes the key file of a port; nothing when there is none.
void JxPortRemoveDebugKey(int port);

#endif  // JX_PORT_DEBUGKEY_H
