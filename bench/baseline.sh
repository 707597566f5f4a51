#!/usr/bin/env bash
# Builds targets of an earlier commit of this repository (main before a piece of work), so that a
# benchmark can measure it side by side with this tree. The commit's files come from git (git archive,
# nothing checked out here changes); the build is kept in BUILD/baseline-COMMIT for the next run.
# Prints that folder.
#   bench/baseline.sh BUILD COMMIT [fuzz] TARGET...
# With `fuzz` the targets are built as the fuzz targets are (clang, libFuzzer and the sanitizers).
set -euo pipefail
build=$(cd "$1" && pwd)
commit=$(git -C "$(dirname "$0")/.." rev-parse --short=12 "$2^{commit}")
shift 2
kind=plain
if [ "${1:-}" = fuzz ]; then kind=fuzz; shift; fi
folder=$build/baseline-$commit-$kind
source=$build/baseline-$commit-source
if [ ! -d "$source" ]; then
  mkdir -p "$source.tmp"
  git -C "$(dirname "$0")/.." archive "$commit" | tar -x -C "$source.tmp"
  mv "$source.tmp" "$source"
fi
if [ "$kind" = fuzz ]; then
  CXX=${FUZZ_CXX:-clang++} cmake -S "$source" -B "$folder" -DQUORIN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
else
  cmake -S "$source" -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$folder" -j "${JOBS:-$(nproc)}" --target "$@" >/dev/null
echo "$folder"
