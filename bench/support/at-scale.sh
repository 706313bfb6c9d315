#!/usr/bin/env bash
# Runs a benchmark against the usual directory (10,000 people, 100,000 audit
# entries), then against 100,000 people and 1,000,000 audit entries, and prints
# the growth of each figure measured at both sizes (the large value over the
# usual one). A figure whose budget reads "growth <= R" is judged on its growth.
# Usage: bench/support/at-scale.sh PROGRAM [ARGS...]; exits 1 when either run failed
# or a growth misses its budget.
set -uo pipefail
usual=$(mktemp)
large=$(mktemp)
trap 'rm -f "$usual" "$large"' EXIT

"$@" | tee "$usual"
status=${PIPESTATUS[0]}
QUORVEL_BENCH_SEED=large:100000:1000000 QUORVEL_BENCH_SCALE="100,000 people" "$@" | tee "$large"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1

awk -F'\t' '
  FNR == NR && $1 == "figure" { usual[$2] = $3; budget[$2] = $4; next }
  $1 == "figure" && $2 ~ / \[100,000 people\]$/ {
    name = $2; sub(/ \[100,000 people\]$/, "", name)
    if (!(name in usual)) next
    a = usual[name] + 0; b = $3 + 0
    if (a <= 0 || usual[name] !~ /^[0-9.]/ || $3 !~ /^[0-9.]/) next
    growth = b / a
    limit = budget[name]
    if (limit ~ /^growth <= /) {
      r = limit; sub(/^growth <= /, "", r)
      verdict = growth <= r + 0 ? "ok" : "MISSED"
      shown = "<= " r "x"
    } else { verdict = "ok"; shown = "-" }
    printf "figure\t%s, growth 10,000 -> 100,000 people\t%.2fx\t%s\t%s\n", name, growth, shown, verdict
    if (verdict == "MISSED") missed = 1
  }
  END { exit missed }' "$usual" "$large" || status=1
exit "$status"
