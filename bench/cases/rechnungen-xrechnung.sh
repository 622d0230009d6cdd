# Checking a folder of e-invoices: --rechnungen over the XRechnung test suite (86 UBL and CII
# files) with the schema stage and the rules, against what the official validator does for the
# same files: xmllint with the UBL 2.1 and CII D16B schemas, then Saxon running the CEN and the
# XRechnung validation style sheets (one JVM per style sheet, each over all files of its syntax).
BENCH_NAME="--rechnungen XRechnung test suite (schema+rules)"

bench_setup() {
  need_pkg libsaxonhe-java default-jre-headless libxml2-utils
  BENCH_INPUT=$BENCH_OUT/rechnungen-xr
  export BENCH_INPUT BENCH_FOLVANE=$ROOT/build/folvane BENCH_SCHEMAS=$ROOT/einvoice/xml/schemas
  if [[ ! -d $BENCH_INPUT ]]; then
    mkdir -p "$BENCH_INPUT.tmp/ubl" "$BENCH_INPUT.tmp/cii"
    local f
    while IFS= read -r f; do
      if grep -q 'CrossIndustryInvoice:100' "$f"; then cp "$f" "$BENCH_INPUT.tmp/cii/"; else cp "$f" "$BENCH_INPUT.tmp/ubl/"; fi
    done < <(find "$FV_CORPUS/xrechnung-testsuite/src/test" -name '*.xml' | LC_ALL=C sort)
    mv "$BENCH_INPUT.tmp" "$BENCH_INPUT"
  fi
}

# Exit 1 means "some invoice is invalid" (the suite holds extension cases the CEN rules reject).
bench_ours() { "$BENCH_FOLVANE" --rechnungen "$BENCH_INPUT" >/dev/null || [[ $? -eq 1 ]]; }
bench_ref() {
  local out=$BENCH_OUT/rechnungen-xr-svrl c=$FV_CORPUS
  rm -rf "$out"; mkdir -p "$out"/{1,2,3,4}
  xmllint --nonet --noout --schema "$BENCH_SCHEMAS/ubl/maindoc/UBL-Invoice-2.1.xsd" "$BENCH_INPUT"/ubl/*.xml 2>/dev/null || true
  xmllint --nonet --noout --schema "$BENCH_SCHEMAS/cii/CrossIndustryInvoice_100pD16B.xsd" "$BENCH_INPUT"/cii/*.xml 2>/dev/null || true
  local saxon=(java -cp /usr/share/java/Saxon-HE.jar net.sf.saxon.Transform)
  "${saxon[@]}" -s:"$BENCH_INPUT/ubl" -xsl:"$c/en16931-cen/ubl/xslt/EN16931-UBL-validation.xslt" -o:"$out/1"
  "${saxon[@]}" -s:"$BENCH_INPUT/cii" -xsl:"$c/en16931-cen/cii/xslt/EN16931-CII-validation.xslt" -o:"$out/2"
  "${saxon[@]}" -s:"$BENCH_INPUT/ubl" -xsl:"$c/xrechnung-schematron/compiled/XRechnung-UBL-validation.xsl" -o:"$out/3"
  "${saxon[@]}" -s:"$BENCH_INPUT/cii" -xsl:"$c/xrechnung-schematron/compiled/XRechnung-CII-validation.xsl" -o:"$out/4"
}
