/*
 * Orders two version texts part by part without converting them to numbers, so a long part cannot
 * overflow.
 */
#include "sysutil/jx_systemutil_version.h"

#include "basic/jx_array.h"

namespace Jx_SystemUtil {

int VersionCompare(Jx_XString first, Jx_XString second) {
  if (first.IsEmpty()) return second.IsEmpty() ? 0 : -1;
  if (second.IsEmpty()) return 1;
  first.Replace(u".", u",");
  second.Replace(u".", u",");
  first.Trim();
  second.Trim();
  bool negA = !first.IsEmpty() && first.GetAt(0) == u'-';
  bool negB = !second.IsEmpty() && second.GetAt(0) == u'-';
  if (!first.IsEmpty() && (first.GetAt(0) == u'-' || first.GetAt(0) == u'+')) first.Delete(0, 1);
  if (!second.IsEmpty() && (second.GetAt(0) == u'-' || second.GetAt(0) == u'+')) second.Delete(0, 1);
  if (negA != negB) return negA ? -1 : 1;
  // With both negative the order of magnitudes is reversed: "-2" comes before "-1".
  int sign = negA ? -1 : 1;
  Jx_XStrArray a, b;
  a.Parse(first.GetData(), u",");
  b.Parse(second.GetData(), u",");
  int n = a.GetSize() < b.GetSize() ? a.GetSize() : b.GetSize();
  for (int i = 0; i < n; ++i) {
    int la = a[i].GetLength(), lb = b[i].GetLength();
    // The longer part counts as larger, so "10" beats "9"; this matches numeric order only without
    // leading zeros.
    if (la != lb) return (la > lb ? 1 : -1) * sign;
    for (int k = 0; k < la; ++k) {
      char16_t ca = a[i].GetAt(k), cb = b[i].GetAt(k);
      if (ca != cb) return (ca > cb ? 1 : -1) * sign;
    }
  }
  // All shared parts are equal here, so the longer version wins: "1.2.0" is above "1.2".
  if (a.GetSize() != b.GetSize()) return (a.GetSize() > b.GetSize() ? 1 : -1) * sign;
  return 0;
}

}  // namespace Jx_SystemUtil
