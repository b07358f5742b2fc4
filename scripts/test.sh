#!/usr/bin/env bash
# Fresh machine to green tests: install what is missing, configure, build, run ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
BUILD_DIR=${BUILD_DIR:-build}
# A compiler cache, where the machine has one, makes the next build of a
# fresh clone quick; without it the build is the same, only slower.
if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
    # Builds with debug information name their build folder; leaving it out
    # of the cache key lets a clone in another folder reuse the cache (its
    # debug information then names the folder that filled the cache).
    export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_WERROR=ON
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error --parallel 2
