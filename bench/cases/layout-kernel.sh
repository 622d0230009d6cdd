# The HTML layout kernel over generated flex trees (60 rows of 12 fixed-size items, the first
# item of each row nested 3 levels deeper: about 1,000 boxes), against npm yoga-layout laying out
# the same trees in Node (both warm, best of three, 20 layouts a pass; yoga's time includes
# building its node tree, ours building the fragment tree).
BENCH_NAME="layout kernel (flex trees) vs yoga-layout"

bench_setup() {
  need_pkg nodejs
  export BENCH_NPM
  BENCH_NPM=$(npm root -g)
}

bench_line() {
  local ours ref
  ours=$("$BENCH_BIN/LayoutKernel" 60 12 3 20 | awk '{print $1}')
  ref=$(node "$ROOT/bench/yoga-layout-bench.mjs" "$BENCH_NPM" 60 12 3 20 | awk '{print $1}')
  awk "BEGIN{printf \"%9s %9s %7.2f\n\", \"$ours\", \"$ref\", $ours / $ref}"
}
