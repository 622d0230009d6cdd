# Tokenising and parsing every top-level object of a large real PDF, against qpdf's full check
# of the same file (qpdf also decodes streams and walks the pages, so it does more work).
BENCH_NAME="parse all objects: source2e.pdf vs qpdf --check"

bench_setup() {
  need_pkg texlive-latex-base-doc qpdf
  local src=/usr/share/doc/texlive-doc/latex/base/source2e.pdf
  if [[ -f "$src" ]]; then
    cp "$src" "$BENCH_OUT/source2e.pdf"
  else
    gunzip -c "$src.gz" > "$BENCH_OUT/source2e.pdf"
  fi
  export BENCH_PDF="$BENCH_OUT/source2e.pdf"
}

bench_ours() {
  "$BENCH_BIN/ParseObjects" "$BENCH_PDF"
}

bench_ref() {
  qpdf --check "$BENCH_PDF"
}
