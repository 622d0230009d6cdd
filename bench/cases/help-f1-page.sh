# F1 in a dialog to the help window's painted "pdfa" page (offscreen, the German help pack, a
# fresh process: window, pack, preparation, layout and first complete paint), against headless
# Chromium drawing the same prepared page to a screenshot at the viewer's size.
BENCH_NAME="F1 to the painted help page \"pdfa\" vs chromium --screenshot"

bench_setup() {
  need_pkg chromium
  export BENCH_HELP_HTML="$BENCH_OUT/help-pdfa.html" BENCH_HELP_SIZE
  BENCH_HELP_SIZE=$("$BENCH_BIN/HelpF1Page" html "$BENCH_HELP_HTML" 2>/dev/null | tr ' ' ',')
  [[ $BENCH_HELP_SIZE == *,* ]]
}

bench_ours() { "$BENCH_BIN/HelpF1Page" 2>/dev/null; }

bench_ref() {
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size="$BENCH_HELP_SIZE" \
    --screenshot="$BENCH_OUT/help-pdfa.png" "file://$BENCH_HELP_HTML" >/dev/null 2>&1
}
