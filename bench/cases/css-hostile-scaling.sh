# The style engine's hostile inputs (unclosed comments and blocks, a long value, many
# declarations, custom properties and rules, deep calc( and var( nesting, a var() chain, long
# selectors and lists, many media queries, malformed colours, elements under many rules) at n
# and 2n in one program (best of three each). "ours" is the time at 2n, "ref" twice the time at
# n, summed over all inputs: linear work gives a ratio near 1, quadratic near 2. The input whose
# own ratio is highest is printed beside.
BENCH_NAME="css hostile inputs at 2n vs 2 x at n"

bench_setup() { :; }

bench_line() {
  local out worst
  out=$("$BENCH_BIN/CssHostileScaling" 10000)
  worst=$(grep -v '^total' <<<"$out" | sort -k4 -n -r | head -n 1 | awk '{printf "%s %.2f x", $1, $4}')
  awk -v worst="$worst" '/^total/ {printf "%9.4f %9.4f %7.2f   (highest: %s)\n", $2, $3, $2 / $3, worst}' <<<"$out"
}
