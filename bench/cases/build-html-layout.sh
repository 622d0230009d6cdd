# Every HTML page of Debian's python3.11-doc (530 pages, linked sheets put inline): the layout
# blocks, cold (no parsed sheet reused) and through the layout cache, against
# QTextDocument::setHtml plus documentSize() of the same page texts at the same width, in the
# same program (best of three each). The ratio is cold against QTextDocument; the cached time
# is printed beside, with how many pages the cache holds at the end: its 64 MiB bound holds a
# few dozen of them (all pages' block arrays take about 600 MiB), so a pass in page order finds
# none, and the pages it holds are timed apart, cold and cached. Chromium's `--dump-dom` of the
# same files (one process a page, wall time summed) is printed beside.
BENCH_NAME="layout blocks (cold) vs QTextDocument::setHtml+documentSize"

bench_setup() {
  need_pkg python3.11-doc chromium
  mapfile -t BENCH_PAGES < <(find /usr/share/doc/python3.11/html -name '*.html' | LC_ALL=C sort)
}

# Seconds of one `chromium --headless --dump-dom` process per page, summed; -1 when one failed.
bench_chromium_dump_dom() {
  local f start end
  start=$(date +%s.%N)
  for f in "${BENCH_PAGES[@]}"; do
    chromium --headless --no-sandbox --disable-gpu --user-data-dir="$BENCH_OUT/dump-dom-profile" --dump-dom "file://$f" \
      >/dev/null 2>&1 || { echo -1; return; }
  done
  end=$(date +%s.%N)
  awk "BEGIN{printf \"%.2f\", $end - $start}"
}

bench_line() {
  local cold cached qt entries heldcold heldcached mib chromium
  read -r cold cached qt _ entries heldcold heldcached mib < <("$BENCH_BIN/BuildHtmlLayout" "${BENCH_PAGES[@]}")
  chromium=$(bench_chromium_dump_dom)
  awk "BEGIN{printf \"%9s %9s %7.2f   (cached %ss, %.3f x; %s of ${#BENCH_PAGES[@]} pages held, %s MiB for all; held pages %ss cold, %ss cached; chromium --dump-dom %ss)\n\", \"$cold\", \"$qt\", $cold / $qt, \"$cached\", $cached / $qt, \"$entries\", \"$mib\", \"$heldcold\", \"$heldcached\", \"$chromium\"}"
}
