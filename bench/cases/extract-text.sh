# Text of every page of the LaTeX sources documentation with the position of each character,
# against mutool draw -F txt (the fastest peer) on the same file; both write the text to a file.
BENCH_NAME="extract text: source2e.pdf vs mutool draw -F txt"

bench_setup() {
  need_pkg mupdf-tools
  export BENCH_PDF="$(source2e_pdf)"
}

bench_ours() { "$BENCH_BIN/ExtractText" "$BENCH_PDF" "$BENCH_OUT/ours.txt"; }

bench_ref() { mutool draw -q -F txt -o "$BENCH_OUT/mutool.txt" "$BENCH_PDF"; }
