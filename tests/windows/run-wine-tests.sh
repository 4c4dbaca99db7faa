#!/usr/bin/env bash
# The Windows build under wine: cross-builds it (./build-windows), then runs
# tests/windows/wine_tests.py, which compares it with the Linux engine and the
# endgame tables that ./run-tests builds, so run that first.
#   tests/windows/run-wine-tests.sh
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$top/scripts/ensure-deps.sh"
ensure_packages wine wine64 python3
"$top/build-windows" >/dev/null
# A wine folder of the build's own, so that nothing outside it is touched.
export WINEPREFIX="$top/build/windows/wine"
exec python3 "$top/tests/windows/wine_tests.py" "$top/build/windows" "$top/build/test/vorn"
