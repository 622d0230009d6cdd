# --umwandeln to plain text (layout analysis of every page, reading order, tables) on the first
# 100 pages of the LaTeX sources documentation, against pdftotext -layout on the same file.
BENCH_NAME="--umwandeln .txt: source2e 100 pages vs pdftotext -layout"

bench_setup() {
  need_pkg qpdf poppler-utils
  BENCH_PDF=$BENCH_OUT/source2e-100.pdf
  [[ -s $BENCH_PDF ]] || qpdf --empty --pages "$(source2e_pdf)" 1-100 -- "$BENCH_PDF"
  BENCH_FOLVANE=$ROOT/build/folvane
  export BENCH_PDF BENCH_FOLVANE
}

bench_ours() { "$BENCH_FOLVANE" --umwandeln "$BENCH_PDF" "$BENCH_OUT/ours-export.txt" >/dev/null; }
bench_ref() { pdftotext -layout "$BENCH_PDF" "$BENCH_OUT/pdftotext-layout.txt"; }
