# The mail fixtures (the newsletters), the web fixtures (the help pages) and every HTML page of
# Debian's python3.11-doc: the viewer's preparation (PrepareHtmlDocument,
# mail profile, cold: the prepared-document and layout caches cleared before each page) against `tidy -q`
# of the same files, in the same run (best of three each). The cache-hit time of the same pages
# and our primary-content extraction against Mozilla's Readability over jsdom in Node
# (bench/jsdom-readability.mjs: parse and extraction timed in the script, one pass, since a pass
# takes minutes) are printed beside.
BENCH_NAME="prepare HTML (cold) vs tidy -q"

bench_setup() {
  need_pkg python3.11-doc tidy nodejs
  export BENCH_NPM
  BENCH_NPM=$(npm root -g)
  mapfile -t BENCH_MAIL < <(find "$ROOT/html/css/tests/data/newsletters" -name '*.html' | LC_ALL=C sort)
  mapfile -t BENCH_WEB < <(find "$ROOT/langpack/help" -name '*.html' | LC_ALL=C sort)
  mapfile -t BENCH_DOCS < <(find /usr/share/doc/python3.11/html -name '*.html' | LC_ALL=C sort)
  BENCH_PAGES=("${BENCH_MAIL[@]}" "${BENCH_WEB[@]}" "${BENCH_DOCS[@]}")
}

bench_tidy() {
  local best="" t
  for _ in 1 2 3; do
    t=$( { /usr/bin/time -f %e bash -c 'for f; do tidy -q -o /dev/null "$f" 2>/dev/null || true; done' _ "${BENCH_PAGES[@]}"; } 2>&1 | tail -1)
    if [[ -z $best ]] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}

bench_readability() {
  node "$ROOT/bench/jsdom-readability.mjs" "$BENCH_NPM" "${BENCH_PAGES[@]}"
}

bench_line() {
  local cold hit extract tidy readability
  read -r cold hit extract _ < <("$BENCH_BIN/PrepareHtml" "${BENCH_PAGES[@]}")
  tidy=$(bench_tidy)
  readability=$(bench_readability)
  # A run that printed nothing would leave awk a broken program and the line empty.
  if [[ -z $cold || -z $tidy || -z $readability ]]; then
    echo "FAILED (prepare '$cold', tidy '$tidy', Readability '$readability')"
    return 1
  fi
  awk "BEGIN{printf \"%9s %9s %7.2f   (cache hits %ss; extraction %ss vs Readability %ss, %.2f x; ${#BENCH_MAIL[@]} mail, ${#BENCH_WEB[@]} web, ${#BENCH_DOCS[@]} python pages)\n\", \"$cold\", \"$tidy\", $cold / $tidy, \"$hit\", \"$extract\", \"$readability\", $extract / $readability}"
}
