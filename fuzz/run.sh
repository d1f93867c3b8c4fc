#!/usr/bin/env bash
# Runs one harness for a while on its working corpus (grown from the seeds).
#   fuzz/run.sh HARNESS SECONDS [BUILD_DIR]
# HARNESS is psm, j2b_file, j2b_riff or it_render. Findings go to
# BUILD_DIR/fuzz-artifacts/HARNESS/, the log to BUILD_DIR/fuzz-logs/HARNESS.log.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
name="$1"
seconds="$2"
build="$(cd "${3:-$here/../build-fuzz}" && pwd)"
case "$name" in
  psm) seeds=psm dict=psm ;;
  j2b_file) seeds=j2b dict=j2b ;;
  j2b_riff) seeds=riff dict=j2b ;;
  it_render) seeds=it dict=it ;;
  *) echo "unknown harness: $name" >&2; exit 2 ;;
esac
corpus="$build/fuzz-corpus/$name"
artifacts="$build/fuzz-artifacts/$name"
logs="$build/fuzz-logs"
mkdir -p "$corpus" "$artifacts" "$logs"
# Scratch files go to tmpfs; run from the artifacts folder so stray files land there.
cd "$artifacts"
"$build/fuzz/fuzz_$name" "$corpus" "$build/seeds/$seeds" \
  -dict="$here/dict/$dict.dict" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 ${FUZZ_EXTRA:-} >"$logs/$name.log" 2>&1
