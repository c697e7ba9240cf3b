#!/usr/bin/env bash
# The layer check fails on a tree where convert/ includes app/ (or ui/, editor/, shots/), or
# where a window includes the screenshot program, naming the line; it passes on a clean tree and
# on this source tree.
set -u
source_dir=$1
check() { cmake -DZDR_LAYER_ROOT="$1" -P "$source_dir/cmake/LayerCheck.cmake" 2>&1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
n=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

make_tree() {  # make_tree DIR: an engine header, a window header, a screenshot source
  mkdir -p "$1/convert" "$1/app" "$1/shots" "$1/titles"
  printf '#include "titles/ClipItem.h"\n' > "$1/convert/Run.h"
  printf '#include "convert/Run.h"\n#include "ui/Window.h"\n' > "$1/app/Window.cpp"
  printf '#include "app/Window.h"\n' > "$1/shots/Shots.cpp"
  : > "$1/titles/ClipItem.h"
}

make_tree "$work/clean"
out=$(check "$work/clean") || fail "a clean tree was refused: $out"

# Each case: the file to add, its line, the text the refusal must name.
while IFS='|' read -r file line; do
  tree="$work/case$((++n))"
  make_tree "$tree"
  mkdir -p "$(dirname "$tree/$file")"
  printf '%s\n' "$line" >> "$tree/$file"
  if out=$(check "$tree"); then
    fail "$file with '$line' was not refused"
  elif ! grep -qF "$file: $line" <<<"$out"; then
    fail "the refusal does not name $file: $out"
  fi
done <<'CASES'
convert/Run.h|#include "app/TitleList.h"
convert/sub/Deep.cpp|#include "ui/CMyButton.h"
preview/Player.cpp|  #  include <editor/CCropDlg.h>
cli/main.cpp|#include "shots/Shots.h"
ui/Window.cpp|#include "shots/Shots.h"
CASES

out=$(check "$source_dir") || fail "this source tree breaks its layers: $out"
[ "$failures" = 0 ] && echo "layer check: all cases passed"
exit $((failures > 0))
