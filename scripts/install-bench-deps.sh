#!/usr/bin/env bash
# Installs the benchmarks' peers that no Debian package gives into a folder of
# the build (never into the system). Safe to run again: it only does work for
# what is missing.
#
#   scripts/install-bench-deps.sh [build-dir]    (default: build)
set -euo pipefail

BUILD_DIR="${1:-build}"
mkdir -p "$BUILD_DIR"
BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"

# lightningcss for the style-sheet benchmark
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
