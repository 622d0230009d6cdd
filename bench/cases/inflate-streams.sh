# Flate (and the other non-image filters) over every stream of the LaTeX sources
# documentation. qpdf decodes the same streams but also writes the whole file out again,
# so its time includes the writing.
BENCH_NAME="inflate: all streams of source2e.pdf"

bench_setup() {
  need_pkg texlive-latex-base-doc
  local src
  src=$(dpkg -L texlive-latex-base-doc | grep -E '/source2e\.pdf(\.gz)?$' | head -n 1)
  case "$src" in
    *.gz) gunzip -c "$src" > "$BENCH_OUT/source2e.pdf" ;;
    *) cp "$src" "$BENCH_OUT/source2e.pdf" ;;
  esac
  export BENCH_IN="$BENCH_OUT/source2e.pdf"
}

bench_ours() { "$BENCH_BIN/InflateStreams" "$BENCH_IN"; }

bench_ref() { qpdf --decode-level=generalized "$BENCH_IN" "$BENCH_OUT/out.pdf"; }
