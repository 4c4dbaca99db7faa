#!/usr/bin/env bash
# Runs one fuzz target from a fuzz build for a given time.
#   fuzz/run.sh BUILD_DIR TARGET SECONDS [JOBS]
# TARGET is fen_reader, move_text, book_reader, command_loop or table_file. The growing
# corpus and any crash files land in BUILD_DIR/fuzz/work/TARGET; the seeds in
# fuzz/corpus/TARGET (for table_file: table files made by the build's
# vorn-tool) are read, never written.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "$1" && pwd)"; target="$2"; seconds="$3"; jobs="${4:-1}"
binary="$build/fuzz/fuzz_$target"
work="$build/fuzz/work/$target"
mkdir -p "$work/corpus"
case "$target" in
  fen_reader)   extra=(-max_len=256 -timeout=10) ;;
  move_text)    extra=(-max_len=1024 -timeout=20) ;;
  book_reader)  extra=(-max_len=4096 -timeout=10) ;;
  command_loop) extra=(-max_len=4096 -len_control=0 -timeout=90 -dict="$here/uci.dict") ;;
  # The files' checksums are compared as whole words: the value profile lets
  # the fuzzer put the computed sums in place and reach what they guard.
  table_file)   extra=(-max_len=65536 -timeout=10 -use_value_profile=1) ;;
  *) echo "unknown target $target" >&2; exit 2 ;;
esac
seeds="$here/corpus/$target"
if [ "$target" = table_file ]; then
  # Small table files of the current format, whole and cut short, after the
  # byte that says "a file"; and coded bytes of them after the byte that
  # says "a block", a coder shape and a count (see table_file.cpp).
  seeds="$work/seeds"
  tables="$work/tables"
  mkdir -p "$seeds" "$tables"
  "$build/vorn-tool" tables generate --threads 1 --dir "$tables" KBvK KQvK >/dev/null 2>&1 ||
    { echo "run.sh: $build/vorn-tool could not make the seed tables" >&2; exit 1; }
  for name in KBvK KQvK; do
    file="$tables/$name.vtb"
    length=$(stat -c %s "$file")
    for cut in "$length" 100 $((length / 4)) $((length / 2)) $((length - 1)); do
      { printf '\x00'; head -c "$cut" "$file"; } >"$seeds/$name-file-$cut"
    done
    for flags in 0 1 3; do
      { printf '\x01\x08\x00\x40\x00\x0%d\xff\x0f' "$flags"; tail -c 3000 "$file"; } >"$seeds/$name-block-$flags"
    done
  done
fi
export ASAN_OPTIONS="detect_leaks=0:quarantine_size_mb=64:malloc_context_size=10"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cd "$work"
exec "$binary" "${extra[@]}" -rss_limit_mb=2048 -max_total_time="$seconds" \
  -jobs="$jobs" -workers="$jobs" -artifact_prefix="$work/" \
  "$work/corpus" "$seeds"
