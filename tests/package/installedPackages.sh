#!/usr/bin/env bash
# The installed Debian packages used as their documentation says (scripts/test-debian runs
# it after apt install): the library in the multiarch folder, pkg-config flags without a
# -L, C programs built with pkg-config and with find_package running on simulated boards,
# a manual page in section 3 for every function, the tool and the Python module.
# Each scenario runs in a folder of its own beneath WORK_DIR, and each one's failure is told
# without hiding the others'.
# Usage: tests/package/installedPackages.sh WORK_DIR [SCENARIO ...]   (every one without one)
#        tests/package/installedPackages.sh --list                   (the scenarios, one a line)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
unset KQVYRBD_SIMULATE KQVYRBD_SIM_DIR KQVYRBD_LIBRARY LD_LIBRARY_PATH PKG_CONFIG_PATH
scenarios=(library pkg-config-application cmake-application manual-pages tool python exporter-unit)
fail() { echo "installed packages, $scenario: $*" >&2; exit 1; }

scenario-library() {
  local multiarch library flags
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  library=$(dpkg -L libkqvyrbdu1 | grep '/libkqVyrBDu\.so\.1$') || fail "libkqvyrbdu1 has no libkqVyrBDu.so.1"
  [ "$library" = "/usr/lib/$multiarch/libkqVyrBDu.so.1" ] || fail "the library is $library"
  flags=$(pkg-config --cflags --libs kqVyrBDu)
  [ "$(echo $flags)" = "-lkqVyrBDu" ] || fail "pkg-config --cflags --libs kqVyrBDu gives '$flags'"
}

# With pkg-config's flags alone: the loader finds the library, the library its private ones.
scenario-pkg-config-application() {
  local flags
  flags=$(pkg-config --cflags --libs kqVyrBDu)
  cc -std=c99 -Wall -Wextra -pedantic -Werror "$here/application.c" $flags -o "$work/application"
  readelf -d "$work/application" | grep -q 'R.*PATH' && fail "the application needed a RUNPATH"
  "$work/application" no-boards
  KQVYRBD_SIMULATE=2 KQVYRBD_SIM_KEY="package test key" "$work/application" simulated
}

# With find_package and the exported target.
scenario-cmake-application() {
  cmake -S "$here/consumer" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DCONSUMER_SOURCE=$source/tests/consumer/consumer.c" "-DSOURCES=$here" >"$work/cmake.log" ||
    { cat "$work/cmake.log"; fail "the CMake application did not configure"; }
  cmake --build "$work/cmake" >>"$work/cmake.log" || { cat "$work/cmake.log"; fail "no CMake build"; }
  KQVYRBD_SIMULATE=2 KQVYRBD_SIM_KEY="package test key" "$work/cmake/application" simulated
}

# The reference: every exported function, the overview and the status codes.
scenario-manual-pages() {
  local pages page text
  pages=(kqVyrBDu kqVyrBDuStatus $(grep -E '^[A-Za-z_][A-Za-z0-9_]*$' "$source/source/user/exports.txt"))
  for page in "${pages[@]}"; do
    text=$(MANWIDTH=80 man 3 "$page" 2>&1) || fail "man 3 $page: $text"
    grep -q "$page" <<<"$text" || fail "man 3 $page does not name $page"
  done
  echo "${#pages[@]} manual pages in section 3"
}

# The tool and the Python module on simulated boards.
scenario-tool() {
  local count
  count=$(kqvyrbd --json --simulate 2 list | python3 -c 'import json, sys; print(len(json.load(sys.stdin)["boards"]))')
  [ "$count" = 2 ] || fail "kqvyrbd listed $count boards"
  man 1 kqvyrbd >/dev/null
}

scenario-python() {
  KQVYRBD_SIMULATE=2 /usr/bin/python3 -c 'import kqvyrbd; print(kqvyrbd.Board(1).read_temperature(0))' |
    grep -Eq '^[0-9]+\.[0-9]+$' || fail "Debian's python3 did not read a temperature"
}

scenario-exporter-unit() {
  systemd-analyze verify /lib/systemd/system/kqvyrbd-exporter.service 2>"$work/unit.log" ||
    { cat "$work/unit.log"; fail "the exporter's unit does not verify"; }
}

if [ "${1:-}" = --list ]; then
  printf '%s\n' "${scenarios[@]}"
  exit 0
fi
root=$1
shift
names=("${@:-${scenarios[@]}}")
for scenario in "${names[@]}"; do
  [[ " ${scenarios[*]} " = *" $scenario "* ]] || { echo "no such scenario: $scenario (--list names them)" >&2; exit 2; }
done
rm -rf "$root" && mkdir -p "$root"
failed=()
for scenario in "${names[@]}"; do
  work=$root/$scenario
  mkdir "$work"
  # In a subshell of its own, not a condition (where set -e would not hold): a failure ends
  # its scenario only.
  set +e
  (set -e; "scenario-$scenario")
  status=$?
  set -e
  if [ $status -eq 0 ]; then
    echo "installed packages, $scenario: passed"
  else
    failed+=("$scenario")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "installed packages: failed: ${failed[*]}" >&2; exit 1; }
echo "installed packages: all checks passed"
