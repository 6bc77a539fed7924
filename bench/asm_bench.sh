#!/usr/bin/env bash
# Times scrivet against GNU as for powerpc64 and llvm-mc on one generated
# instruction stream, written once in scrivet's syntax and once in GNU
# syntax. The stream is what compiled code looks like: functions of about
# 48 instructions with D, DS and X-form loads and stores, floating loads,
# stores and arithmetic, integer arithmetic, logic, shifts, compares, a
# forward and a backward conditional branch, a two-instruction 32-bit
# constant, and in one function of three a frame, two calls and the
# prologue and epilogue that brings.
#
# Before timing, a small copy of the stream is assembled by all three and
# their instruction words must agree. Each size is then timed in rounds of
# scrivet, GNU as, scrivet, llvm-mc (every time a whole process, start-up
# included); after one warm-up round, RUNS rounds count. A ratio is taken
# pair by pair (each scrivet run against the peer run beside it) and its
# median printed, so a busy machine slows both sides of a pair alike.
# scrivet's growth with the input is timed in paired rounds too.
#
#   bench/asm_bench.sh [build-dir]      (N=1000000 RUNS=5 by default)
#
# A build directory given is used as it is (its scrivet must be built);
# without one, scrivet is built in build/release, configured as ./run-tests
# configures it (a Release build).
set -euo pipefail
cd "$(dirname "$0")/.."
n=${N:-1000000}
runs=${RUNS:-5}
llvm=${LLVM_BIN:-/usr/lib/llvm-14/bin}
gas=${GAS:-powerpc64-linux-gnu-as}
die() { echo "asm_bench: $*" >&2; exit 1; }
[ "$runs" -ge 5 ] || die "RUNS must be at least 5"
[ -x "$llvm/llvm-mc" ] || die "$llvm/llvm-mc not found"
[ -x "$llvm/llvm-objcopy" ] || die "$llvm/llvm-objcopy not found"
command -v "$gas" >/dev/null || die "$gas not found"
[ -x /usr/bin/time ] || die "/usr/bin/time not found"

