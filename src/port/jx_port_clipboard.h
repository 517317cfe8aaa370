// The desktop clipboard (the CLIPBOARD selection), holding text.
//
// Plain text travels as UTF-8 text targets; comma-separated data as the
// targets "Csv" and "text/csv". Reading another application's clipboard
// waits for its answer in a nested main loop.
// REQUIRES: called on the UI thread (the thread that runs GTK).
// Results: 0, or JX_ERROR_CLIPBOARD_NOT_OPEN when no display can be opened.
#ifndef JX_PORT_CLIPBOARD_H
#define JX_PORT_CLIPBOARD_H

#include <cstdint>

class Jx_XString;

enum class Jx_PortClipFormat { kText, kCsv };

// Reads the clipboard's content in `format`. *available is false (and `out`
// untouched) when the clipboard holds nothing in that format.
uint32_t JxPortClipboardGetText(Jx_PortClipFormat format, Jx_XString& out, bool* available);

// Replaces the clipboard's content with `text` in `format`; the content stays
// available to other applications while this process owns the clipboard,
// and after it ends once JxPortClipboardHandOver gave it to a clipboard
// manager.
uint32_t JxPortClipboardSetText(Jx_PortClipFormat format, const char16_t* text, int length);

// At the end of a run: when this process owns the clipboard and a clipboard
// manager runs (the owner of CLIPBOARD_MANAGER), asks the manager to keep
// the content, serving its reads meanwhile. Returns once the manager
// answered, or after `boundMs` at the most, so that a manager that hangs
// cannot hold the end; at once when there is nothing to hand over.
void JxPortClipboardHandOver(uint32_t boundMs);

// Empties the clipboard, whoever owns it.
uint32_t JxPortClipboardClear();

#endif  // JX_PORT_CLIPBOARD_H
