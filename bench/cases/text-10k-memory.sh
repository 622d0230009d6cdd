# Text of every page of source2e.pdf repeated to 10,000 pages (the scaling case's file): time
# and above all peak memory of folvane --text against pdftotext and mutool.
BENCH_NAME="--text 10k pages (memory)"
BENCH_REFS=(pdftotext mutool)

bench_setup() {
  need_pkg poppler-utils mupdf-tools
  export BENCH_PDF="$(source2e_pages 10000)"
}

bench_ours() { "$BENCH_BIN/../folvane" --text "$BENCH_PDF" >/dev/null; }
bench_ref_pdftotext() { pdftotext "$BENCH_PDF" - >/dev/null; }
bench_ref_mutool() { mutool draw -q -F txt -o "$BENCH_OUT/text-10k-mutool.txt" "$BENCH_PDF"; }
