# Opening a large real PDF and writing it again in full with a cross-reference table, against
# mutool clean doing the same (the fastest peer; it keeps object streams out unless asked, like
# we do here).
BENCH_NAME="open+save full: source2e.pdf vs mutool clean"

bench_setup() {
  need_pkg mupdf-tools
  export BENCH_IN="$(source2e_pdf)"
}

bench_ours() { "$BENCH_BIN/OpenSave" "$BENCH_IN" "$BENCH_OUT/open-save-ours.pdf"; }

bench_ref() { mutool clean "$BENCH_IN" "$BENCH_OUT/open-save-ref.pdf"; }
