/*
 * Finds the English sentence for a status number by walking a constant table from the top and
 * converts the first match to a string. A number without an entry gets a sentence built around the
 * number itself, so an unknown code still shows up in the text. The lookup changes no state of its
 * own between calls.
 */
#include "basic/jx_syserror.h"

#include <cstdio>

namespace {

struct ErrorText {
  int code;
  const char* text;
};

// The order of the entries does not affect the result while each code appears once; of two entries
// with the same code only the upper one would be found. The entry for 0 keeps success from being
// worded as an unknown error.
constexpr ErrorText kTexts[] = {
    {0, "The operation completed successfully."},
    {2, "The file does not exist."},
    {3, "The folder does not exist."},
    {5, "Access is denied."},
    {8, "Not enough memory."},
    {32, "The file is in use."},
    {80, "The file exists."},
    {87, "A parameter is not valid."},
    {112, "The disk is full."},
    {206, "The file name is too long."},
    {1117, "An input or output error occurred."},
    {10004, "The operation was interrupted."},
    {10009, "The socket handle is not valid."},
    {10013, "Access to the socket was denied."},
    {10014, "An address given to the socket is not valid."},
    {10022, "An argument is not valid."},
    {10024, "Too many sockets are open."},
    {10035, "The operation would block."},
    {10036, "An operation is in progress."},
    {10037, "An operation is already in progress."},
    {10038, "The handle is not a socket."},
    {10039, "A destination address is required."},
    {10040, "The message is too long."},
    {10041, "The protocol does not suit the socket."},
    {10042, "The protocol option is not known."},
    {10043, "The protocol is not supported."},
    {10044, "The socket type is not supported."},
    {10045, "The operation is not supported."},
    {10046, "The protocol family is not supported."},
    {10047, "The address family is not supported."},
    {10048, "The address is already in use."},
    {10049, "The address is not available."},
    {10050, "The network is down."},
    {10051, "The network cannot be reached."},
    {10052, "The network dropped the connection."},
    {10053, "The connection was aborted."},
    {10054, "The connection was reset by the peer."},
    {10055, "No buffer space is available."},
    {10056, "The socket is already connected."},
    {10057, "The socket is not connected."},
    {10058, "The socket has been shut down."},
    {10060, "The connection timed out."},
    {10061, "The connection was refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "The name is too long."},
    {10064, "The host is down."},
    {10065, "The host cannot be reached."},
    {10101, "The peer closed the connection."},
    {11001, "The host is not known."},
    {11002, "The host name could not be looked up now; try again."},
    {11003, "The host name lookup failed."},
};

}  // namespace

Jx_XString JxSysErrorStr(int code) {
  for (const auto& e : kTexts)
    if (e.code == code) return Jx_XString::FromUtf8(e.text);
  // The longest int, -2147483648, takes 11 characters, so the text needs at most 14 + 11 + 1
  // characters and a terminator: 27 bytes.
  char buf[48];
  std::snprintf(buf, sizeof buf, "Unknown error %d.", code);
  return Jx_XString::FromUtf8(buf);
}
