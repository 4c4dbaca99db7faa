#!/usr/bin/env bash
# Runs one fuzz target from a fuzz build for a given time.
#   fuzz/run.sh BUILD_DIR TARGET SECONDS [JOBS]
# TARGET is fen_reader, move_text, book_reader or command_loop. The growing
# corpus and any crash files land in BUILD_DIR/fuzz/work/TARGET; the seeds in
# fuzz/corpus/TARGET are read, never written.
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
  *) echo "unknown target $target" >&2; exit 2 ;;
esac
export ASAN_OPTIONS="detect_leaks=0:quarantine_size_mb=64:malloc_context_size=10"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cd "$work"
exec "$binary" "${extra[@]}" -rss_limit_mb=2048 -max_total_time="$seconds" \
  -jobs="$jobs" -workers="$jobs" -artifact_prefix="$work/" \
  "$work/corpus" "$here/corpus/$target"
