# Text of every page of the LaTeX sources documentation with the position of each character,
# against pdftotext on the same file (both write the text to a file).
BENCH_NAME="extract text: source2e.pdf vs pdftotext"

bench_setup() {
  need_pkg texlive-latex-base-doc poppler-utils
  local src
  src=$(dpkg -L texlive-latex-base-doc | grep -E '/source2e\.pdf(\.gz)?$' | head -n 1)
  case "$src" in
    *.gz) gunzip -c "$src" > "$BENCH_OUT/source2e.pdf" ;;
    *) cp "$src" "$BENCH_OUT/source2e.pdf" ;;
  esac
  export BENCH_PDF="$BENCH_OUT/source2e.pdf"
}

bench_ours() { "$BENCH_BIN/ExtractText" "$BENCH_PDF" "$BENCH_OUT/ours.txt"; }

bench_ref() { pdftotext "$BENCH_PDF" "$BENCH_OUT/pdftotext.txt"; }