if [ $# -ge 1 ]; then
  build=$1
else
  build=build/release
  tools/configure release
  cmake --build "$build" --target scrivet >/dev/null
fi
[ -x "$build/src/scrivet/scrivet" ] || die "$build/src/scrivet/scrivet not built"
scrivet=$(realpath "$build/src/scrivet/scrivet")
if [ -f "$build/CMakeCache.txt" ]; then
  buildtype=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
  echo "build: $build (${buildtype:-default build type})"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes at least $1 instructions to $2.s (scrivet) and $2.gas.s (GNU
# syntax); prints how many instructions were written.
gen() {
  awk -v want="$1" -v ours="$2.s" -v theirs="$2.gas.s" 'BEGIN {
    # Body lines, one instruction each: scrivet | GNU syntax.
    m = split("MOVD 8(R1), R3|ld 3, 8(1)|" \
      "ADD R3, R4, R5|add 5, 4, 3|" \
      "ADD $12, R5|addi 5, 5, 12|" \
      "MOVD R5, 16(R1)|std 5, 16(1)|" \
      "MOVW $1234, R7|li 7, 1234|" \
      "XOR R7, R8, R9|xor 9, 8, 7|" \
      "SLD R4, R9, R10|sld 10, 9, 4|" \
      "MOVWZ 4(R3), R11|lwz 11, 4(3)|" \
      "MOVB R11, (R3+R4)|stbx 11, 4, 3|" \
      "FADD F1, F2, F3|fadd 3, 2, 1|" \
      "FMOVD 24(R1), F1|lfd 1, 24(1)|" \
      "AND R3, R4|and 4, 4, 3|" \
      "MOVW 8(R4), R6|lwa 6, 8(4)|" \
      "OR $255, R4|ori 4, 4, 255|" \
      "SUB R3, R4, R5|subf 5, 3, 4|" \
      "FMOVD F2, 32(R1)|stfd 2, 32(1)|" \
      "CMP R5, R6|cmpd 5, 6|" \
      "MOVD (R3+R4), R8|ldx 8, 4, 3|" \
      "MOVW R5, 12(R3)|stw 5, 12(3)|" \
      "FMUL F1, F2|fmul 2, 2, 1|" \
      "MULLD R6, R7, R8|mulld 8, 7, 6|" \
      "MOVBZ 1(R3), R4|lbz 4, 1(3)|" \
      "FMOVS 8(R3), F4|lfs 4, 8(3)|" \
      "SRAD R4, R7, R8|srad 8, 7, 4|" \
      "CMPW R3, $10|cmpwi 3, 10|" \
      "MOVH R6, 6(R5)|sth 6, 6(5)|" \
      "FSUB F3, F4, F5|fsub 5, 4, 3|" \
      "MOVD R10, 32(R1)|std 10, 32(1)|" \
      "NEG R3, R4|neg 4, 3|" \
      "CMPU R4, R5|cmpld 4, 5|" \
      "MOVHZ 2(R3), R9|lhz 9, 2(3)|" \
      "MOVD R9, (R5+R6)|stdx 9, 6, 5|" \
      "FDIV F6, F7, F8|fdiv 8, 7, 6", w, "|")
    k = m / 2
    body = 43
    print "\t.text" > theirs
    count = 0
    for (f = 0; count < want; f++) {
      frame = f % 3 == 0
      start = count
      printf "TEXT \302\267f%d(SB), 4, $%d-16\nloop:\n", f, frame ? 32 : 0 > ours
      printf "\t.globl f%d\nf%d:\n", f, f > theirs
      if (frame) {
        # Save LR and allocate the 40-byte frame in one store-with-update.
        printf "\tmflr 31\n\tstdu 31, -40(1)\n" > theirs
        count += 2
      }
      printf ".Lf%d_loop:\n", f > theirs
      for (j = 0; j < body; j++) {
        if (j == 10) {
          hi = 4096 + f % 24576; lo = 1 + (f * 7919) % 65535
          printf "\tMOVD $%d, R7\n", hi * 65536 + lo > ours
          printf "\toris 7, 0, %d\n\tori 7, 7, %d\n", hi, lo > theirs
          count++
        } else if (j == 20) {
          print "\tBEQ done" > ours; printf "\tbeq .Lf%d_done\n", f > theirs
        } else if (j == 36) {
          print "\tBNE loop" > ours; printf "\tbne .Lf%d_loop\n", f > theirs
        } else if (frame && (j == 15 || j == 30)) {
          print "\tBL \302\267callee(SB)" > ours; print "\tbl callee" > theirs
        } else {
          i = (f * 5 + j) % k
          print "\t" w[2 * i + 1] > ours; print "\t" w[2 * i + 2] > theirs
        }
        count++
      }
      print "done:\n\tMOVD R5, R3\n\tRET" > ours
      printf ".Lf%d_done:\n\tmr 3, 5\n", f > theirs
      if (frame) {
        printf "\tld 31, 0(1)\n\tmtlr 31\n\taddi 1, 1, 40\n" > theirs
        count += 3
      }
      print "\tblr" > theirs
      count += 2
      # scrivet pads each function with zeros to 8 bytes.
      if ((count - start) % 2) print "\t.long 0" > theirs
    }
    print count
  }'
}

export ZUARCH=ppc64 ZUOS=linux
# The command line of each tool for the stream $1.
run_scrivet() { echo "$scrivet" -o "$1.9" "$1.s"; }
run_gas() { echo "$gas" -a64 -o "$1.gas.o" "$1.gas.s"; }
run_llvm() { echo "$llvm/llvm-mc" -triple=powerpc64 -filetype=obj -o "$1.ll.o" "$1.gas.s"; }

# The instruction words of each tool's output, one per line.
words_scrivet() {
  "$scrivet" -S -o "$1.9" "$1.s" |
    awk '/^\t0x[0-9a-f]+ [0-9a-f][0-9a-f] / { for (i = 2; i <= NF && $i ~ /^[0-9a-f][0-9a-f]$/; i++) printf "%s", $i }' |
    fold -w 8
}
words_elf() {
  "$llvm/llvm-objcopy" -O binary --only-section=.text "$1" "$1.text"
  od -An -v -tx1 "$1.text" | tr -d ' \n' | fold -w 8
}

check=$work/check
gen 20000 "$check" >/dev/null
$(run_gas "$check") || die "GNU as failed on the stream"
$(run_llvm "$check") || die "llvm-mc failed on the stream"
words_scrivet "$check" >"$check.w9" || die "scrivet failed on the stream"
words_elf "$check.gas.o" >"$check.wgas"
words_elf "$check.ll.o" >"$check.wll"
[ -s "$check.w9" ] || die "no words in scrivet's listing"
cmp -s "$check.w9" "$check.wgas" || die "scrivet and GNU as disagree on the words ($(diff "$check.w9" "$check.wgas" | head -3 | tr '\n' ' '))"
cmp -s "$check.w9" "$check.wll" || die "scrivet and llvm-mc disagree on the words ($(diff "$check.w9" "$check.wll" | head -3 | tr '\n' ' '))"

# One timed run of the command line $2: appends "microseconds peak-KiB" to
# the file $1. (The paths have no blanks: they are under mktemp's directory
# and the build directory's real path.)
timed() {
  local out=$1 t0 t1
  t0=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" $2 >/dev/null || die "$2 failed"
  t1=$(date +%s%N)
  echo "$(( (t1 - t0) / 1000 )) $(tail -1 "$work/rss")" >>"$out"
}

# The median of the numbers on stdin.
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A t_s t_g t_l
for size in "$((n / 2))" "$n" "$((2 * n))"; do
  base=$work/p$size
  count=$(gen "$size" "$base")
  rm -f "$base".t9 "$base".tg "$base".tl "$base".rg "$base".rl
  for ((r = 0; r <= runs; r++)); do
    # Round 0 warms the caches and is not counted.
    dst=$work/warm
    [ $r -gt 0 ] && dst=$base
    timed "$dst.t9" "$(run_scrivet "$base")"
    timed "$dst.tg" "$(run_gas "$base")"
    timed "$dst.t9" "$(run_scrivet "$base")"
    timed "$dst.tl" "$(run_llvm "$base")"
    if [ $r -gt 0 ]; then
      tail -2 "$base.t9" | head -1 | paste -d' ' - <(tail -1 "$base.tg") | awk '{ print $1 / $3 }' >>"$base.rg"
      tail -1 "$base.t9" | paste -d' ' - <(tail -1 "$base.tl") | awk '{ print $1 / $3 }' >>"$base.rl"
    fi
  done
  t_s[$size]=$(cut -d' ' -f1 "$base.t9" | median)
  t_g[$size]=$(cut -d' ' -f1 "$base.tg" | median)
  t_l[$size]=$(cut -d' ' -f1 "$base.tl" | median)
  awk -v n="$count" -v runs="$runs" \
    -v ts="${t_s[$size]}" -v ms="$(cut -d' ' -f2 "$base.t9" | median)" \
    -v tg="${t_g[$size]}" -v mg="$(cut -d' ' -f2 "$base.tg" | median)" \
    -v tl="${t_l[$size]}" -v ml="$(cut -d' ' -f2 "$base.tl" | median)" \
    -v rg="$(median <"$base.rg")" -v rl="$(median <"$base.rl")" 'BEGIN {
      printf "%8d instr  scrivet %8.1f ms %6.1f MiB %4.0f B/instr | GNU as %8.1f ms %6.1f MiB %4.0f B/instr | llvm-mc %8.1f ms %6.1f MiB %4.0f B/instr\n",
        n, ts / 1000, ms / 1024, ms * 1024 / n, tg / 1000, mg / 1024, mg * 1024 / n, tl / 1000, ml / 1024, ml * 1024 / n
      printf "%8d instr  time ratio, median of %d pairs: scrivet/GNU as %.2f, scrivet/llvm-mc %.2f\n", n, runs, rg, rl
    }'
  [ "$size" = "$n" ] && { mem1=$(cut -d' ' -f2 "$base.t9" | median); count1=$count; rg1=$(median <"$base.rg"); rl1=$(median <"$base.rl"); }
