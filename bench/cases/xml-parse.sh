# Parsing a large e-invoice: a CII invoice with 10,000 lines, into our document tree, against
# xmllint building its tree for the same file.
BENCH_NAME="XML parse, CII 10,000 lines vs xmllint --noout"

bench_setup() {
  need_pkg libxml2-utils
  BENCH_INPUT=$BENCH_OUT/xml-parse-cii-10000-lines.xml
  export BENCH_INPUT
  [[ -s $BENCH_INPUT ]] && return 0
  awk 'BEGIN {
    ram = "ram"; n = 10000
    print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    print "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\""
    print "    xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\""
    print "    xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\">"
    print "  <rsm:ExchangedDocumentContext>"
    print "    <ram:GuidelineSpecifiedDocumentContextParameter>"
    print "      <ram:ID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0</ram:ID>"
    print "    </ram:GuidelineSpecifiedDocumentContextParameter>"
    print "  </rsm:ExchangedDocumentContext>"
    print "  <rsm:ExchangedDocument>"
    print "    <ram:ID>RE-2024-0001</ram:ID>"
    print "    <ram:TypeCode>380</ram:TypeCode>"
    print "    <ram:IssueDateTime><udt:DateTimeString format=\"102\">20240115</udt:DateTimeString></ram:IssueDateTime>"
    print "    <ram:IncludedNote><ram:Content>Lieferung gem&#228;&#223; Rahmenvertrag &amp; Anlage</ram:Content></ram:IncludedNote>"
    print "  </rsm:ExchangedDocument>"
    print "  <rsm:SupplyChainTradeTransaction>"
    total = 0
    for (i = 1; i <= n; i++) {
      qty = (i % 17) + 1; price = sprintf("%.2f", (i % 230) * 1.37 + 0.5); amount = sprintf("%.2f", qty * price)
      total += amount
      print "    <ram:IncludedSupplyChainTradeLineItem>"
      print "      <ram:AssociatedDocumentLineDocument>"
      print "        <ram:LineID>" i "</ram:LineID>"
      print "        <ram:IncludedNote><ram:Content>Position " i " laut Bestellung</ram:Content></ram:IncludedNote>"
      print "      </ram:AssociatedDocumentLineDocument>"
      print "      <ram:SpecifiedTradeProduct>"
      print "        <ram:GlobalID schemeID=\"0160\">4000001" sprintf("%06d", i) "</ram:GlobalID>"
      print "        <ram:SellerAssignedID>ART-" i "</ram:SellerAssignedID>"
      print "        <ram:Name>Schraube M" (i % 12 + 3) " &#x2013; verzinkt, Gr&#246;&#223;e " (i % 40) " mm</ram:Name>"
      print "      </ram:SpecifiedTradeProduct>"
      print "      <ram:SpecifiedLineTradeAgreement>"
      print "        <ram:NetPriceProductTradePrice><ram:ChargeAmount>" price "</ram:ChargeAmount></ram:NetPriceProductTradePrice>"
      print "      </ram:SpecifiedLineTradeAgreement>"
      print "      <ram:SpecifiedLineTradeDelivery>"
      print "        <ram:BilledQuantity unitCode=\"H87\">" qty "</ram:BilledQuantity>"
      print "      </ram:SpecifiedLineTradeDelivery>"
      print "      <ram:SpecifiedLineTradeSettlement>"
      print "        <ram:ApplicableTradeTax>"
      print "          <ram:TypeCode>VAT</ram:TypeCode>"
      print "          <ram:CategoryCode>S</ram:CategoryCode>"
      print "          <ram:RateApplicablePercent>19</ram:RateApplicablePercent>"
      print "        </ram:ApplicableTradeTax>"
      print "        <ram:SpecifiedTradeSettlementLineMonetarySummation>"
      print "          <ram:LineTotalAmount>" amount "</ram:LineTotalAmount>"
      print "        </ram:SpecifiedTradeSettlementLineMonetarySummation>"
      print "      </ram:SpecifiedLineTradeSettlement>"
      print "    </ram:IncludedSupplyChainTradeLineItem>"
    }
    print "    <ram:ApplicableHeaderTradeSettlement>"
    print "      <ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>"
    print "      <ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
    print "        <ram:LineTotalAmount>" sprintf("%.2f", total) "</ram:LineTotalAmount>"
    print "      </ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
    print "    </ram:ApplicableHeaderTradeSettlement>"
    print "  </rsm:SupplyChainTradeTransaction>"
    print "</rsm:CrossIndustryInvoice>"
  }' > "$BENCH_INPUT.tmp" && mv "$BENCH_INPUT.tmp" "$BENCH_INPUT"
}

bench_ours() { "$BENCH_BIN/XmlParse" "$BENCH_INPUT"; }
bench_ref() { xmllint --noout "$BENCH_INPUT"; }
