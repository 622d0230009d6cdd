# Opening a large real PDF and loading every object of its cross-reference table, against
# qpdf's full check of the same file (qpdf also decodes every stream and walks the pages, so
# it does more work than we do here).
BENCH_NAME="open+load all objects: source2e.pdf vs qpdf --check"

bench_setup() {
  need_pkg texlive-latex-base-doc qpdf
  local src
  src=$(dpkg -L texlive-latex-base-doc | grep -E '/source2e\.pdf(\.gz)?$' | head -n 1)
  case "$src" in
    *.gz) gunzip -c "$src" > "$BENCH_OUT/source2e.pdf" ;;
    *) cp "$src" "$BENCH_OUT/source2e.pdf" ;;
  esac
  export BENCH_PDF="$BENCH_OUT/source2e.pdf"
}

bench_ours() { "$BENCH_BIN/OpenLoad" "$BENCH_PDF"; }

bench_ref() { qpdf --check "$BENCH_PDF"; }
