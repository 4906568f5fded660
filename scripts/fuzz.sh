#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing (clang and its libFuzzer runtime), builds the fuzz targets with
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz/ (or the folder
# given as FUZZ_DIR), and runs each for SECONDS (default 60): all targets when none is
# named. Stops with a non-zero status at the first finding (crash, sanitizer report, hang
# of one input past 10 s, or an allocation past 1 GB), naming the file that holds the input.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      e.g. scripts/fuzz.sh 600 fuzz_sequence
#
# Each target starts from its seed corpus in tests/fuzz/corpus/<target>/ and keeps what it
# finds new in build-fuzz/corpus/<target>/, so later runs go on from there. A finding is
# left in build-fuzz/findings/; once the fault is fixed, copy the input into the seed corpus.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=60
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds="$1"
  shift
fi
"$root/scripts/deps.sh"
"$root/scripts/deps.sh" clang libclang-rt-14-dev
build="${FUZZ_DIR:-$root/build-fuzz}"

all=()
for source in "$root"/tests/fuzz/fuzz_*.cpp; do
  all+=("$(basename "$source" .cpp)")
done
if [ $# -gt 0 ]; then targets=("$@"); else targets=("${all[@]}"); fi
for target in "${targets[@]}"; do
  [ -d "$root/tests/fuzz/corpus/$target" ] || { echo "fuzz.sh: no target $target (known: ${all[*]})" >&2; exit 2; }
done

CC=clang CXX=clang++ BUILD_DIR="$build" BUILD_TARGETS="${targets[*]}" "$root/scripts/build.sh" \
  -DCMAKE_CXX_COMPILER=clang++ -DIOVANTOR_FUZZ=ON -DIOVANTOR_TESTS=OFF -DIOVANTOR_BENCH=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR="${WARNINGS_AS_ERRORS:-OFF}"

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Without stacks: AddressSanitizer keeps every distinct allocation and free stack for its
# reports, for good, and over a long run that store outgrows the memory limit on its own
# (fuzz_trace passed 1 GB in ten minutes with 26 MB of live heap). Replaying the input
# (build-fuzz/fuzz/TARGET FILE) gives the report again with its stacks.
export ASAN_OPTIONS="detect_leaks=1:malloc_context_size=0"
mkdir -p "$build/findings"
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  mkdir -p "$work"
  log="$build/findings/$target.log"
  echo "== $target: $seconds s"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=1024 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$target-" "$work" "$root/tests/fuzz/corpus/$target" \
      >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz.sh: $target found a fault; the input is in $build/findings/ (log: $log);" \
      "replay it with its stacks: $build/fuzz/$target FILE" >&2
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^Done ' "$log" || true
  echo "   corpus: $(find "$work" -type f | wc -l) files ($(find "$root/tests/fuzz/corpus/$target" -type f | wc -l) seeds)"
done
echo "fuzz.sh: ${#targets[@]} targets ran $seconds s each with no finding"
