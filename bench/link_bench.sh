#!/usr/bin/env bash
# Times loomer against ld64.lld on the same generated program: N functions,
# each calling the next and taking the address of its own data symbol
# (2N-1 relocations), linked whole-process by both tools.
#
# The machine may be shared, so the two tools run in turn (loomer, ld64.lld,
# loomer, ld64.lld...) and each pair gives a ratio; a line reports the median
# wall time of each tool, the median and spread of the pair ratios, and the
# peak resident memory of each (from a separate first run, which also checks
# that both links succeed). Then how each tool's time grows from the smallest
# size to every larger one, and the targets at 200000 functions.
#
#   bench/link_bench.sh [build-dir]
#     SIZES="50000 100000 200000 400000"  RUNS=5 (pairs per size, 5 or more)
#
# A build directory given is used as it is configured: only the generator
# target is built in it. Without one, build/release is configured as
# ./run-tests configures it (a Release build) and used.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ge 1 ]; then
  build=$1
  [ -f "$build/CMakeCache.txt" ] || { echo "link_bench: $build is not a configured build directory" >&2; exit 1; }
else
  build=build/release
  tools/configure release
fi
sizes=(${SIZES:-50000 100000 200000 400000})
runs=${RUNS:-5}
llvm=${LLVM_BIN:-/usr/lib/llvm-14/bin}
for tool in llvm-mc ld64.lld; do
  [ -x "$llvm/$tool" ] || { echo "link_bench: $llvm/$tool not found" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "link_bench: /usr/bin/time not found" >&2; exit 1; }
((runs >= 5)) || { echo "link_bench: RUNS must be at least 5" >&2; exit 1; }

cmake --build "$build" --target loomer_link_tool >/dev/null
tool=$(realpath "$build/bench/loomer_link_tool")
buildtype=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
sanitize=$(sed -n 's/^SANITIZE:[A-Z]*=//p' "$build/CMakeCache.txt")
echo "build: $build (${buildtype:-default build type}${sanitize:+, SANITIZE=$sanitize}), $runs pairs per size"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The command lines of the two links of the program in directory $1.
loomer_cmd() { cmd=("$tool" link "$1" "$1/a.out"); }
lld_cmd() {
  cmd=("$llvm/ld64.lld" -arch x86_64 -platform_version macos 11.0 11.0 -e _rt0 -o "$1/lld.out" "$1/main.macho.o")
}

now() { date +%s%N; }
# Wall time in microseconds of one run of "$@".
wall() {
  local t0 t1
  t0=$(now)
  "$@" >/dev/null
  t1=$(now)
  echo $(((t1 - t0) / 1000))
}
# Peak resident memory in KiB of one run of "$@"; fails when the run does.
peak() {
  /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null || return 1
  tail -1 "$work/peak"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A ours theirs
for size in "${sizes[@]}"; do
  dir=$work/$size
  mkdir -p "$dir"
  "$tool" gen "$size" "$dir"
  "$llvm/llvm-mc" -triple=x86_64-apple-macosx -filetype=obj "$dir/main.s" -o "$dir/main.macho.o"
  loomer_cmd "$dir"
  ours_cmd=("${cmd[@]}")
  lld_cmd "$dir"
  theirs_cmd=("${cmd[@]}")
  mem_ours=$(peak "${ours_cmd[@]}") || { echo "link_bench: loomer failed at $size" >&2; exit 1; }
  mem_theirs=$(peak "${theirs_cmd[@]}") || { echo "link_bench: ld64.lld failed at $size" >&2; exit 1; }
  a=() b=() r=()
  for ((i = 0; i < runs; i++)); do
    a+=("$(wall "${ours_cmd[@]}")")
    b+=("$(wall "${theirs_cmd[@]}")")
    r+=("$(awk -v x="${a[i]}" -v y="${b[i]}" 'BEGIN { printf "%.4f", x / y }')")
  done
  ours[$size]=$(median "${a[@]}")
  theirs[$size]=$(median "${b[@]}")
  rsorted=($(printf '%s\n' "${r[@]}" | sort -g))
  awk -v n="$size" -v a="${ours[$size]}" -v b="${theirs[$size]}" -v r="$(median "${r[@]}")" \
    -v lo="${rsorted[0]}" -v hi="${rsorted[runs - 1]}" -v ma="$mem_ours" -v mb="$mem_theirs" 'BEGIN {
    printf "%7d functions: loomer %8.1f ms %6.1f MiB   ld64.lld %8.1f ms %6.1f MiB   ratio %.2f (%.2f-%.2f)\n",
      n, a / 1000, ma / 1024, b / 1000, mb / 1024, r, lo, hi }'
  echo "$mem_ours $mem_theirs $(median "${r[@]}")" >"$work/result.$size"
done

small=${sizes[0]}
for size in "${sizes[@]:1}"; do
  awk -v n1="$small" -v n2="$size" -v a1="${ours[$small]}" -v a2="${ours[$size]}" \
    -v b1="${theirs[$small]}" -v b2="${theirs[$size]}" 'BEGIN {
    printf "%gx input (%d -> %d): loomer %.2fx time, ld64.lld %.2fx time\n", n2 / n1, n1, n2, a2 / a1, b2 / b1 }'
done

# The targets: at 200000 functions loomer takes at most 0.7 of ld64.lld's
# time and less memory, and four times the input takes at most 4.2 times as
# long (from 50000).
if [ -f "$work/result.200000" ]; then
  read -r ma mb ratio <"$work/result.200000"
  awk -v r="$ratio" -v ma="$ma" -v mb="$mb" 'BEGIN {
    printf "target at 200000: wall ratio %.2f <= 0.70: %s; peak %.1f < %.1f MiB: %s\n",
      r, r <= 0.7 ? "yes" : "NO", ma / 1024, mb / 1024, ma < mb ? "yes" : "NO" }'
  if [ -f "$work/result.50000" ]; then
    awk -v a1="${ours[50000]}" -v a2="${ours[200000]}" 'BEGIN {
      printf "target 4x input (50000 -> 200000): loomer %.2fx time <= 4.2x: %s\n", a2 / a1, a2 <= 4.2 * a1 ? "yes" : "NO" }'
  fi
fi
