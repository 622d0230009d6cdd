#!/usr/bin/env bash
# Runs the benchmarks: for each case in bench/cases/*.sh (or those matching $1) our program and
# the reference tool a user would otherwise pick, on the same input. Prints the best of three
# wall times, the ratio ours/reference and both peak memory sizes. A run that exits non-zero
# prints FAILED instead of times and ratio, and the script then exits non-zero.
#
# A case file defines:
#   BENCH_NAME           one line of text
#   bench_setup          prepares input (may install Debian packages); sets variables
#   bench_ours           our command
#   bench_ref            the reference command
# or, for one operation against several reference tools, instead of bench_ref:
#   BENCH_REFS           the tools' names, e.g. (pdftoppm mutool)
#   bench_ref_<name>     each tool's command; ours runs once and a line per tool is printed
# or, where the reference tool only reports a rate (openssl speed), instead of the last two:
#   bench_line           prints "ours_s ref_s ratio" itself
# and optionally:
#   bench_note           prints a further figure (an output size, say) on an indented line after
#                        the case's ratios
#
# FV_BENCH_BUILD names the build folder (default build); FV_BENCH_TARGETS, when set, builds only
# those targets there instead of everything.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
export BENCH_OUT=$ROOT/bench/out
mkdir -p "$BENCH_OUT"

need_pkg() {
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$p" >/dev/null
    fi
  done
}
export -f need_pkg

# source2e_pdf: the LaTeX sources documentation (a large real PDF, 5.8 MB, 2200 object
# streams) as $BENCH_OUT/source2e.pdf; prints its path.
source2e_pdf() {
  need_pkg texlive-latex-base-doc
  local src out="$BENCH_OUT/source2e.pdf"
  if [[ ! -s "$out" ]]; then
    src=$(dpkg -L texlive-latex-base-doc | grep -E '/source2e\.pdf(\.gz)?$' | head -n 1)
    case "$src" in
      *.gz) gunzip -c "$src" > "$out" ;;
      *) cp "$src" "$out" ;;
    esac
  fi
  echo "$out"
}
# source2e_pages <n>: the first n pages of source2e.pdf, or the file repeated to n pages when it
# has fewer (qpdf --empty --pages), as $BENCH_OUT/source2e-pages/p<n>.pdf; prints its path.
source2e_pages() {
  need_pkg qpdf
  local src n=$1 have i list out="$BENCH_OUT/source2e-pages/p$1.pdf"
  src="$(source2e_pdf)"
  if [[ ! -s "$out" ]]; then
    mkdir -p "$BENCH_OUT/source2e-pages"
    have=$(qpdf --show-npages "$src")
    list=()
    for ((i = 0; i + have <= n; i += have)); do list+=("$src"); done
    (( i < n )) && list+=("$src" "1-$((n - i))")
    qpdf --empty --pages "${list[@]}" -- "$out.tmp"
    mv "$out.tmp" "$out"
  fi
  echo "$out"
}
# texlive_200_pdfs: the first 200 PDFs of the TeX Live documentation (by path) copied into
# $BENCH_OUT/texlive-200 (copies: the folder index leaves out links to files elsewhere); prints
# the folder.
texlive_200_pdfs() {
  need_pkg texlive-latex-base-doc
  local out="$BENCH_OUT/texlive-200" i=0 f
  if [[ ! -s "$out/.complete" ]]; then
    rm -rf "$out"
    mkdir -p "$out"
    while IFS= read -r f; do
      i=$((i + 1))
      cp "$f" "$out/$(printf '%03d' "$i")-$(basename "$f")"
    done < <(find /usr/share/doc/texlive-doc -name '*.pdf' | LC_ALL=C sort | head -n 200)
    echo "$i" >"$out/.complete"
  fi
  echo "$out"
}
# The public corpus (beside the repository unless FV_CORPUS_DIR says otherwise).
export FV_CORPUS=${FV_CORPUS_DIR:-$ROOT/../shared/corpus}

# photo_ppm: the libjpeg-turbo test photo tiled 24 x 24 (5448 x 3576, 19.5 megapixels) as
# $BENCH_OUT/photo.ppm; prints its path. The JPEG and JPEG 2000 cases encode it.
photo_ppm() {
  local out="$BENCH_OUT/photo.ppm"
  if [[ ! -s "$out" ]]; then
    python3 -c '
import sys
d = open(sys.argv[1], "rb").read()
parts = d.split(maxsplit=4)
w, h, px = int(parts[1]), int(parts[2]), parts[4]
rows = [px[y * w * 3:(y + 1) * w * 3] * 24 for y in range(h)]
sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (w * 24, h * 24) + b"".join(rows) * 24)
' "$FV_CORPUS/libjpeg-turbo-testimages/testimages/testorig.ppm" > "$out.tmp"
    mv "$out.tmp" "$out"
  fi
  echo "$out"
}
need_pkg time

