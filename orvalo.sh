#!/usr/bin/env bash
# Orvalo's one entry point for setting up, building, running and testing.
#   ./orvalo.sh run [ARGS...]   install what is missing, build, start build/orvalo
#                               (its files in build/home unless ARGS give --home)
#   ./orvalo.sh test            install, build, package, run every test (starts Xvfb,
#                               PulseAudio, ...); as root it also installs the package
#   ./orvalo.sh build           install and build only
#   ./orvalo.sh package         build orvalo_<version>_amd64.deb into build/package and
#                               check it with lintian and appstreamcli
#   ./orvalo.sh sanitize        build with ASan/UBSan into build-asan and run the unit tests
#   ./orvalo.sh check [ARGS]    build, start the test services, run ctest ARGS (e.g. -R Capture)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}
# The compiler cache keys on paths below the project's parent folder
# relative to it, so a fresh clone beside the project hits the same cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$ROOT")}
# Most tests wait on cameras, timers and child programs rather than
# compute, so twice as many run at once as there are cores.
TEST_JOBS=${TEST_JOBS:-$((2 * JOBS))}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local wanted missing=()
  mapfile -t wanted < <(grep -v -E '^\s*(#|$)' packages.txt)
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "orvalo: installing ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

build() {
  local dir=${1:-build}; shift || true
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

# The Debian package, checked the way the archive would check it. Prints
# the package's path as its last line.
package() {
  local dir=${1:-build}
  rm -rf "$dir/package"
  cpack --config "$dir/CPackConfig.cmake" -B "$dir/package" >"$dir/cpack.log" 2>&1 ||
    { cat "$dir/cpack.log"; return 1; }
  local deb
  deb=$(ls "$dir"/package/orvalo_*_amd64.deb)
  appstreamcli validate --no-net packaging/org.orvalo.Orvalo.metainfo.xml >/dev/null
  desktop-file-validate packaging/org.orvalo.Orvalo.desktop
  # No maintainer scripts: installing and removing touch nothing but the
  # package's own files (never a user's recordings).
  if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qE '(pre|post)(inst|rm)$'; then
    echo "orvalo: the package has maintainer scripts"; return 1
  fi
  # Errors fail the package; warnings are shown.
  lintian --fail-on error "$deb"
  echo "$deb"
}

# Test services: an X server, a tray host and a PulseAudio server with a null
# sink, each private to this run and stopped when the run ends.
SERVICE_PIDS=()
TEST_TMP=""
stop_services() {
  for pid in "${SERVICE_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${SERVICE_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -n "$TEST_TMP" ] && rm -rf "$TEST_TMP"
}

start_services() {
  TEST_TMP=$(mktemp -d /tmp/orvalo-test.XXXXXX)
  trap stop_services EXIT
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -ac >"$TEST_TMP/xvfb.log" 2>&1 &
  SERVICE_PIDS+=($!)
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo >/dev/null 2>&1 || { echo "orvalo: Xvfb did not start"; cat "$TEST_TMP/xvfb.log"; exit 1; }

  # A plain window manager and a tray host, as on a desktop.
  openbox >"$TEST_TMP/openbox.log" 2>&1 &
  SERVICE_PIDS+=($!)
  trayer --edge bottom --align right --widthtype pixel --width 200 --height 32 \
    >"$TEST_TMP/trayer.log" 2>&1 &
  SERVICE_PIDS+=($!)

  export XDG_RUNTIME_DIR="$TEST_TMP/run"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
  # Name the server outright: clients then skip the D-Bus and X11 look-ups.
  export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --load="module-native-protocol-unix" \
    --load="module-null-sink sink_name=orvalo_test" \
    --load="module-always-sink" >"$TEST_TMP/pulse.log" 2>&1 &
  SERVICE_PIDS+=($!)
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  if pactl info >/dev/null 2>&1; then
    pactl set-default-sink orvalo_test >/dev/null
    export ORVALO_TEST_SINK=orvalo_test
  else
    echo "orvalo: PulseAudio did not start; sound tests will skip"; cat "$TEST_TMP/pulse.log"
  fi
  export ORVALO_TEST_TMP="$TEST_TMP"
}

cmd=${1:-}
shift || true
case "$cmd" in
  run)
    install_packages
    build build
    # A run of the build keeps its settings, photos and recordings in
    # build/home, apart from those of an installed Orvalo, unless --home says
    # otherwise.
    for arg in "$@"; do
      case "$arg" in --home|--home=*) exec ./build/orvalo "$@" ;; esac
    done
    exec ./build/orvalo --home "$ROOT/build/home" "$@"
    ;;
  build)
    install_packages
    build build
    ;;
  package)
    install_packages
    build build
    package build
    ;;
  test)
    install_packages
    build build
    # The package is built and checked on every run; as root (CI) it is
    # also installed, and a test starts the installed program.
    deb=$(package build | tail -n 1)
    if [ "$(id -u)" -eq 0 ]; then
      env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "$ROOT/$deb" >/dev/null
      export ORVALO_EXPECT_INSTALLED=1
    fi
    start_services
    ctest --test-dir build --output-on-failure -j "$TEST_JOBS" --timeout 900
    ;;
  check)
    install_packages
    build build
    start_services
    ctest --test-dir build --output-on-failure --timeout 900 "$@"
    ;;
  sanitize)
    install_packages
    build build-asan -DORVALO_SANITIZE=ON -DORVALO_BUILD_BENCH=OFF
    start_services
    # Leaks are errors too. The suppressions name only libraries outside
    # this project that keep allocations until exit on purpose.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:fast_unwind_on_malloc=0"
    export LSAN_OPTIONS="suppressions=$ROOT/tools/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ctest --test-dir build-asan --output-on-failure -j "$JOBS" -LE e2e --timeout 900
    ;;
  *)
    sed -n '2,/^set -euo/p' "$0" | grep '^#' | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
