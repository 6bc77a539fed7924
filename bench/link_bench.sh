#!/usr/bin/env bash
# Times loomer against ld64.lld on the same generated program: N functions,
# each calling the next and taking the address of its own data symbol (2N
# relocations), at N and 2N. Prints the median wall times, loomer's ratio to
# ld64.lld and how each scales from N to 2N.
#
#   bench/link_bench.sh [build-dir]      (N=50000 RUNS=7 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
n=${N:-50000}
runs=${RUNS:-7}
llvm=${LLVM_BIN:-/usr/lib/llvm-14/bin}
for tool in llvm-mc ld64.lld; do
  [ -x "$llvm/$tool" ] || { echo "link_bench: $llvm/$tool not found" >&2; exit 1; }
done

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target loomer_link_tool >/dev/null
tool=$build/bench/loomer_link_tool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
# Median wall time in microseconds of running "$@" $runs times.
median() {
  local times=() t0 t1
  for ((i = 0; i < runs; i++)); do
    t0=$(now); "$@" >/dev/null; t1=$(now)
    times+=($(( (t1 - t0) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

declare -A ours theirs
for size in "$n" "$((2 * n))"; do
  dir=$work/$size
  mkdir -p "$dir"
  "$tool" gen "$size" "$dir"
  "$llvm/llvm-mc" -triple=x86_64-apple-macosx -filetype=obj "$dir/main.s" -o "$dir/main.macho.o"
  ours[$size]=$(median "$tool" link "$dir" "$dir/a.out")
  theirs[$size]=$(median "$llvm/ld64.lld" -arch x86_64 -platform_version macos 11.0 11.0 -e _rt0 \
    -o "$dir/lld.out" "$dir/main.macho.o")
  awk -v n="$size" -v a="${ours[$size]}" -v b="${theirs[$size]}" 'BEGIN {
    printf "%7d functions: loomer %8.1f ms   ld64.lld %8.1f ms   ratio %.2f\n", n, a / 1000, b / 1000, a / b }'
done

awk -v a1="${ours[$n]}" -v a2="${ours[$((2 * n))]}" -v b1="${theirs[$n]}" -v b2="${theirs[$((2 * n))]}" 'BEGIN {
  printf "2x input: loomer %.2fx time, ld64.lld %.2fx time\n", a2 / a1, b2 / b1
  printf "loomer faster than ld64.lld: %s\n", (a1 < b1 && a2 < b2) ? "yes" : "NO"
  printf "loomer 2x input <= 2.1x time: %s\n", (a2 <= 2.1 * a1) ? "yes" : "NO"
}'
