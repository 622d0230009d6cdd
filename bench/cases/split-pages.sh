# Splitting a large real PDF into files of 50 pages each (the window's "page.split"), against
# qpdf --split-pages=50 on the same file.
BENCH_NAME="split pages: source2e.pdf by 50 vs qpdf --split-pages"

bench_setup() {
  need_pkg qpdf
  export BENCH_IN="$(source2e_pdf)"
  mkdir -p "$BENCH_OUT/split-ours" "$BENCH_OUT/split-ref"
}

bench_ours() { "$BENCH_BIN/SplitPages" "$BENCH_IN" 50 "$BENCH_OUT/split-ours/teil"; }

bench_ref() { qpdf --split-pages=50 "$BENCH_IN" "$BENCH_OUT/split-ref/teil-%d.pdf"; }
