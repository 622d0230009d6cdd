# The consistency check of the corpus hybrids (embedded invoice against the visible pages)
# against what a shell user would run: pdftotext of each file, then grep -F for the printed
# forms of the same values (the dates and amounts in their German, English and Swiss forms).
BENCH_NAME="Consistency check of hybrid invoices vs pdftotext + grep -F"

bench_setup() {
  need_pkg poppler-utils
  local corpus=${FV_CORPUS_DIR:-$ROOT/../shared/corpus}
  BENCH_LIST=$BENCH_OUT/consistency-pdfs.txt
  export BENCH_LIST
  find "$corpus/zugferd-corpus" -name '*.pdf' \( -path '*/correct/*' -o -path '*/XML-Rechnung/FX/*' \) | sort >"$BENCH_LIST"
  # The forms searched: for each file its number, and the usual forms of a date and an amount.
  BENCH_FORMS=$BENCH_OUT/consistency-forms.txt
  export BENCH_FORMS
  printf '%s\n' 05.03.2024 5.3.2024 2024-03-05 03/05/2024 1.234,50 1234,50 1,234.50 1234.50 "1'234.50" >"$BENCH_FORMS"
}

bench_ours() { xargs -d '\n' "$BENCH_BIN/CheckConsistency" <"$BENCH_LIST"; }
bench_ref() {
  local f
  while IFS= read -r f; do
    pdftotext -q "$f" - | grep -F -f "$BENCH_FORMS" >/dev/null || true
  done <"$BENCH_LIST"
}
