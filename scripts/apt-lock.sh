# Waiting for the package manager, sourced by the installation scripts.
#
# A fresh machine often runs its own package updates at boot; apt-get then
# fails at once with "Could not get lock". wait_for_package_manager waits,
# with one line each time the holder changes, until none of the package
# manager's locks is held, at most APT_LOCK_TIMEOUT seconds; the apt-get
# calls take the same bound (APT_LOCK_OPTION) for a lock taken in between.

APT_LOCK_TIMEOUT="${APT_LOCK_TIMEOUT:-600}"
APT_LOCK_OPTION=(-o "DPkg::Lock::Timeout=$APT_LOCK_TIMEOUT")

# "name (process N)" of a process holding one of the locks; nothing when
# none is held. /proc/locks names a lock's file by device and inode, and any
# user can read it.
package_lock_holder() {
  local file dev keys=() key pid kind k
  for file in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock; do
    [ -e "$file" ] || continue
    dev="$(stat -c %d "$file")"
    keys+=("$(printf '%02x:%02x:%s' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) \
      "$(stat -c %i "$file")")")
  done
  [ "${#keys[@]}" -gt 0 ] || return 0
  # Lines of held locks: "N: POSIX ADVISORY WRITE <pid> <maj:min:inode> ..."
  # (a waiter's line has "->" in its second field).
  while read -r _ kind _ _ pid key _; do
    [ "$kind" != "->" ] || continue
    for k in "${keys[@]}"; do
      if [ "$key" = "$k" ]; then
        echo "$(cat "/proc/$pid/comm" 2>/dev/null || echo unknown) (process $pid)"
        return 0
      fi
    done
  done </proc/locks
}

# Usage: wait_for_package_manager <prefix of the lines>
wait_for_package_manager() {
  local holder told="" waited=0
  while holder="$(package_lock_holder)" && [ -n "$holder" ] && [ "$waited" -lt "$APT_LOCK_TIMEOUT" ]; do
    if [ "$holder" != "$told" ]; then
      echo "$1: waiting for the package manager's lock (held by $holder)"
      told="$holder"
    fi
    sleep 1
    waited=$((waited + 1))
  done
}
