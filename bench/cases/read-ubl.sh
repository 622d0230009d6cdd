# Reading 1,000 UBL invoices and credit notes into the invoice model, against xmllint parsing
# the same files (--noout: it builds its tree and drops it). The files are the UBL documents of
# the public corpora, repeated until there are 1,000.
BENCH_NAME="read 1,000 UBL invoices vs xmllint --noout"

bench_setup() {
  need_pkg libxml2-utils
  local corpus="${FV_CORPUS_DIR:-$ROOT/../shared/corpus}" found="$BENCH_OUT/read-ubl-found.txt"
  export BENCH_LIST="$BENCH_OUT/read-ubl-1000.txt"
  # UBL roots only (the VEFA test sets embed invoices in another root), well-formed only.
  grep -rlE --include='*.xml' 'urn:oasis:names:specification:ubl:schema:xsd:(Invoice|CreditNote)-2' \
    "$corpus/xrechnung-testsuite" "$corpus/en16931-cen" "$corpus/peppol-bis-invoice-3" \
    "$corpus/kosit-validator-config-xrechnung" "$corpus/national" "$corpus/zugferd-corpus" |
    sort | while read -r f; do
      case "$(xmllint --xpath 'concat(local-name(/*), " ", namespace-uri(/*))' "$f" 2>/dev/null)" in
        "Invoice urn:oasis:names:specification:ubl:schema:xsd:Invoice-2" | \
          "CreditNote urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2") echo "$f" ;;
      esac
    done > "$found"
  [[ -s "$found" ]] || { echo "no UBL files under $corpus" >&2; return 1; }
  : > "$BENCH_LIST"
  while (( $(wc -l < "$BENCH_LIST") < 1000 )); do cat "$found" >> "$BENCH_LIST"; done
  head -n 1000 "$BENCH_LIST" > "$BENCH_LIST.tmp" && mv "$BENCH_LIST.tmp" "$BENCH_LIST"
}

bench_ours() { "$BENCH_BIN/ReadUbl" "$BENCH_LIST"; }
bench_ref() { xargs -d '\n' xmllint --noout < "$BENCH_LIST"; }
