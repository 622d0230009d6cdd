#!/usr/bin/env bash
# Copies the XML schemas that the e-invoice schema stage ships as program data from the public
# corpus into einvoice/xml/schemas/. Imports that name a web address are pointed at the shipped
# copy (the program never fetches anything), and the document type declaration of the XML
# signature schema is removed, so no schema needs a DTD. Run again when the corpus changes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-$root/../shared/corpus}
out=$root/einvoice/xml/schemas
rm -rf "$out"
mkdir -p "$out"/{ubl/maindoc,ubl/common,cii,facturx,fatturapa,facturae,ksef,isdoc,xmldsig}

cp "$corpus"/national/isdoc/xsd/maindoc/UBL-{Invoice,CreditNote}-2.1.xsd "$out/ubl/maindoc/"
cp "$corpus"/national/isdoc/xsd/common/*.xsd "$out/ubl/common/"
cp "$corpus/en16931-cen/cii/schema/D16B SCRDM (Subset)/uncoupled clm/CII/uncefact/data/standard/"*.xsd "$out/cii/"
cp "$corpus"/facturx-xsd/*.xsd "$out/facturx/"
cp "$corpus"/national/fatturapa-gobl/schemas/FatturaPA_v1.2.2.xsd "$out/fatturapa/"
cp "$corpus"/national/facturae-gobl/test/schema/facturaev3_2_2.xsd "$out/facturae/"
cp "$corpus"/national/ksef-fa3-ksefuj/packages/validator/src/schemas/schemat.xsd "$out/ksef/FA3.xsd"
cp "$corpus"/national/ksef-fa3-ksefuj/packages/validator/src/schemas/{StrukturyDanych,KodyKrajow,ElementarneTypyDanych}_v10-0E.xsd "$out/ksef/"
cp "$corpus"/national/ksef-fa2-gobl/test/data/schema/FA2.xsd "$out/ksef/FA2.xsd"
cp "$corpus"/national/isdoc/xsd/isdoc-invoice-6.0.1.xsd "$out/isdoc/"
# The UBL modules are mostly documentation (xsd:annotation); without it they compile in a
# fraction of the time. The OASIS notice comments stay.
for f in "$out"/ubl/*/*.xsd; do
  perl -0pi -e 's/<xsd:annotation>.*?<\/xsd:annotation>//gs; s/\n\s*\n/\n/g' "$f"
done
# One copy of the W3C signature schema for every format that imports it.
sed '/<!DOCTYPE/,/]>/d' "$corpus"/national/fatturapa-gobl/schemas/xmldsig-core.xsd > "$out/xmldsig/xmldsig-core-schema.xsd"
for v in 4p1 4p2 4p3 5p0 6p0 6p1; do
  mkdir -p "$out/ebinterface/$v"
  cp -r "$corpus/national/ebinterface/schemas/ebInterface$v/"*.xsd "$out/ebinterface/$v/"
  if [[ -d "$corpus/national/ebinterface/schemas/ebInterface$v/ext" ]]; then
    mkdir -p "$out/ebinterface/$v/ext"
    cp "$corpus/national/ebinterface/schemas/ebInterface$v/ext/"*.xsd "$out/ebinterface/$v/ext/"
  fi
done

sigweb='http://www\.w3\.org/TR/(2002/REC-xmldsig-core-20020212/|xmldsig-core/)xmldsig-core-schema\.xsd'
sed -i -E "s#schemaLocation=\"$sigweb\"#schemaLocation=\"../xmldsig/xmldsig-core-schema.xsd\"#" "$out"/facturae/*.xsd
sed -i -E "s#schemaLocation=\"$sigweb\"#schemaLocation=\"../../xmldsig/xmldsig-core-schema.xsd\"#" "$out"/ebinterface/*/*.xsd
sed -i -E 's#schemaLocation="xmldsig-core.xsd"#schemaLocation="../xmldsig/xmldsig-core-schema.xsd"#' "$out"/fatturapa/*.xsd
sed -i -E 's#schemaLocation="http://crd\.gov\.pl/[^"]*/([^/"]+\.xsd)"#schemaLocation="\1"#' "$out"/ksef/*.xsd
if grep -rhoE 'schemaLocation="https?:[^"]*"' "$out"; then
  echo "stage-einvoice-schemas: an import still names a web address" >&2
  exit 1
fi
echo "staged $(find "$out" -name '*.xsd' | wc -l) schema files into $out"
