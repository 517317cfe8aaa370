// Character clusters: the runs of UTF-16 units that editing, wrapping and
// drawing treat as one character. Surrogate pairs and emoji sequences are
// recognised here; everything else follows the Unicode grapheme rules.
// Callers copy one cluster into a buffer of 20 units, so a cluster is at
// most 19 units. Each thread keeps its own memo of the last analysis.
#ifndef JX_TEXTCLUSTER_H
#define JX_TEXTCLUSTER_H

// Units that join emoji into one cluster: the zero-width joiner and the
// emoji presentation selector.
constexpr char16_t JX_ZWJ = 0x200D;
constexpr char16_t JX_VS16 = 0xFE0F;

// The length of the cluster that starts at index, reading nothing at or
// beyond end; at least 1, never more than end - index when index < end.
int NextClusterLength(const char16_t* text, int index, int end);
// The length minus one of the cluster whose last unit is at index.
int PrevClusterLength(const char16_t* text, int index);

#endif  // JX_TEXTCLUSTER_H
