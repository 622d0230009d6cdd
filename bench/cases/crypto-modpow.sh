# A 2,048-bit ModPow with a full-length exponent against openssl's RSA-2048 signing rate.
# openssl speed runs for a fixed time, so this case compares rates: bench_line prints the
# seconds of BENCH_COUNT of our ModPows, the seconds openssl needs for as many signatures
# (from its sign rate) and their ratio.
BENCH_NAME="ModPow 2048 vs RSA-2048 sign"
BENCH_COUNT=30

bench_setup() { :; }

bench_line() {
  local ours rate ref
  ours=$("$BENCH_BIN/ModPow" "$BENCH_COUNT" | awk '{print $1}')
  # Machine-readable output: "+F2:<n>:<bits>:<signs per second>:<verifies per second>".
  rate=$(openssl speed -mr -seconds 2 rsa2048 2>/dev/null | awk -F: '/^\+F2:/ {print $4}')
  ref=$(awk "BEGIN{printf \"%.4f\", $BENCH_COUNT / $rate}")
  awk "BEGIN{printf \"%9s %9s %7.2f\n\", \"$ours\", \"$ref\", $ours / $ref}"
}
