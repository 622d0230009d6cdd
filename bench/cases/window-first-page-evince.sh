# Start to the first painted page of source2e.pdf as a user sees it: the program (with its side
# panels, as a user starts it) against Evince, on the same Xvfb screen (1280 x 1024, openbox),
# judged by the same watcher (FirstPaintWatch): the time from the start until the page's author
# names show on the screen. Median of five interleaved runs, each with a fresh settings folder;
# memory is each viewer's peak at that moment.
BENCH_NAME="window first page source2e.pdf vs evince"

bench_setup() {
  need_pkg evince xvfb openbox x11-utils
  export BENCH_PDF="$(source2e_pdf)"
  export FV_FIRST_DIR="$BENCH_OUT/window-first-page"
  mkdir -p "$FV_FIRST_DIR"
}

# first_paint_run <ours|ref>: one start; prints "ms kib".
first_paint_run() {
  local out
  fresh_viewer_dirs "$FV_FIRST_DIR"
  if [[ "$1" == ours ]]; then
    # Maximised, page width: the names stand in this rectangle.
    out=$(XDG_RUNTIME_DIR="$FV_FIRST_DIR/run" HOME="$FV_FIRST_DIR/home" \
      "$BENCH_BIN/FirstPaintWatch" 690 610 180 100 490 120 -- \
      "$BENCH_BIN/../folvane" --config="$FV_FIRST_DIR/config" "$BENCH_PDF" 2>/dev/null) || return 1
  else
    # Evince's own window (670 x 610, centred, automatic zoom).
    out=$(XDG_RUNTIME_DIR="$FV_FIRST_DIR/run" HOME="$FV_FIRST_DIR/home" \
      "$BENCH_BIN/FirstPaintWatch" 650 440 130 120 280 120 -- evince "$BENCH_PDF" 2>/dev/null) || return 1
  fi
  sed -n 's/^first page painted: \([0-9]*\) ms.*peak \([0-9]*\) KiB$/\1 \2/p' <<<"$out"
}

bench_line() {
  local i o r os=() rs=() okib=0 rkib=0 ms kib
  x_screen_start "$FV_FIRST_DIR" || { echo FAILED; return 1; }
  for i in 1 2 3 4 5; do
    read -r ms kib < <(first_paint_run ours) || { echo FAILED; x_screen_stop; return 1; }
    [[ -n "$ms" ]] || { echo FAILED; x_screen_stop; return 1; }
    os+=("$ms"); (( kib > okib )) && okib=$kib
    read -r ms kib < <(first_paint_run ref) || { echo FAILED; x_screen_stop; return 1; }
    [[ -n "$ms" ]] || { echo FAILED; x_screen_stop; return 1; }
    rs+=("$ms"); (( kib > rkib )) && rkib=$kib
  done
  x_screen_stop
  o=$(printf '%s\n' "${os[@]}" | sort -n | sed -n 3p)
  r=$(printf '%s\n' "${rs[@]}" | sort -n | sed -n 3p)
  awk -v o="$o" -v r="$r" -v a="$okib" -v b="$rkib" -v all="${os[*]} | ${rs[*]}" 'BEGIN{
    printf "%9.3f %9.3f %7.2f %9.1f %9.1f  (runs ms: %s)", o / 1000, r / 1000, (r > 0 ? o / r : 0), a / 1024, b / 1024, all }'
}
