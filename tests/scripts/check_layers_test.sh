#!/usr/bin/env bash
# The layer check on a copy of the tree: it passes as the tree stands, and
# fails on each kind of include planted against the order.
set -uo pipefail

src="$(cd "$(dirname "$0")/../.." && pwd)"
check="$src/scripts/check-layers"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fresh_copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp "$src/CMakeLists.txt" "$work/tree/"
  for f in $(sed -n 's/^[[:space:]]*quenza_library([[:space:]]*\([A-Za-z0-9_]*\).*/\1/p' "$src/CMakeLists.txt"); do
    if [ -d "$src/$f" ]; then cp -r "$src/$f" "$work/tree/"; fi
  done
}

# expect <name> <0|1> : runs the check on the copy and compares its verdict.
expect() {
  local name="$1" want="$2" out rc
  out="$("$check" "$work/tree" 2>&1)"
  rc=$?
  [ "$rc" -ne 0 ] && rc=1
  if [ "$rc" -ne "$want" ]; then
    echo "FAIL $name: exit $rc, expected $want"
    echo "$out" | head -5
    failures=$((failures + 1))
  elif [ "$want" -eq 1 ] && [ -n "${3:-}" ] && ! grep -q -- "$3" <<<"$out"; then
    echo "FAIL $name: the report does not name $3"
    echo "$out" | head -5
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

fresh_copy
expect "the tree as it stands passes" 0

fresh_copy
printf '#pragma once\n#include "pages/support_sender.h"\n' >"$work/tree/operations/planted.h"
expect "operations including pages fails" 1 "operations/planted.h:2"

fresh_copy
printf '#include "sorting/settings.h"\n  #  include "app/entry.h"\n' >"$work/tree/platform/planted.cpp"
expect "platform including app fails, spacing aside" 1 "platform/planted.cpp:2"

fresh_copy
printf '#include "../enterprise/x.h"\n' >"$work/tree/sorting/planted.cpp"
expect "a relative path upward fails" 1 "sorting/planted.cpp:1"

fresh_copy
printf '#include <QString>\n#include <QLabel>\n' >"$work/tree/sorting/planted.cpp"
expect "a widget header below toolkit fails" 1 "sorting/planted.cpp:2"

fresh_copy
printf '#include <QtWidgets/QWidget>\n' >"$work/tree/operations/planted.h"
expect "a module-qualified widget header below toolkit fails" 1 "operations/planted.h:1"

fresh_copy
printf '#include <QLabel>\n#include "operations/ui_queue.h"\n' >"$work/tree/pages/planted.cpp"
expect "pages may include widgets and lower folders" 0

fresh_copy
# A folder added to the order between sorting and operations: the check
# follows the order CMakeLists.txt declares.
sed -i 's/^quenza_library(operations /quenza_library(extra DEPS quenza_sorting)\nquenza_library(operations /' \
  "$work/tree/CMakeLists.txt"
mkdir -p "$work/tree/extra"
printf '#include "sorting/settings.h"\n' >"$work/tree/extra/a.h"
printf '#include "extra/a.h"\n' >"$work/tree/operations/planted.h"
expect "a new layer may be included from above it" 0
printf '#include "operations/ui_queue.h"\n' >>"$work/tree/extra/a.h"
expect "a new layer may not include above it" 1 "extra/a.h:2"

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
