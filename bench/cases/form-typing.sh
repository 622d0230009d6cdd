# Typing 1,000 characters into a text field of the HTML viewer (offscreen), each key through the
# viewer's key path and painted, against headless Chromium typing the same text into the same
# field with npm playwright-core (keyboard.type), time per key (best of three each). The mean
# paint time per key from the viewer's paint metrics is printed beside.
BENCH_NAME="form field typing per key vs Chromium (playwright-core)"

bench_setup() {
  need_pkg nodejs chromium
  export BENCH_NPM
  BENCH_NPM=$(npm root -g)
  [[ -d "$BENCH_NPM/playwright-core" ]] || { echo "playwright-core missing (npm install -g playwright-core)" >&2; return 1; }
}

bench_line() {
  local page line ours paint ref
  page="$BENCH_OUT/form-typing.html"
  line=$("$BENCH_BIN/FormTyping" "$page")
  read -r ours paint <<<"$line"
  ref=$(node "$ROOT/bench/playwright-typing.mjs" "$BENCH_NPM" "$page")
  awk "BEGIN{printf \"%9s %9s %7.3f   (paint per key %ss)\n\", \"$ours\", \"$ref\", $ours / $ref, \"$paint\"}"
}
