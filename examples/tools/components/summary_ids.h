// The tools sample's component: the names it is registered and found by.
// The type description (summary.tlb) carries the same class and interface
// ids.
#ifndef EXAMPLES_TOOLS_COMPONENTS_SUMMARY_IDS_H
#define EXAMPLES_TOOLS_COMPONENTS_SUMMARY_IDS_H

#define TOOLS_SUMMARY_CLSID u"{DB1C3562-A89E-4916-8539-49C216A34721}"
#define TOOLS_SUMMARY_PROGID u"DrovanaTools.Summary"
// The event interface the control raises Summarized(best, orders) on.
#define TOOLS_SUMMARY_EVENTS_IID u"{3D0EAB8F-21A4-49E4-9E37-16F156C74508}"

#endif  // EXAMPLES_TOOLS_COMPONENTS_SUMMARY_IDS_H
