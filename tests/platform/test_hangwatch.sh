#!/usr/bin/env bash
# test_hangwatch.sh HANGWATCH LEAVER: the test harness leaves nothing of a
# test program behind, however it ends. The leaver (harness_leaver.cpp)
# starts a child in its group and one in a session of its own and makes a
# folder outside its own; then it hangs, fails a wait or passes. After each
# run no process of it runs and none of its folders exists, and a failed
# wait ended the program before its next test function.
set -uo pipefail
hangwatch=$1
leaver=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for end in hang fail pass; do
  report=$work/$end.report
  : >"$report"
  ZQ_LEAVER_END=$end ZQ_LEAVER_REPORT=$report ZQ_TEST_STALL_MS=500 \
    "$hangwatch" 3 "$leaver" >"$work/$end.out" 2>&1
  code=$?
  echo "== $end: exit code $code"
  sed 's/^/   /' "$work/$end.out"
  case $end in
  hang) ((code == 124)) || fail "hang: exit code $code, not 124" ;;
  fail)
    ((code != 0)) || fail "fail: exit code 0"
    grep -q "ending the test program at its first failed wait" "$work/$end.out" || fail "fail: the program went on"
    grep -q "the next test function ran" "$work/$end.out" && fail "fail: the next test function ran"
    ;;
  pass) ((code == 0)) || fail "pass: exit code $code" ;;
  esac
  pids=$(sed -n 's/^pid //p' "$report")
  folders=$(sed -n 's/^folder //p' "$report")
  [ "$(wc -w <<<"$pids")" -eq 2 ] && [ "$(wc -l <<<"$folders")" -eq 2 ] || fail "$end: the leaver did not report what it made"
  for p in $pids; do
    state=$(cut -d' ' -f3 "/proc/$p/stat" 2>/dev/null)
    [ -z "$state" ] || [ "$state" = Z ] || fail "$end: process $p still runs"
  done
  while IFS= read -r f; do
    [ -z "$f" ] || [ ! -e "$f" ] || fail "$end: folder $f is still there"
  done <<<"$folders"
done
((failures == 0)) && echo "PASS"
exit $((failures > 0))
