# Opening a large real PDF and writing it again in full with object streams and a
# cross-reference stream, against qpdf --object-streams=generate.
BENCH_NAME="open+save objstm: source2e.pdf vs qpdf"

bench_setup() {
  need_pkg texlive-latex-base-doc qpdf
  local src
  src=$(dpkg -L texlive-latex-base-doc | grep -E '/source2e\.pdf(\.gz)?$' | head -n 1)
  case "$src" in
    *.gz) gunzip -c "$src" > "$BENCH_OUT/source2e.pdf" ;;
    *) cp "$src" "$BENCH_OUT/source2e.pdf" ;;
  esac
  export BENCH_IN="$BENCH_OUT/source2e.pdf"
}

bench_ours() { "$BENCH_BIN/OpenSave" --object-streams "$BENCH_IN" "$BENCH_OUT/open-save-objstm-ours.pdf"; }

bench_ref() { qpdf --object-streams=generate "$BENCH_IN" "$BENCH_OUT/open-save-objstm-ref.pdf"; }
