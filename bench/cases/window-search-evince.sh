# Searching source2e.pdf in the window as a user does, against Evince, on the same Xvfb screen
# (1280 x 1024, openbox): start the viewer on the file (FirstPaintWatch waits for the first
# page), let it settle, press the search field's key (Ctrl+F in both), type "macro" (on 327 of
# the 1,221 pages, about 800 times) and Enter. The time runs from the first typed letter until
# the viewer's CPU time stops growing; memory is read from the viewer itself right after: its
# peak (VmHWM) in the columns, what it still holds (VmRSS) in the note. Median of three
# interleaved runs, each with a fresh settings folder. Okular is left out (too large to install
# for a benchmark run); its reference is the figure measured once after the same search beside
# Evince: 679 MB (Evince 205 MB).
BENCH_NAME="window search source2e.pdf vs evince"

bench_setup() {
  need_pkg evince xvfb openbox x11-utils xdotool
  export BENCH_PDF="$(source2e_pdf)"
  export FV_SEARCH_DIR="$BENCH_OUT/window-search"
  export FV_SEARCH_WORD=macro
  mkdir -p "$FV_SEARCH_DIR"
}

# viewer_cpu: the viewer's CPU time so far (user + system, in clock ticks, all threads).
viewer_cpu() {
  local stat rest
  read -r stat <"/proc/$FV_VIEWER_PID/stat" || return 1
  # The name in brackets may hold spaces; the fields after it are fixed.
  rest=${stat##*) }
  read -r -a f <<<"$rest"
  echo $((f[11] + f[12]))
}

# viewer_settle: waits until the viewer has used no more than a tick of CPU per look for a second
# (a blinking text cursor costs a tick now and then; work costs several per look) and prints the
# time in microseconds of the last busy look. Gives up after 300 s. With "work", fails when the
# viewer did nothing at all: keys that started no search must not pass for a fast one.
viewer_settle() {
  local cpu last now busy i worked=0
  last=$(viewer_cpu) || return 1
  busy=${EPOCHREALTIME/./}
  for ((i = 0; i < 6000; i++)); do
    sleep 0.05
    cpu=$(viewer_cpu) || return 1
    now=${EPOCHREALTIME/./}
    (( cpu - last > 1 )) && { busy=$now; worked=1; }
    last=$cpu
    if (( now - busy >= 1000000 )); then
      [[ "${1:-}" == work && $worked == 0 ]] && return 1
      echo "$busy"
      return 0
    fi
  done
  return 1
}

# viewer_kib <field>: a line of the viewer's /proc status (VmHWM, VmRSS) in KiB.
viewer_kib() { sed -n "s/^$1:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$FV_VIEWER_PID/status"; }

# window_search_after: runs inside FirstPaintWatch once the first page shows; prints
# "search: <ms> ms, peak <kib> KiB, rss <kib> KiB, rss before <kib> KiB".
window_search_after() {
  local win start end before
  viewer_settle >/dev/null || return 1
  before=$(viewer_kib VmRSS)
  # Keys go to the focused window: the viewer's own, should a helper window have taken the focus.
  win=$(xdotool search --onlyvisible --pid "$FV_VIEWER_PID" 2>/dev/null | tail -n 1)
  [[ -n "$win" ]] && xdotool windowactivate --sync "$win" 2>/dev/null
  xdotool key ctrl+f
  sleep 0.5
  start=${EPOCHREALTIME/./}
  xdotool type --delay 20 "$FV_SEARCH_WORD"
  xdotool key Return
  end=$(viewer_settle work) || return 1
  printf 'search: %d ms, peak %s KiB, rss %s KiB, rss before %s KiB\n' $(((end - start) / 1000)) \
    "$(viewer_kib VmHWM)" "$(viewer_kib VmRSS)" "$before"
}

# search_run <ours|ref>: one start and search; prints "ms peak_kib rss_kib before_kib".
search_run() {
  local out
  fresh_viewer_dirs "$FV_SEARCH_DIR"
  if [[ "$1" == ours ]]; then
    # The rectangles are those of the first-page case (window-first-page-evince.sh).
    out=$(XDG_RUNTIME_DIR="$FV_SEARCH_DIR/run" HOME="$FV_SEARCH_DIR/home" \
      "$BENCH_BIN/FirstPaintWatch" --then window_search_after 690 610 180 100 490 120 -- \
      "$BENCH_BIN/../folvane" --config="$FV_SEARCH_DIR/config" "$BENCH_PDF" 2>>"$FV_SEARCH_DIR/log") || return 1
  else
    out=$(XDG_RUNTIME_DIR="$FV_SEARCH_DIR/run" HOME="$FV_SEARCH_DIR/home" \
      "$BENCH_BIN/FirstPaintWatch" --then window_search_after 650 440 130 120 280 120 -- \
      evince "$BENCH_PDF" 2>>"$FV_SEARCH_DIR/log") || return 1
  fi
  sed -n 's/^search: \([0-9]*\) ms, peak \([0-9]*\) KiB, rss \([0-9]*\) KiB, rss before \([0-9]*\) KiB$/\1 \2 \3 \4/p' <<<"$out"
}

bench_line() {
  local i o r os=() rs=() okib=0 rkib=0 orss=0 rrss=0 obefore=0 rbefore=0 ms kib rss before
  export -f viewer_cpu viewer_settle viewer_kib window_search_after
  # The viewers' messages, for a run that fails.
  rm -f "$FV_SEARCH_DIR/log"
  x_screen_start "$FV_SEARCH_DIR" || { echo FAILED; return 1; }
  for i in 1 2 3; do
    read -r ms kib rss before < <(search_run ours) || { echo FAILED; x_screen_stop; return 1; }
    [[ -n "$ms" ]] || { echo FAILED; x_screen_stop; return 1; }
    os+=("$ms"); (( kib > okib )) && okib=$kib; (( rss > orss )) && orss=$rss; (( before > obefore )) && obefore=$before
    read -r ms kib rss before < <(search_run ref) || { echo FAILED; x_screen_stop; return 1; }
    [[ -n "$ms" ]] || { echo FAILED; x_screen_stop; return 1; }
    rs+=("$ms"); (( kib > rkib )) && rkib=$kib; (( rss > rrss )) && rrss=$rss; (( before > rbefore )) && rbefore=$before
  done
  x_screen_stop
  o=$(printf '%s\n' "${os[@]}" | sort -n | sed -n 2p)
  r=$(printf '%s\n' "${rs[@]}" | sort -n | sed -n 2p)
  # For the note, which run.sh prints on the next line.
  printf '%s %s %s %s\n' "$orss" "$rrss" "$obefore" "$rbefore" >"$FV_SEARCH_DIR/note"
  awk -v o="$o" -v r="$r" -v a="$okib" -v b="$rkib" -v all="${os[*]} | ${rs[*]}" 'BEGIN{
    printf "%9.3f %9.3f %7.2f %9.1f %9.1f  (runs ms: %s)", o / 1000, r / 1000, (r > 0 ? o / r : 0), a / 1024, b / 1024, all }'
}

bench_note() {
  local orss rrss obefore rbefore
  read -r orss rrss obefore rbefore <"$FV_SEARCH_DIR/note" || return 0
  awk -v a="$orss" -v b="$rrss" -v c="$obefore" -v d="$rbefore" 'BEGIN{
    printf "RSS after the search: ours %.1f MB, evince %.1f MB (ratio %.2f; before it %.1f and %.1f MB;", \
      a / 1024, b / 1024, (b > 0 ? a / b : 0), c / 1024, d / 1024
    printf " Okular 679 MB measured once beside Evince 205 MB)" }'
}
