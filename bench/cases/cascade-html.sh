# Every HTML page of Debian's python3.11-doc (530 pages, linked sheets put inline): the computed
# style of every element, cold sheet cache and warm, against QTextDocument::setHtml of the same
# page texts in the same program (best of three each). The ratio is warm against QTextDocument;
# the cold time and Chromium's style recalculation of the same pages (timed in the page) are
# printed beside.
BENCH_NAME="cascade every element (warm) vs QTextDocument::setHtml"

bench_setup() {
  need_pkg python3.11-doc
  mapfile -t BENCH_PAGES < <(find /usr/share/doc/python3.11/html -name '*.html' | LC_ALL=C sort)
}

bench_line() {
  local cold warm qt chromium
  read -r cold warm qt _ chromium < <("$BENCH_BIN/CascadeHtml" "${BENCH_PAGES[@]}")
  awk "BEGIN{printf \"%9s %9s %7.2f   (cold %ss, %.2f x; chromium recalc %ss)\n\", \"$warm\", \"$qt\", $warm / $qt, \"$cold\", $cold / $qt, \"$chromium\"}"
}
