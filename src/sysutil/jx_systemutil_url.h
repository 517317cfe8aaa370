// Locations made absolute: relative names joined to a base location's
// folder, root-relative names given the base's scheme and host (or made
// "file://" names), and the path part normalised. No function fails: a
// location that cannot be made absolute is given back as it was joined.
#ifndef JX_SYSTEMUTIL_URL_H
#define JX_SYSTEMUTIL_URL_H

#include "basic/jx_xstring.h"

namespace Jx_SystemUtil {

Jx_XString TransURL(const Jx_XString& base, const Jx_XString& location);
// 1 when `location` was replaced by its absolute form, else 0 (unchanged).
int TransAbsUrl(const Jx_XString& base, Jx_XString& location);
// The normalised location ("." and ".." resolved, '\' -> '/'), or the empty
// text when it has no "://", no path, or one ".." too many. A path whose
// segments all drop out gives the prefix alone.
Jx_XString GetAbsUrl(const Jx_XString& location);
// 1 for the empty text, a text beginning with '/' or '\', or one holding
// ":/" or ":\" after its first character.
int IsFullUrl(const Jx_XString& location);
// The text before the first "://"; empty when there is none or when that
// text holds one of "/:?{}()[]".
Jx_XString GetUrlScheme(const Jx_XString& url);
// The host: the text after "://" (from the start without one) up to the
// first ':' or '/' after it; the rest of the text when neither follows. It
// never reaches into the path, so "http://a.example/.b.example:1/" gives
// "a.example" to the trust checks and the cookie store alike.
Jx_XString GetUrlHost(const Jx_XString& url);
// The text after the first ':' that follows "://" (searched from position 1
// without one) up to the next '/'; empty when there is no such ':'.
Jx_XString GetUrlPort(const Jx_XString& url);
// The path: after "://" (the whole text without one), from the first '/' up
// to the first '?' after it; "/" when there is no '/'; empty when nothing
// follows "://". A "#" fragment stays.
Jx_XString GetUrlPath(const Jx_XString& url);
// Splits "name<separator>value": the separator counts as one character.
void ParseCookie(const char16_t* cookie, int length, const char16_t* separator, Jx_XString& name,
                 Jx_XString& value);

}  // namespace Jx_SystemUtil

#endif  // JX_SYSTEMUTIL_URL_H