bash scripts/install-deps.sh --test
BENCH_BUILD=${FV_BENCH_BUILD:-build}
cmake -S . -B "$BENCH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# shellcheck disable=SC2086
cmake --build "$BENCH_BUILD" -j8 ${FV_BENCH_TARGETS:+--target $FV_BENCH_TARGETS} >/dev/null
# An absolute build folder (another worktree's) is taken as it is.
[[ "$BENCH_BUILD" == /* ]] || BENCH_BUILD=$ROOT/$BENCH_BUILD
export BENCH_BIN=$BENCH_BUILD/bench

# fresh_viewer_dirs DIR: empty config, home and runtime folders under DIR for one viewer start,
# the config holding a settled user's settings for ours: no question about the default program,
# what's new already seen.
fresh_viewer_dirs() {
  rm -rf "$1/config" "$1/home" "$1/run"
  mkdir -p "$1/config" "$1/home"
  mkdir -m 700 "$1/run"
  printf '{"pdf.standard.nichtfragen": "1", "whatsnew.version": "%s", "version": 1}\n' \
    "$(sed -n 's/.*kFvProductVersion = "\(.*\)";.*/\1/p' "$ROOT/app/shell/FolvaneApp.WhatsNew.h")" \
    > "$1/config/settings.json"
}

# x_screen_start DIR: an Xvfb screen (1280 x 1024) with openbox on it, for the window cases;
# exports DISPLAY and sets BENCH_XVFB and BENCH_WM to their ids; fails when no screen came up.
# x_screen_stop ends both.
x_screen_start() {
  local disp
  rm -f "$1/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1/display" 2>/dev/null &
  BENCH_XVFB=$!
  for _ in $(seq 200); do [[ -s "$1/display" ]] && break; sleep 0.05; done
  disp=$(cat "$1/display")
  [[ -n "$disp" ]] || { kill "$BENCH_XVFB"; return 1; }
  export DISPLAY=":$disp"
  openbox >/dev/null 2>&1 &
  BENCH_WM=$!
  # The window manager must own the screen before a viewer maps its window.
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
}
x_screen_stop() {
  kill "$BENCH_WM" "$BENCH_XVFB" 2>/dev/null
  wait "$BENCH_WM" "$BENCH_XVFB" 2>/dev/null || true
}

# measure <fn>: best wall seconds and peak KiB over three runs → "secs kib"; "FAILED" when any
# run exits non-zero (a crash must not pass for a fast time).
measure() {
  local best="" mem=0 i secs kib tf
  tf=$(mktemp)
  for i in 1 2 3; do
    if ! /usr/bin/time -o "$tf" -f "%e %M" bash -c "$(declare -f "$1"); $1" >/dev/null 2>&1; then
      rm -f "$tf"
      echo FAILED
      return
    fi
    read -r secs kib < <(tail -n 1 "$tf")
    if [[ -z "$best" ]] || awk "BEGIN{exit !($secs < $best)}"; then best=$secs; fi
    (( kib > mem )) && mem=$kib
  done
  rm -f "$tf"
  echo "$best $mem"
}

# GNU time reports the largest process of the tree, and the tree includes the bash that runs
# the case: a program smaller than that bash would show bash's size. Such columns say so.
bash_kib=$(/usr/bin/time -f "%M" bash -c "$(declare -f measure); /bin/true" 2>&1 >/dev/null | tail -n 1)
mb() {
  awk -v k="$1" -v b="$bash_kib" 'BEGIN{ if (k <= b * 1.05) printf "<%.1f", b * 1.05 / 1024; else printf "%.1f", k / 1024 }'
}

failed=0
printf '%-48s %9s %9s %7s %9s %9s\n' benchmark ours_s ref_s ratio ours_MB ref_MB
for c in bench/cases/*.sh; do
  [[ -n "${1:-}" && "$c" != *"$1"* ]] && continue
  if ! (
    source "$c"
    bench_setup
    note() { if declare -F bench_note >/dev/null; then printf '  %-46s %s\n' "$BENCH_NAME" "$(bench_note)"; fi; }
    if declare -F bench_line >/dev/null; then
      printf '%-48s %s\n' "$BENCH_NAME" "$(bench_line)"
      note
      exit 0
    fi
    refs=("")
    if declare -p BENCH_REFS >/dev/null 2>&1; then refs=("${BENCH_REFS[@]}"); fi
    export -f bench_ours
    read -r os om < <(measure bench_ours)
    status=0
    for ref in "${refs[@]}"; do
      fn=bench_ref${ref:+_$ref}
      name="$BENCH_NAME${ref:+ vs $ref}"
      export -f "$fn"
      read -r rs rm < <(measure "$fn")
      if [[ "$os" == FAILED || "$rs" == FAILED ]]; then
        # Which side failed; no time and no ratio for a run that did not finish.
        printf '%-48s %9s %9s %7s\n' "$name" "${os/#[0-9]*/ok}" "${rs/#[0-9]*/ok}" FAILED
        status=1
        continue
      fi
      ratio=$(awk "BEGIN{ if ($rs > 0) printf \"%.2f\", $os / $rs; else print \"n/a\" }")
      printf '%-48s %9s %9s %7s %9s %9s\n' "$name" "$os" "$rs" "$ratio" "$(mb "$om")" "$(mb "$rm")"
    done
    note
    exit "$status"
  ); then
    failed=1
  fi
done
exit "$failed"
