# Every HTML page of Debian's python3.11-doc (530 pages, linked sheets put inline): the layout
# blocks, cold (no parsed sheet reused) and through the layout cache, against
# QTextDocument::setHtml plus documentSize() of the same page texts at the same width, in the
# same program (best of three each). The ratio is cold against QTextDocument; the cached time
# is printed beside, with how many pages the cache holds at the end: its 64 MiB bound holds a
# few dozen of them (all pages' block arrays take about 600 MiB), so a pass in page order finds
# none, and the pages it holds are timed apart, cold and cached.
BENCH_NAME="layout blocks (cold) vs QTextDocument::setHtml+documentSize"

bench_setup() {
  need_pkg python3.11-doc
  mapfile -t BENCH_PAGES < <(find /usr/share/doc/python3.11/html -name '*.html' | LC_ALL=C sort)
}

bench_line() {
  local cold cached qt entries heldcold heldcached mib
  read -r cold cached qt _ entries heldcold heldcached mib < <("$BENCH_BIN/BuildHtmlLayout" "${BENCH_PAGES[@]}")
  awk "BEGIN{printf \"%9s %9s %7.2f   (cached %ss, %.3f x; %s of ${#BENCH_PAGES[@]} pages held, %s MiB for all; held pages %ss cold, %ss cached)\n\", \"$cold\", \"$qt\", $cold / $qt, \"$cached\", $cached / $qt, \"$entries\", \"$mib\", \"$heldcold\", \"$heldcached\"}"
}
