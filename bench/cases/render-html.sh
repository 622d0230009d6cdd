# The program's help pages and every page of Debian's python3.11-doc (linked sheets put inline):
# loaded into an 800 px viewport and painted into a PNG, cold and warm, in one program, with
# QTextBrowser (setHtml, render, PNG) of the same texts beside; then one `fvhtml render`
# process and one `chromium --headless --screenshot` process per page on the same files. The
# ratio is our processes against Chromium's (the goal is 0.5 or less); the in-program cold and
# warm times and QTextBrowser's are printed beside.
BENCH_NAME="HTML page to PNG at 800 px (fvhtml render) vs chromium --screenshot"

bench_setup() {
  need_pkg python3.11-doc chromium
  mapfile -t BENCH_PAGES < <( { find "$ROOT/langpack/help" -name '*.html'; find /usr/share/doc/python3.11/html -name '*.html'; } | LC_ALL=C sort)
}

bench_line() {
  local cold warm qt ours chromium
  read -r cold warm qt ours chromium < <("$BENCH_BIN/RenderHtml" "${BENCH_PAGES[@]}")
  awk "BEGIN{printf \"%9s %9s %7.2f   (in one program: cold %ss, %.2f x; warm %ss; QTextBrowser %ss; ${#BENCH_PAGES[@]} pages)\n\", \"$ours\", \"$chromium\", $ours / $chromium, \"$cold\", $cold / $chromium, \"$warm\", \"$qt\"}"
}