done

# scrivet's growth, paired the same way: rounds of 0.5x, 1x and 2x, each
# larger run against the smaller one beside it.
half=$((n / 2))
rm -f "$work/grow1" "$work/grow2"
for ((r = 0; r <= runs; r++)); do
  rm -f "$work/g"
  for size in "$half" "$n" "$((2 * n))"; do timed "$work/g" "$(run_scrivet "$work/p$size")"; done
  if [ $r -gt 0 ]; then
    awk 'NR == 1 { a = $1 } NR == 2 { b = $1 } NR == 3 { c = $1 } END { print b / a > "'"$work/g1"'"; print c / b > "'"$work/g2"'" }' "$work/g"
    cat "$work/g1" >>"$work/grow1"
    cat "$work/g2" >>"$work/grow2"
  fi
done
awk -v s1="$(median <"$work/grow1")" -v s2="$(median <"$work/grow2")" \
  -v g1="${t_g[$half]}" -v g2="${t_g[$n]}" -v g3="${t_g[$((2 * n))]}" \
  -v l1="${t_l[$half]}" -v l2="${t_l[$n]}" -v l3="${t_l[$((2 * n))]}" \
  -v rg="$rg1" -v rl="$rl1" -v mem="$mem1" -v count="$count1" 'BEGIN {
    printf "scaling (time at 1x / 0.5x, 2x / 1x): scrivet %.2f %.2f (median of %d paired rounds); GNU as %.2f %.2f, llvm-mc %.2f %.2f (ratios of medians)\n",
      s1, s2, '"$runs"', g2 / g1, g3 / g2, l2 / l1, l3 / l2
    bpi = mem * 1024 / count
    printf "target at 1x: scrivet/GNU as %.2f <= 1.0 %s; scrivet/llvm-mc %.2f <= 0.33 %s; %.0f B/instr <= 100 %s; 2x input %.2fx time <= 2.1 %s\n",
      rg, rg <= 1.0 ? "yes" : "NO", rl, rl <= 0.33 ? "yes" : "NO", bpi, bpi <= 100 ? "yes" : "NO", s2, s2 <= 2.1 ? "yes" : "NO"
  }'
