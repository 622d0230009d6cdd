# RSA-2048 verify vs openssl speed rsa2048.
# openssl speed runs for a fixed time, so this case compares rates: bench_line prints the
# seconds of BENCH_COUNT of our operations, the seconds openssl needs for as many (from its
# rate) and their ratio.
BENCH_NAME="RSA-2048 verify vs openssl speed rsa2048"
BENCH_COUNT=300

bench_setup() { :; }

bench_line() {
  local ours rate ref
  ours=$("$BENCH_BIN/PkSign" rsa-verify "$BENCH_COUNT" | awk '{print $1}')
  # Machine-readable output: "+F<n>:<n>:<bits>:<signs per second>:<verifies per second>".
  rate=$(openssl speed -mr -seconds 2 rsa2048 2>/dev/null | awk -F: '/^\+F[0-9]+:/ {print $5}')
  ref=$(awk "BEGIN{printf \"%.4f\", $BENCH_COUNT / $rate}")
  awk "BEGIN{printf \"%9s %9s %7.2f\n\", \"$ours\", \"$ref\", $ours / $ref}"
}
