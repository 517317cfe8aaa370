// Developer output: the runtime's debugger output goes to standard error.
//
// JxDebugMsg is printf-style (the UTF-16 form follows Jx_XStrHeap::Format:
// %s takes a char16_t text). The formatted text is written as it stands, in
// one write, with "\r\n" turned into "\n"; no line end is added, so a caller
// may write one line in several pieces. Free text must go in as an argument
// ("%s"), never as the format. Safe from any thread.
#ifndef JX_DEBUGMSG_H
#define JX_DEBUGMSG_H

void JxDebugMsg(const char16_t* format, ...);
void JxDebugMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif  // JX_DEBUGMSG_H
