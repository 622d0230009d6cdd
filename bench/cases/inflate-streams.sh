# Flate (and the other non-image filters) over every stream of the LaTeX sources
# documentation. qpdf decodes the same streams but also writes the whole file out again,
# so its time includes the writing.
BENCH_NAME="inflate: all streams of source2e.pdf"

bench_setup() {
  export BENCH_IN="$(source2e_pdf)"
}

bench_ours() { "$BENCH_BIN/InflateStreams" "$BENCH_IN"; }

bench_ref() { qpdf --decode-level=generalized "$BENCH_IN" "$BENCH_OUT/out.pdf"; }
