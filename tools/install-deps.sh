#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need, and
# only those that are missing. Sourced by ./run and ./test.
quorvan_install_deps() {
  local packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libgtest-dev libgmock-dev
                  libbenchmark-dev fonts-liberation2 fontconfig libfontconfig-dev
                  # the archive: SQLite by default, PostgreSQL (server for the tests) for many plants
                  libqt6sql6-sqlite libqt6sql6-psql postgresql sqlite3
                  # the service: MQTT (broker and clients for the tests), web view, page encoding
                  libmosquitto-dev mosquitto mosquitto-clients openssl libcurl4-openssl-dev python3-aiosmtpd qt6-httpserver-dev qt6-websockets-dev
                  libdeflate-dev chromium poppler-utils curl wrk
                  # a Debian program: German dialogs, install checks
                  qt6-translations-l10n desktop-file-utils appstream man-db
                  # the Debian package: cpack -G DEB with its dependencies, checked by lintian
                  dpkg-dev file lintian
                  # the fuzz targets: libFuzzer with clang
                  clang libclang-rt-14-dev
                  # the benchmarks: the renderer against gnuplot, whole-process timings
                  gnuplot-nox hyperfine bc
                  # repeated builds (./test's three folders, CI) reuse what was compiled
                  ccache)
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# Configures (once) and builds one build folder: quorvan_build DIR [cmake options...] [-- targets...]
quorvan_build() {
  local dir=$1
  shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ "${1:-}" = "--" ] && shift
  targets=("$@")
  if [ ! -f "$dir/build.ninja" ]; then
    command -v ccache >/dev/null && options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
  fi
  ninja -C "$dir" "${targets[@]}"
}
