# Page scripts: the static script pass over the pages of its Chromium comparison (element
# variables, attributes, dataset, style, class lists, tree changes, matchMedia, selector chains,
# start-up callbacks) against npm jsdom running the same scripts (runScripts "dangerously", timers
# on virtual time, serialised), seconds per pass over all pages; and, on the note line, the
# expression evaluator alone on an expression table against QJSEngine (Qt Qml), seconds per
# round of the table. Both warm, best of three.
BENCH_NAME="page scripts: static pass vs jsdom"

bench_setup() {
  need_pkg nodejs qt6-declarative-dev
  export BENCH_NPM
  BENCH_NPM=$(npm root -g)
}

bench_line() {
  local out ours ref pages="$BENCH_OUT/page-scripts"
  mkdir -p "$pages"
  rm -f "$pages/engine.txt"
  # A failed pass or a disagreement between the engines must not pass for a fast time.
  if ! out=$("$BENCH_BIN/PageScripts" "$ROOT/html/binding/tests/FvHtml.ScriptPass.Oracle.Test.cpp" "$pages" 2>"$pages/stderr.txt"); then
    cat "$pages/stderr.txt" >&2
    echo FAILED
    return 1
  fi
  ours=$(sed -n 1p <<<"$out")
  sed -n 2p <<<"$out" >"$pages/engine.txt"
  ref=$(node "$ROOT/bench/jsdom-scripts.mjs" "$BENCH_NPM" 10 1000 "$pages"/page-*.html | awk '{print $1}')
  awk "BEGIN{printf \"%9s %9s %7.3f\n\", \"$ours\", \"$ref\", $ours / $ref}"
}

bench_note() {
  if [[ ! -s "$BENCH_OUT/page-scripts/engine.txt" ]]; then
    echo "expressions vs QJSEngine: FAILED"
    return
  fi
  read -r ours ref <"$BENCH_OUT/page-scripts/engine.txt"
  awk "BEGIN{printf \"expressions vs QJSEngine: %s s %s s per round, ratio %.3f\", \"$ours\", \"$ref\", $ours / $ref}"
}
