#!/usr/bin/env bash
# scripts/run builds only what running needs and shows the build's progress:
# runs the real scripts/run and scripts/build in a copy of the scripts folder
# against a cmake that records its arguments and a program that records its
# start, so nothing is built and nothing is shown.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/tree
mkdir -p "$root/scripts" "$root/build/bin" "$tmp/path" "$tmp/home"
cp "$src/run" "$src/build" "$root/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$root/scripts/install-deps"
: >"$root/build/build.ninja"
cat >"$tmp/path/cmake" <<STUB
#!/bin/sh
echo "\$*" >>"$tmp/cmake.log"
echo "[1/1] Linking CXX executable bin/velmora"
STUB
cat >"$root/build/bin/velmora" <<STUB
#!/bin/sh
echo "\$*" >>"$tmp/velmora.log"
STUB
cat >"$root/build/bin/instrument-sim" <<'STUB'
#!/bin/sh
echo /dev/pts/99
exec sleep 30
STUB
chmod +x "$root/scripts/"* "$tmp/path/cmake" "$root/build/bin/"*

fail() { echo "FAIL: $*" >&2; exit 1; }
for mode in plain simulate; do
  : >"$tmp/cmake.log"
  : >"$tmp/velmora.log"
  flag=()
  [ $mode = plain ] || flag=(--simulate)
  err=$(PATH="$tmp/path:$PATH" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/c" XDG_DATA_HOME="$tmp/home/d" \
    DISPLAY= WAYLAND_DISPLAY= "$root/scripts/run" ${flag[@]+"${flag[@]}"} 2>&1 >/dev/null) || fail "$mode: scripts/run failed: $err"
  grep -q "^\[1/1\] Linking" <<<"$err" || fail "$mode: the build's progress is not shown: $err"
  build=$(grep -e "--build" "$tmp/cmake.log") || fail "$mode: nothing was built"
  grep -q -e "--target velmora\b" <<<"$build" || fail "$mode: the program is not built: $build"
  if [ $mode = plain ]; then
    ! grep -q -e "instrument_sim" <<<"$build" || fail "plain: the simulator is built: $build"
  else
    grep -q -e "--target instrument_sim_program\b" <<<"$build" || fail "simulate: the simulator is not built: $build"
  fi
  [ "$(grep -o -e "--target" <<<"$build" | wc -l)" -eq $([ $mode = plain ] && echo 1 || echo 2) ] ||
    fail "$mode: more than running needs is built: $build"
  grep -q -e "-lang:e" "$tmp/velmora.log" || fail "$mode: the program did not start in English"
done
echo "scripts/run builds the program (and the simulator) with its progress shown"
