#!/usr/bin/env bash
# scripts/check-layers over small source trees: it passes a tree whose includes point down
# and fails each way a tree can break the layers (scripts/test runs it over the real src/).
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
check="$here/scripts/check-layers"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# case NAME EXPECTED-STATUS EXPECTED-TEXT FILE=LINE...
case_() {
  local name=$1 want=$2 text=$3
  shift 3
  local tree="$work/$name"
  mkdir -p "$tree"
  for spec in "$@"; do
    mkdir -p "$tree/$(dirname "${spec%%=*}")"
    printf '%s\n' "${spec#*=}" >>"$tree/${spec%%=*}"
  done
  local out status
  out=$("$check" "$tree" 2>&1)
  status=$?
  if [ "$status" -ne "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL $name: status $status (want $want), output: $out"
    failures=$((failures + 1))
  fi
}

case_ down 0 "every include points down" \
  'runtime/Clock.h=// nothing' 'screen/Console.cpp=#include "runtime/Clock.h"' \
  'shell/MainLoop.cpp=#include "screen/Console.h"' 'main.cpp=#include "shell/MainLoop.h"'
case_ up 1 "screen/Console.cpp includes shell/MainLoop.h" \
  'screen/Console.cpp=#include "shell/MainLoop.h"' 'shell/MainLoop.h=// nothing'
case_ sideways 1 "print/PrintJob.cpp includes printers/OpenPort.h" \
  'print/PrintJob.cpp=#include "printers/OpenPort.h"' 'printers/OpenPort.h=// nothing'
case_ unranked-module 1 "src/fresh has no rank" \
  'fresh/Thing.cpp=#include "shell/MainLoop.h"' 'shell/MainLoop.h=// nothing'
case_ into-unranked 1 "print/PrintJob.cpp includes fresh/Thing.h" \
  'print/PrintJob.cpp=#include "fresh/Thing.h"' 'fresh/Thing.h=// nothing'
case_ names-shell 1 "settings/Dialogs.cpp names shell::" \
  'settings/Dialogs.cpp=int x = shell::Run();'

[ "$failures" -eq 0 ] && echo "check-layers: every case as expected"
exit $((failures > 0))
