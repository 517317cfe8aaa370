// Host names resolved to IPv4 addresses.
//
// Any thread. Tests install a table in place of the system's resolver, so
// that answers do not depend on the machine's network.
#ifndef JX_PORT_RESOLVER_H
#define JX_PORT_RESOLVER_H

#include <map>
#include <string>
#include <vector>

// The IPv4 addresses of `name` (UTF-8) as dotted-decimal texts, in the
// resolver's order without repeats; empty when it cannot be resolved.
std::vector<std::string> JxPortResolveHost(const std::string& name);

// Answers from `table` (name -> addresses; a missing name resolves to
// nothing) instead of the system's resolver, until JxPortClearResolverTable.
void JxPortSetResolverTable(const std::map<std::string, std::vector<std::string>>& table);
void JxPortClearResolverTable();

#endif  // JX_PORT_RESOLVER_H
