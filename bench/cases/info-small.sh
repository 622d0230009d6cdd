# The facts of a one-page document on the command line: almost all of it is the start of the
# program (the libraries it loads), which a user pays at every call on a small file. folvane
# --info against qpdf --show-npages and mutool info; a hundred calls per run, so that the
# timer's 10 ms steps are a few per cent of the times, not a tenth; memory is one call's peak.
BENCH_NAME="--info one page x100"
BENCH_REFS=(qpdf mutool)

bench_setup() {
  need_pkg qpdf mupdf-tools
  export BENCH_PDF="$(source2e_pages 1)"
}

bench_ours() { for _ in $(seq 100); do "$BENCH_BIN/../folvane" --info "$BENCH_PDF" >/dev/null; done; }
bench_ref_qpdf() { for _ in $(seq 100); do qpdf --show-npages "$BENCH_PDF" >/dev/null; done; }
bench_ref_mutool() { for _ in $(seq 100); do mutool info "$BENCH_PDF" >/dev/null; done; }
