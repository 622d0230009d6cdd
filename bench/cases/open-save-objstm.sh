# Opening a large real PDF and writing it again in full with object streams and a
# cross-reference stream, against qpdf --object-streams=generate.
BENCH_NAME="open+save objstm: source2e.pdf vs qpdf"

bench_setup() {
  need_pkg qpdf
  export BENCH_IN="$(source2e_pdf)"
}

bench_ours() { "$BENCH_BIN/OpenSave" --object-streams "$BENCH_IN" "$BENCH_OUT/open-save-objstm-ours.pdf"; }

bench_ref() { qpdf --object-streams=generate "$BENCH_IN" "$BENCH_OUT/open-save-objstm-ref.pdf"; }
