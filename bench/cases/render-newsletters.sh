# Every newsletter fixture painted into a PNG at 600 px, cold and warm, in one program, with
# QTextBrowser beside; then one `fvhtml render` process and one `chromium --headless
# --screenshot` process per newsletter on the same files. The ratio is our processes against
# Chromium's (the goal is 0.5 or less); the in-program cold and warm times and QTextBrowser's
# are printed beside.
BENCH_NAME="newsletter to PNG at 600 px (fvhtml render) vs chromium --screenshot"

bench_setup() {
  need_pkg chromium
  mapfile -t BENCH_PAGES < <(find "$ROOT/html/css/tests/data/newsletters" -name '*.html' | LC_ALL=C sort)
}

bench_line() {
  local cold warm qt ours chromium
  read -r cold warm qt ours chromium < <("$BENCH_BIN/RenderNewsletters" "${BENCH_PAGES[@]}")
  awk "BEGIN{printf \"%9s %9s %7.2f   (in one program: cold %ss, %.2f x; warm %ss; QTextBrowser %ss; ${#BENCH_PAGES[@]} newsletters)\n\", \"$ours\", \"$chromium\", ($chromium > 0 ? $ours / $chromium : 0), \"$cold\", ($chromium > 0 ? $cold / $chromium : 0), \"$warm\", \"$qt\"}"
}
