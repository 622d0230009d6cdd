# Every text block of Debian's python3.11-doc pages (530 pages) laid out into lines at 800 px:
# the engine's line layout against QTextLayout breaking the same text in the block's font, in
# the same program (best of three each, both warm).
BENCH_NAME="line layout of python docs at 800 px vs QTextLayout"

bench_setup() {
  need_pkg python3.11-doc
  mapfile -t BENCH_PAGES < <(find /usr/share/doc/python3.11/html -name '*.html' | LC_ALL=C sort)
}

bench_line() {
  local ours qt blocks tokens
  read -r ours qt blocks tokens < <("$BENCH_BIN/MeasureText" "${BENCH_PAGES[@]}")
  awk "BEGIN{printf \"%9s %9s %7.2f   (%s blocks, %s tokens)\n\", \"$ours\", \"$qt\", $ours / $qt, \"$blocks\", \"$tokens\"}"
}
