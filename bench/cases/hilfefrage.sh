# "--hilfefrage" with a question, from process start to the printed answers (language library
# bound, help pages and chat pack read, index built, three hits ranked), against grep -ril of
# the question's words over the same help pages written out as plain text.
BENCH_NAME="--hilfefrage (one question, index built) vs grep -ril over the help pages"

bench_setup() {
  export BENCH_IN=$BENCH_OUT/hilfefrage
  rm -rf "$BENCH_IN" && mkdir -p "$BENCH_IN"
  local f
  for f in "$ROOT"/langpack/help/de/*.html; do
    sed -e 's/<[^>]*>/ /g' "$f" > "$BENCH_IN/$(basename "$f" .html).txt"
  done
}

bench_ours() { "$BENCH_BIN/../folvane" --hilfefrage "Wie kann ich mehrere Seiten pro Blatt drucken?" --sprache=de >/dev/null; }
bench_ref() {
  local w
  for w in wie kann ich mehrere seiten pro blatt drucken; do grep -ril -- "$w" "$BENCH_IN" >/dev/null || true; done
}
