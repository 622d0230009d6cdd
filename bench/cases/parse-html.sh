# Every HTML page of Debian's python3.11-doc (530 pages, 50 MB): our document parse plus lean
# parse plus serialisation, against npm parse5 parsing the same pages in Node (both warm, best
# of three, in memory); xmllint --html --noout over the same files is printed beside. Each job
# is also printed against its like in parse5 (document and lean parse against parse5's parse,
# serialisation against parse5's serialize of its own trees), and all three against parse5's
# parse plus serialize.
BENCH_NAME="parse HTML (doc+lean+serialise) vs parse5"

bench_setup() {
  need_pkg python3.11-doc libxml2-utils nodejs
  mapfile -t BENCH_PAGES < <(find /usr/share/doc/python3.11/html -name '*.html' | LC_ALL=C sort)
  export BENCH_NPM
  BENCH_NPM=$(npm root -g)
}

bench_line() {
  local total doc lean ser parse serialize both xml t0 t1
  read -r total doc lean ser _ < <("$BENCH_BIN/ParseHtml" "${BENCH_PAGES[@]}")
  read -r parse serialize both _ < <(node "$ROOT/bench/parse5-bench.mjs" "$BENCH_NPM" "${BENCH_PAGES[@]}")
  t0=$(date +%s.%N)
  xmllint --html --noout "${BENCH_PAGES[@]}" 2>/dev/null || true
  t1=$(date +%s.%N)
  xml=$(awk "BEGIN{printf \"%.4f\", $t1 - $t0}")
  awk "BEGIN{printf \"%9s %9s %7.2f   (xmllint --html %ss; document %ss vs parse %.2f x, lean %ss vs parse %.2f x, serialise %ss vs serialize %ss %.2f x, all three vs parse+serialize %ss %.2f x)\n\", \
    \"$total\", \"$parse\", $total / $parse, \"$xml\", \"$doc\", $doc / $parse, \"$lean\", $lean / $parse, \
    \"$ser\", \"$serialize\", $ser / $serialize, \"$both\", $total / $both}"
}
