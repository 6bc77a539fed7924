#!/usr/bin/env bash
# Times scrivet against llvm-mc on the same generated instruction stream:
# functions of 100 instruction lines (loads, stores, indexed stores, integer
# and floating arithmetic, compares, a backward and a forward branch), written
# once in scrivet's syntax and once in LLVM's PowerPC syntax. Runs both at
# N/2 and N lines, prints median wall times, lines per second, the time
# ratio, peak memory, and how scrivet's time grows with twice the input.
#
#   bench/asm_bench.sh [build-dir]      (N=1000000 RUNS=5 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
n=${N:-1000000}
runs=${RUNS:-5}
llvm=${LLVM_BIN:-/usr/lib/llvm-14/bin}
[ -x "$llvm/llvm-mc" ] || { echo "asm_bench: $llvm/llvm-mc not found" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "asm_bench: /usr/bin/time not found" >&2; exit 1; }

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target scrivet >/dev/null
scrivet=$(realpath "$build/src/scrivet/scrivet")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes $1 instruction lines to $2.s (scrivet) and $2.ll.s (llvm-mc).
gen() {
  awk -v lines="$1" -v ours="$2.s" -v theirs="$2.ll.s" 'BEGIN {
    split("MOVD 8(R1), R3|ADD R3, R4, R5|ADD $12, R5|MOVD R5, 16(R1)|MOVW $1234, R7|XOR R7, R8, R9|" \
          "SLD R4, R9, R10|MOVWZ 4(R3), R11|MOVB R11, (R3+R4)|FADD F1, F2, F3|FMOVD 24(R1), F1|" \
          "AND R3, R4|OR $255, R4|SUB R3, R4, R5|CMP R5, R6|MOVD R10, 32(R1)", o, "|")
    split("ld 3, 8(1)|add 5, 4, 3|addi 5, 5, 12|std 5, 16(1)|li 7, 1234|xor 9, 8, 7|" \
          "sld 10, 9, 4|lwz 11, 4(3)|stbx 11, 4, 3|fadd 3, 2, 1|lfd 1, 24(1)|" \
          "and 4, 4, 3|ori 4, 4, 255|subf 5, 3, 4|cmpd 5, 6|std 10, 32(1)", t, "|")
    k = length(o)
    print "\t.text" > theirs
    for (f = 0; f * 100 < lines; f++) {
      # TEXT, 96 body lines with a backward and a forward branch, label, RET.
      printf "TEXT \302\267f%d(SB), 4, $0\nloop:\n", f > ours
      printf "\t.globl f%d\nf%d:\n.Lf%d_loop:\n", f, f, f > theirs
      for (j = 0; j < 96; j++) {
        if (j == 40) {
          print "\tBEQ done" > ours; printf "\tbeq 0, .Lf%d_done\n", f > theirs
        } else if (j == 80) {
          print "\tBNE loop" > ours; printf "\tbne 0, .Lf%d_loop\n", f > theirs
        } else {
          i = (f + j) % k + 1
          print "\t" o[i] > ours; print "\t" t[i] > theirs
        }
      }
      print "done:\n\tMOVD R5, R3\n\tRET" > ours
      printf ".Lf%d_done:\n\tmr 3, 5\n\tblr\n", f > theirs
    }
  }'
}

now() { date +%s%N; }
# Median wall time in microseconds of $runs runs of "$@".
median() {
  local times=() t0 t1
  for ((i = 0; i < runs; i++)); do
    t0=$(now); "$@" >/dev/null; t1=$(now)
    times+=($(( (t1 - t0) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}
# Peak resident memory in KiB of one run of "$@".
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

run_scrivet() { ZUARCH=ppc64 ZUOS=linux "$scrivet" -o "$1.9" "$1.s"; }
run_llvm() { "$llvm/llvm-mc" -triple=powerpc64 -filetype=obj -o "$1.o" "$1.ll.s"; }

declare -A ours theirs
for size in "$((n / 2))" "$n"; do
  base=$work/p$size
  gen "$size" "$base"
  lines=$(grep -c . "$base.s")
  run_scrivet "$base" || { echo "asm_bench: scrivet failed" >&2; exit 1; }
  run_llvm "$base" || { echo "asm_bench: llvm-mc failed" >&2; exit 1; }
  ours[$size]=$(median run_scrivet "$base")
  theirs[$size]=$(median run_llvm "$base")
  mem_ours=$(peak env ZUARCH=ppc64 ZUOS=linux "$scrivet" -o "$base.9" "$base.s")
  mem_theirs=$(peak "$llvm/llvm-mc" -triple=powerpc64 -filetype=obj -o "$base.o" "$base.ll.s")
  awk -v n="$lines" -v a="${ours[$size]}" -v b="${theirs[$size]}" -v ma="$mem_ours" -v mb="$mem_theirs" 'BEGIN {
    printf "%8d lines: scrivet %8.1f ms (%5.2f M lines/s, %6.1f MiB)   llvm-mc %8.1f ms (%5.2f M lines/s, %6.1f MiB)   time ratio %.2f\n",
      n, a / 1000, n / a, ma / 1024, b / 1000, n / b, mb / 1024, a / b }'
done

half=$((n / 2))
awk -v a1="${ours[$half]}" -v a2="${ours[$n]}" -v b1="${theirs[$half]}" -v b2="${theirs[$n]}" 'BEGIN {
  printf "2x input: scrivet %.2fx time, llvm-mc %.2fx time\n", a2 / a1, b2 / b1
  printf "scrivet at least 2x faster than llvm-mc: %s\n", (2 * a2 <= b2) ? "yes" : "NO"
  printf "scrivet 2x input <= 2.1x time: %s\n", (a2 <= 2.1 * a1) ? "yes" : "NO"
}'
