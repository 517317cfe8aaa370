#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need on a fresh
# Debian 12 machine. Safe to run again: it only does work for what is missing.
#
#   scripts/install-deps.sh [build-dir]   install (needs root, or sudo); npm
#                                          peers go into the build folder
#                                          (default: build)
#
# V8 comes from Debian's libnode108 + libnode-dev, unpacked into a private
# prefix ($V8_PREFIX, default /opt/v8-libnode) instead of being installed,
# because installing libnode-dev conflicts with the machine's Node.js.
set -euo pipefail

V8_PREFIX="${V8_PREFIX:-/opt/v8-libnode}"

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
# shellcheck source=apt-lock.sh
. "$(dirname "$0")/apt-lock.sh"

PACKAGES=(
  # toolchain and test tools
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool xclip x11-utils sqlite3 desktop-file-utils
  # image exports and canvas pictures decoded back by an independent reader
  # (Debian's own python3)
  python3-pil libtiff-tools
  # PDF exports and print-to-file jobs checked by independent tools
  qpdf poppler-utils
  # the Bluetooth LE tests: a private system bus and a fake Bluetooth service
  # (gdbus comes with libglib2.0-bin)
  dbus-daemon python3-dbusmock libglib2.0-bin
  # the sample's run command and its end-to-end tests (loopback HTTP server, X window helper)
  python3 libx11-dev
  # the drag source of the drop tests (a toolkit window in Debian's own python3)
  python3-gi gir1.2-gtk-3.0
  # X resources (Xft.dpi) of the high-density screen tests' own X server
  x11-xserver-utils
  # real window managers (EWMH) for the tests of windows the desktop manages:
  # the same table runs under each (xfwm4 with its compositor off, no
  # session bus needed)
  openbox xfwm4
  # a Wayland compositor that runs headless with a virtual monitor (on a
  # private session bus) for the tests of the program on Wayland, and GNOME's
  # shell on it with its X server for X programs, which start programs as
  # GNOME's Wayland session does
  mutter gnome-shell xwayland
  # drawing, text, images
  libcairo2-dev libfreetype-dev libfontconfig-dev libharfbuzz-dev librsvg2-dev
  libicu-dev libfribidi-dev libpng-dev libjpeg62-turbo-dev libwebp-dev libexpat1-dev
  libgif-dev libtiff-dev
  # data formats and storage
  libsqlite3-dev libxml2-dev libjansson-dev libhttp-parser-dev zlib1g-dev
  libjsoncpp-dev libminizip-dev
  # the certificate authority of the push client's TLS tests
  openssl
  # the platform layer's back ends
  libgtk-3-dev libcurl4-openssl-dev libssl-dev xdg-utils
  # the desktop's proxy resolver: GIO's module, libproxy with its reader of
  # the desktop's settings and its configuration-script runner
  glib-networking gsettings-desktop-schemas libproxy1v5 libproxy1-plugin-gsettings libproxy1-plugin-webkit
  # the web view's browser engine (its own module, loaded by name)
  libwebkit2gtk-4.1-dev
  # the accessibility bus and the assistive-tool reader of its tests
  # (Debian's own python3)
  at-spi2-core libatk-adaptor dbus python3-pyatspi
  # the file dialogs' icons and the content types of uploads
  shared-mime-info adwaita-icon-theme librsvg2-common
  # notification-area icons: a private session bus and mock desktop services
  dbus-daemon python3-dbusmock
  # keyboards plugged in (udev), and the mock devices of their tests
  libudev-dev umockdev libumockdev-dev
  # typing through a desktop input method: an IBus daemon of the test's own
  # with the Hangul engine, and the toolkit's module that talks to it
  ibus ibus-gtk3 ibus-hangul
  # an HTTP/2 server over TLS for the tests of shared connections
  nghttp2-server
  # fonts the tests rely on
  fonts-dejavu-core fonts-noto-cjk fonts-noto-core
  # run-time libraries of libnode108 (V8)
  libuv1 libc-ares2 libnghttp2-14 libbrotli1 libicu72 libssl3
  # allocators the benchmarks compare against
  libjemalloc-dev libmimalloc-dev libcsv-dev libfccp-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

updated=0
apt_update() {
  if [ "$updated" = 0 ]; then
    wait_for_package_manager install-deps
    $SUDO apt-get update -qq "${APT_LOCK_OPTION[@]}" >/dev/null
    updated=1
  fi
}

if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}"
  apt_update
  wait_for_package_manager install-deps
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${APT_LOCK_OPTION[@]}" \
    "${missing[@]}" >/dev/null
fi

V8_LIB="$V8_PREFIX/usr/lib/x86_64-linux-gnu/libnode.so.108"
V8_INC="$V8_PREFIX/usr/include/nodejs/deps/v8/include/v8.h"
if [ ! -f "$V8_LIB" ] || [ ! -f "$V8_INC" ]; then
  echo "install-deps: unpacking libnode108 + libnode-dev into $V8_PREFIX"
  apt_update
  work="$(mktemp -d)"
  chmod 777 "$work"   # apt-get download runs as the _apt user
  (cd "$work" && apt-get download -qq -o APT::Sandbox::User=root libnode108 libnode-dev >/dev/null)
  $SUDO mkdir -p "$V8_PREFIX"
  for deb in "$work"/*.deb; do
    $SUDO dpkg-deb -x "$deb" "$V8_PREFIX"
  done
  rm -rf "$work"
  # The development package's unversioned link points at the library.
  if [ ! -e "$V8_PREFIX/usr/lib/x86_64-linux-gnu/libnode.so" ]; then
    $SUDO ln -s libnode.so.108 "$V8_PREFIX/usr/lib/x86_64-linux-gnu/libnode.so"
  fi
fi

# The DevTools protocol client of the DevTools end-to-end test
# (tests/launcher/devtools_e2e_gui_test), installed with npm into the build's
# test-deps/ folder (never into the system) and run with the machine's node.
# Without node and npm the test skips; the version is pinned.
BUILD_DIR="${1:-$(dirname "$0")/../build}"
CRI_VERSION=0.33.3
CRI_DIR="$BUILD_DIR/test-deps/devtools"
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "install-deps: no node and npm: the DevTools end-to-end test will skip" >&2
elif [ "$(node -p "try { require('$(realpath -m "$CRI_DIR")/node_modules/chrome-remote-interface/package.json').version } catch (e) { '' }")" \
       != "$CRI_VERSION" ]; then
  mkdir -p "$CRI_DIR"
  npm install --prefix "$CRI_DIR" --no-audit --no-fund --no-save "chrome-remote-interface@$CRI_VERSION" >/dev/null
fi
