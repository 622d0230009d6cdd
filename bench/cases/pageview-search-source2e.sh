# Searching a whole document from the page view (text of every page, all matches with their
# quads) against what a user would run instead: pdftotext of the whole file piped into grep.
BENCH_NAME="page view search: source2e.pdf vs pdftotext | grep"

bench_setup() {
  need_pkg poppler-utils grep
  export BENCH_PDF="$(source2e_pdf)"
}

bench_ours() { "$BENCH_BIN/PageView" "$BENCH_PDF" search "macro" >/dev/null; }

bench_ref() { pdftotext -layout "$BENCH_PDF" - | grep -o "macro" | wc -l >/dev/null; }
