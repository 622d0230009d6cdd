# The pages of Debian's python3.11-doc without tables and the program's own help pages (linked
# sheets put inline): HTML to the paint scene at 800 px (layout blocks, kernel, paint items),
# cold and warm, against QTextDocument::setHtml + setTextWidth(800) + documentSize() of the same
# page texts in the same program (best of three each). The ratio is cold against QTextDocument;
# Chromium's forced layout of the same pages in 800 px frames (timed in the page) is printed
# beside.
BENCH_NAME="paint scene at 800 px (cold) vs QTextDocument layout"

bench_setup() {
  need_pkg python3.11-doc
  mapfile -t BENCH_PAGES < <( { find /usr/share/doc/python3.11/html -name '*.html' -exec grep -L '<table' {} +;
                                find "$ROOT/langpack/help" -name '*.html' -exec grep -L '<table' {} +; } | LC_ALL=C sort)
}

bench_line() {
  local cold warm qt items chromium
  read -r cold warm qt items chromium < <("$BENCH_BIN/BuildScene" "${BENCH_PAGES[@]}")
  awk "BEGIN{printf \"%9s %9s %7.2f   (warm %ss, %.2f x; ${#BENCH_PAGES[@]} pages, %s items; chromium forced layout %ss)\n\", \"$cold\", \"$qt\", $cold / $qt, \"$warm\", $warm / $qt, \"$items\", \"$chromium\"}"
}
