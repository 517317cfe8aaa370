// Name resolution on getaddrinfo.
#include "port/jx_port_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>

#include "basic/jx_lock.h"

namespace {

Jx_Mutex g_resolverLock;
// Kept apart from the table's contents: an installed but empty table means that no name resolves.
bool g_useTable JX_GUARDED_BY(g_resolverLock) = false;
std::map<std::string, std::vector<std::string>> g_table JX_GUARDED_BY(g_resolverLock);

}  // namespace

std::vector<std::string> JxPortResolveHost(const std::string& name) {
  std::vector<std::string> out;
  // c_str() would end at an embedded zero and look up a different, shorter name.
  if (name.empty() || name.find('\0') != std::string::npos) return out;
  {
    // Held only for the table lookup, so a slow getaddrinfo call does not block other threads.
    Jx_MutexLock lock(g_resolverLock);
    if (g_useTable) {
      auto it = g_table.find(name);
      if (it != g_table.end()) out = it->second;
      return out;
    }
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type, getaddrinfo may list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return out;
  for (addrinfo* p = list; p; p = p->ai_next) {
    if (p->ai_family != AF_INET || !p->ai_addr) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(p->ai_addr);
    if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
    // Drops repeats while keeping the order of first appearance.
    if (std::find(out.begin(), out.end(), text) == out.end()) out.emplace_back(text);
  }
  freeaddrinfo(list);
  return out;
}

void JxPortSetResolverTable(const std::map<std::string, std::vector<std::string>>& table) {
  Jx_MutexLock lock(g_resolverLock);
  g_table = table;
  g_useTable = true;
}

void JxPortClearResolverTable() {
  Jx_MutexLock lock(g_resolverLock);
  g_table.clear();
  g_useTable = false;
}
