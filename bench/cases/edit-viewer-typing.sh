# Typing 1,000 characters at the end of a paragraph of an editable page in the HTML viewer
# (offscreen): each key through the viewer's key path to a host that edits its document and
# hands it back in place (full load when declined), painted at once; against headless Chromium
# typing the same text into the same page's contenteditable with npm playwright-core
# (keyboard.type), timed in the page from keydown to the end of the input event with the layout
# forced. Time per key, best of three each. Our time without the paint and the keys that took
# the full load are printed beside.
BENCH_NAME="editable viewer typing per key vs Chromium contenteditable (playwright-core)"

bench_setup() {
  need_pkg nodejs chromium
  export BENCH_NPM
  BENCH_NPM=$(npm root -g)
  [[ -d "$BENCH_NPM/playwright-core" ]] || { echo "playwright-core missing (npm install -g playwright-core)" >&2; return 1; }
}

bench_line() {
  local page line ours nopaint full ref
  page="$BENCH_OUT/edit-typing.html"
  line=$("$BENCH_BIN/EditViewer" --typing "$page" 2>/dev/null)
  read -r ours nopaint full <<<"$line"
  ref=$(node "$ROOT/bench/playwright-editable.mjs" "$BENCH_NPM" "$page")
  awk "BEGIN{printf \"%9s %9s %7.3f   (without paint %ss, %.3f x; %s keys loaded in full)\n\", \"$ours\", \"$ref\", $ours / $ref, \"$nopaint\", $nopaint / $ref, \"$full\"}"
}
