# Text of every page of the LaTeX sources documentation with the position of each character,
# against pdftotext on the same file (both write the text to a file).
BENCH_NAME="extract text: source2e.pdf vs pdftotext"

bench_setup() {
  need_pkg poppler-utils
  export BENCH_PDF="$(source2e_pdf)"
}

bench_ours() { "$BENCH_BIN/ExtractText" "$BENCH_PDF" "$BENCH_OUT/ours.txt"; }

bench_ref() { pdftotext "$BENCH_PDF" "$BENCH_OUT/pdftotext.txt"; }
