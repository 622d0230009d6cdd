# The facts of a large document on the command line (source2e.pdf, 1,221 pages): a command's
# start plus reading the cross-reference table and the page tree. folvane --info against
# mutool info, which reads the same facts; memory is one run's peak.
BENCH_NAME="--info source2e.pdf vs mutool info"

bench_setup() {
  need_pkg mupdf-tools
  export BENCH_PDF="$(source2e_pdf)"
}

bench_ours() { "$BENCH_BIN/../folvane" --info "$BENCH_PDF" >/dev/null; }

bench_ref() { mutool info "$BENCH_PDF" >/dev/null; }
