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
# A library added between sorting and operations: the check follows what
# CMakeLists.txt declares.
sed -i 's/^quenza_library(operations DEPS /quenza_library(extra DEPS quenza_sorting)\nquenza_library(operations DEPS quenza_extra /' \
  "$work/tree/CMakeLists.txt"
mkdir -p "$work/tree/extra"
printf '#include "sorting/settings.h"\n' >"$work/tree/extra/a.h"
printf '#include "extra/a.h"\n' >"$work/tree/operations/planted.h"
expect "a new library may be included by one that depends on it" 0
printf '#include "extra/a.h"\n' >"$work/tree/toolkit/planted.h"
expect "a new library may not be included by one that does not depend on it" 1 "toolkit/planted.h:1"
rm "$work/tree/toolkit/planted.h"
printf '#include "operations/ui_queue.h"\n' >>"$work/tree/extra/a.h"
expect "a new library may not include above it" 1 "extra/a.h:2"

fresh_copy
# The toolkit is declared over the platform alone, though it comes after
# sorting and operations in the order.
printf '#include "platform/json.h"\n#include "sorting/settings.h"\n' >"$work/tree/toolkit/planted.cpp"
expect "toolkit including sorting fails" 1 "toolkit/planted.cpp:2"

fresh_copy
printf '#include "sorting/../app/entry.h"\n' >"$work/tree/operations/planted.cpp"
expect "a path through an allowed folder into a higher one fails" 1 "operations/planted.cpp:1"

fresh_copy
mkdir -p "$work/tree/operations/deep"
printf '#include "../../pages/support_sender.h"\n' >"$work/tree/operations/deep/planted.h"
expect "a relative path from a nested folder upward fails" 1 "operations/deep/planted.h:1"

fresh_copy
printf '#include "../../../outside.h"\n' >"$work/tree/sorting/planted.cpp"
expect "a path out of the tree fails" 1 "sorting/planted.cpp:1"

fresh_copy
printf '#include "../sorting/category.h"\n#include "./organise_page.h"\n' >"$work/tree/pages/planted.cpp"
expect "a relative path to an allowed folder passes" 0

fresh_copy
printf '#pragma once\n#include "pages/support_sender.h"\n' >"$work/tree/operations/planted.inl"
expect "an .inl file is read" 1 "operations/planted.inl:2"

fresh_copy
printf '#include <QLabel>\n' >"$work/tree/sorting/planted.ipp"
expect "an .ipp file is read" 1 "sorting/planted.ipp:1"

fresh_copy
printf '#include <QImage>\n' >"$work/tree/operations/planted.cpp"
expect "a Qt Gui header below toolkit fails" 1 "operations/planted.cpp:1"

fresh_copy
# An engine library declared above toolkit in the order but not on it: the
# widget rule follows the dependencies, not the position.
printf '\nquenza_library(engine DEPS quenza_operations)\n' >>"$work/tree/CMakeLists.txt"
mkdir -p "$work/tree/engine"
printf '#include "operations/ui_queue.h"\n#include <QString>\n' >"$work/tree/engine/a.h"
expect "an engine library may include what it depends on" 0
printf '#include <QWidget>\n' >"$work/tree/engine/b.cpp"
expect "a widget header in an engine library fails" 1 "engine/b.cpp:1"
printf '#include "toolkit/button.h"\n' >"$work/tree/engine/b.cpp"
expect "a toolkit header in an engine library fails" 1 "engine/b.cpp:1"
printf '#include "pages/support_sender.h"\n' >"$work/tree/engine/b.cpp"
expect "an engine library including a folder it does not depend on fails" 1 "engine/b.cpp:1"

fresh_copy
# A declaration over several lines, as a long list of dependencies gets.
printf '\nquenza_library(engine\n  DEPS quenza_operations # the manual engine\n       quenza_toolkit)\n' \
  >>"$work/tree/CMakeLists.txt"
mkdir -p "$work/tree/engine"
printf '#include "toolkit/button.h"\n#include <QLabel>\n' >"$work/tree/engine/a.h"
expect "a declaration over several lines is read" 0
printf '#include "plan/plan_card.h"\n' >"$work/tree/engine/b.h"
expect "a folder not declared over several lines fails" 1 "engine/b.h:1"

# The link wall, on a small project made of this CMakeLists.txt's library
# function and link checks: a call from a library into one that depends on
# it fails the build; the call the other way builds.
cmake_bin="${1:-cmake}"
generator="${2:-}"
link="$work/link"
mkdir -p "$link/low" "$link/high" "$link/scripts"
cp "$src/scripts/check-links" "$link/scripts/"
{
  echo 'cmake_minimum_required(VERSION 3.25)'
  echo 'project(walls LANGUAGES CXX)'
  awk '/^function\(quenza_library /,/^endfunction/' "$src/CMakeLists.txt"
  awk '/^function\(quenza_link_checks/,/^endfunction/' "$src/CMakeLists.txt"
  echo 'quenza_library(low)'
  echo 'quenza_library(high DEPS quenza_low)'
  echo 'quenza_link_checks()'
} >"$link/CMakeLists.txt"
printf 'namespace quenza::low { int g() { return 1; } }\n' >"$link/low/low.cpp"
printf 'namespace quenza::low { int g(); }\nnamespace quenza::high { int f() { return quenza::low::g() + 1; } }\n' \
  >"$link/high/high.cpp"
# expect_build <name> <0|1> [text the failure names]
expect_build() {
  local name="$1" want="$2" out rc
  out="$(cd "$link" && { "$cmake_bin" -S . -B build ${generator:+-G "$generator"} >/dev/null &&
    "$cmake_bin" --build build; } 2>&1)"
  rc=$?
  [ "$rc" -ne 0 ] && rc=1
  if [ "$rc" -ne "$want" ]; then
    echo "FAIL $name: exit $rc, expected $want"
    echo "$out" | tail -8
    failures=$((failures + 1))
  elif [ "$want" -eq 1 ] && [ -n "${3:-}" ] && ! grep -q -- "$3" <<<"$out"; then
    echo "FAIL $name: the build output does not name $3"
    echo "$out" | tail -8
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}
expect_build "a call down to a dependency builds" 0
printf 'namespace quenza::high { int f(); }\nnamespace quenza::low { int g() { return quenza::high::f(); } }\n' \
  >"$link/low/low.cpp"
expect_build "a call up into a higher library fails the build" 1 "quenza::high::f()"

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
