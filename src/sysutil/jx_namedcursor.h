// The named-cursor table: CSS cursor names and the cursor numbers the window
// layer turns into cursors.
//
// Numbers of 32512 and above are the standard system cursors (arrow 32512,
// text beam 32513, wait 32514, cross 32515, the sizing cursors 32642-32646,
// hand 32649, arrow with hourglass 32650, help 32651); 105, 106, 121 and 124
// are cursors of the runtime's own (copy, no-drop, column and row resize);
// -1, 0 and -9 stand for "auto", "none" and "initial". Indices into the table
// are stored in style records, so the order of the 30 rows is fixed.
#ifndef JX_NAMEDCURSOR_H
#define JX_NAMEDCURSOR_H

namespace Jx_SystemUtil {

constexpr int kNamedCursorCount = 30;

// The index 0-29 of a cursor name compared without regard to case, or -1.
int GetNamedCursorIndex(const char16_t* name);

// The row's name, or null for an index outside 0-29.
const char16_t* GetNamedCursorIndexString(int index);

// The row's cursor number, or -9 for an index outside 0-29.
int GetNamedCursorIndexValue(int index);

}  // namespace Jx_SystemUtil

#endif  // JX_NAMEDCURSOR_H
