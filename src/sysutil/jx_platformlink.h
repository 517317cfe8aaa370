// What the system utilities need of the platform object and the windows,
// reached through functions that the host installs at start-up.
//
// The platform object (`Jx_PlatformGlobal`) and the framework window
// (`Jx_Window`) live above this folder. The host fills this table once,
// before script runs, with thin forwarders to
//   Jx_PlatformGlobal::GetPlatformGlobalFromCurrentContext,
//   the window's platform object, the application key, CanAccessNonPrivate,
//   IsTrustPath and CallUserConfirm.
// An entry left null answers as "no platform object".
#ifndef JX_PLATFORMLINK_H
#define JX_PLATFORMLINK_H

class Jx_PlatformGlobal;
class Jx_Window;
class Jx_XString;

struct Jx_SysUtilPlatformLink {
  // The platform object of the script context current on this thread, or null.
  Jx_PlatformGlobal* (*fromCurrentContext)() = nullptr;
  // The platform object of a framework window, or null.
  Jx_PlatformGlobal* (*fromWindow)(Jx_Window* window) = nullptr;
  // The application key ("-k"); false when it cannot be read.
  bool (*getApplicationKey)(Jx_PlatformGlobal* platform, Jx_XString& out) = nullptr;
  // kind 0 files, 1 network: 0 when the application is confined to its
  // private area for that kind.
  int (*canAccessNonPrivate)(Jx_PlatformGlobal* platform, int kind) = nullptr;
  // Non-zero when the login user trusts the folder.
  int (*isTrustPath)(Jx_PlatformGlobal* platform, const Jx_XString& folder) = nullptr;
  // Asks the user; non-zero when allowed.
  int (*callUserConfirm)(Jx_PlatformGlobal* platform, const Jx_XString& text, int kind, int flag,
                         const Jx_XString& extra) = nullptr;
};

namespace Jx_SystemUtil {

// Installs the table (copied). Call before other threads use the utilities.
void SetPlatformLink(const Jx_SysUtilPlatformLink& link);
const Jx_SysUtilPlatformLink& GetPlatformLink();

}  // namespace Jx_SystemUtil

#endif  // JX_PLATFORMLINK_H
