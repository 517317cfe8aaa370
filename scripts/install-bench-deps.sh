#!/usr/bin/env bash
# Installs the peers that only the benchmarks in bench/ run. The README's two
# commands never need them and never call this script. Safe to run again: it
# only does work for what is missing. Needs root, or sudo.
#
#   bash scripts/install-bench-deps.sh [build-dir]    (default: build)
#
# One section per benchmark; each adds its Debian packages to PACKAGES and may
# run its own installer below the apt step.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
# shellcheck source=apt-lock.sh
. scripts/apt-lock.sh

PACKAGES=(
  # --- start-up benchmark (bench/startup_bench.sh) ---
  # the X server and tools the harness drives, and the Xlib headers of its poller
  xvfb xauth x11-utils libx11-dev
  # peer 1: the QML viewer and the QtQuick modules the form uses
  qmlscene qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtgraphicaleffects
  # peer 2: the browser, shown as an app window
  chromium
  # fonts both peers and the runtime draw the form's text with
  fonts-dejavu-core
  # --- upload benchmark (bench/upload_bench.cpp) ---
  # the curl program, whose form upload is the peer
  curl
  # --- WebSocket and TCP client benchmarks (bench/websocket_bench.cmake) ---
  libwebsockets-dev socat
  # --- network start benchmark (bench/netstart_bench.sh) ---
  # the GTK 3 peer's HTTP library, the session bus the harness starts, and
  # the company proxy of its proxy row
  libsoup-3.0-dev libgtk-3-dev dbus squid
  # --- plug-in object benchmark (bench/pluginobject_bench.cmake) ---
  # JavaScriptCore's GObject API, the bridge a GTK program would pick
  libjavascriptcoregtk-4.1-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-bench-deps: installing ${#missing[@]} packages: ${missing[*]}"
  wait_for_package_manager install-bench-deps
  $SUDO apt-get update -qq "${APT_LOCK_OPTION[@]}" >/dev/null
  wait_for_package_manager install-bench-deps
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${APT_LOCK_OPTION[@]}" \
    "${missing[@]}" >/dev/null
fi

# --- further benchmarks: their own sections go below this line ---

BUILD_DIR="${1:-build}"
mkdir -p "$BUILD_DIR"
BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"

# --- lightningcss for the style-sheet benchmark ---
# Installed into a folder of the build (never into the system).
# bench/cssparse_bench runs bench/cssparse_lightningcss.js with the machine's
# Node.js against this folder; the version is pinned so that figures compare.
LIGHTNINGCSS_VERSION=1.33.0
LIGHTNINGCSS_DIR="$BUILD_DIR/bench-deps/lightningcss"
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "install-bench-deps: node and npm are needed for lightningcss" >&2
  exit 1
fi
if [ "$(node -p "try { require('$LIGHTNINGCSS_DIR/node_modules/lightningcss/package.json').version } catch (e) { '' }")" \
     != "$LIGHTNINGCSS_VERSION" ]; then
  mkdir -p "$LIGHTNINGCSS_DIR"
  npm install --prefix "$LIGHTNINGCSS_DIR" --no-audit --no-fund --no-save "lightningcss@$LIGHTNINGCSS_VERSION"
fi
