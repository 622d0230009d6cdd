# The capture's amount, date and VAT-rate finders over the page text of the corpus's PDF
# invoices (as folvane --text prints it, repeated to 20 copies), against grep -P -o with the
# same patterns over the same text.
BENCH_NAME="Capture finders, invoice page text"

bench_setup() {
  local corpus=${FV_CORPUS_DIR:-$ROOT/../shared/corpus}
  BENCH_FILE=$BENCH_OUT/invoice-page-text.txt
  export BENCH_FILE
  [[ -s $BENCH_FILE ]] && return 0
  local one=$BENCH_OUT/invoice-page-text-1.txt f i
  : >"$one"
  while IFS= read -r f; do
    "$ROOT/build/folvane" --text "$f" >>"$one" 2>/dev/null || true
  done < <(find "$corpus/zugferd-corpus" -name '*.pdf' | sort)
  for ((i = 0; i < 20; i++)); do cat "$one"; done >"$BENCH_FILE"
}

bench_ours() { "$BENCH_BIN/ParseFinders" "$BENCH_FILE"; }
bench_ref() {
  grep -P -o "\(?[-+]?\d{1,3}(?:[.,' ]\d{3})*(?:[.,]\d{1,4})?\)?-?" "$BENCH_FILE" | wc -l
  grep -P -o '\d{4}-\d{2}-\d{2}|\d{1,2}[./-]\d{1,2}[./-]\d{2,4}|\d{1,2}\.?\s+\p{L}{3,12}\.?\s+\d{4}' "$BENCH_FILE" | wc -l
  grep -P -o '(\d{1,2}(?:[.,]\d{1,2})?)[\s\x{00A0}\x{202F}]*%|(?i)(?:mwst|ust|vat|tax|tva|iva|btw)\.?\s*(\d{1,2}(?:[.,]\d{1,2})?)\b' "$BENCH_FILE" | wc -l
}
