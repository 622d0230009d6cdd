# P-256 ECDSA sign vs openssl speed ecdsap256.
# openssl speed runs for a fixed time, so this case compares rates: bench_line prints the
# seconds of BENCH_COUNT of our operations, the seconds openssl needs for as many (from its
# rate) and their ratio.
BENCH_NAME="P-256 ECDSA sign vs openssl speed ecdsap256"
BENCH_COUNT=30

bench_setup() { :; }

bench_line() {
  local ours rate ref
  ours=$("$BENCH_BIN/PkSign" ec-sign "$BENCH_COUNT" | awk '{print $1}')
  # Machine-readable output: "+F<n>:<n>:<bits>:<signs per second>:<verifies per second>".
  rate=$(openssl speed -mr -seconds 2 ecdsap256 2>/dev/null | awk -F: '/^\+F[0-9]+:/ {print $4}')
  ref=$(awk "BEGIN{printf \"%.4f\", $BENCH_COUNT / $rate}")
  awk "BEGIN{printf \"%9s %9s %7.2f\n\", \"$ours\", \"$ref\", $ours / $ref}"
}
