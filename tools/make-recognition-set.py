#!/usr/bin/env python3
"""Builds the invoice recognition test set into OUTDIR.

Two sets, each with its truth:
- corpus: the hybrid invoices of the public ZUGFeRD/Factur-X corpus (correct folders); the truth
  is the XML embedded in each PDF.
- printed: the XRechnung test-suite invoices (UBL) filled into a few HTML layouts (labels
  beside, above and inline; German and English labels; comma and point decimals; day-first,
  US and ISO dates) and printed to PDF by LibreOffice. The suite writes placeholders for names
  and addresses ("[Seller name]", "12345 [Seller city]"); a copy of each XML (OUTDIR/truth) has
  real-looking parties and towns instead, and is the truth of its pages.

OUTDIR/manifest.tsv lists name, set, PDF path and truth path (for the corpus the PDF itself).
The set is rebuilt only when this script or its inputs change; a lock keeps parallel test
processes from building it twice.
"""

import fcntl
import hashlib
import html
import os
import shutil
import subprocess
import sys
import tempfile
import zlib
import xml.etree.ElementTree as ET
from pathlib import Path

NS = {
    "cac": "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2",
    "cbc": "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2",
}

ROOT = Path(__file__).resolve().parent.parent
CORPUS = ROOT.parent / "shared" / "corpus"


def corpus_hybrids():
    base = CORPUS / "zugferd-corpus"
    return sorted(p for p in base.rglob("*.pdf") if "/correct/" in p.as_posix())


def printed_sources():
    base = CORPUS / "xrechnung-testsuite" / "src" / "test" / "business-cases" / "standard"
    return sorted(base.glob("*_ubl.xml"))


# Real-looking parties for the suite's placeholders: companies, streets and real post codes with
# their towns; each invoice takes its own combination.
SELLERS = ["Bergmann Haustechnik GmbH", "Weber & Söhne KG", "Nordlicht Software AG", "Hofmann Elektro GmbH",
           "Krause Bürobedarf e.K.", "Sonnenfeld Energie GmbH", "Lehmann Logistik GmbH", "Schreinerei Vogel GmbH",
           "Brandt Medizintechnik GmbH", "Keller Druck & Medien GmbH", "Albrecht Gebäudereinigung GmbH"]
BUYERS = ["Landratsamt Oberland", "Klinikum Rosenheim", "Bäckerei Sommer GmbH", "Fischer Maschinenbau GmbH",
          "Stadtwerke Lindau GmbH", "Autohaus Wagner GmbH", "Zahnarztpraxis Dr. Keller", "Gemeinde Bergheim",
          "Hotel Seeblick GmbH", "Richter Bau AG", "Universität Passau"]
STREETS = ["Lindenstraße 12", "Hauptstraße 5", "Bahnhofstraße 23a", "Am Markt 3", "Goethestraße 41",
           "Industriestraße 7", "Schillerplatz 2", "Gartenweg 18", "Mühlenweg 9", "Kirchplatz 4", "Berliner Allee 60"]
EXTRA_LINES = ["Hinterhaus", "Eingang Süd", "Gebäude C", "Zimmer 214"]
TOWNS = [("80331", "München"), ("50667", "Köln"), ("20095", "Hamburg"), ("70173", "Stuttgart"), ("04109", "Leipzig"),
         ("90402", "Nürnberg"), ("01067", "Dresden"), ("28195", "Bremen"), ("30159", "Hannover"), ("45127", "Essen"),
         ("44135", "Dortmund"), ("60311", "Frankfurt am Main"), ("53111", "Bonn"), ("24103", "Kiel"),
         ("93047", "Regensburg"), ("97070", "Würzburg"), ("79098", "Freiburg im Breisgau")]
PEOPLE = ["Anna Schmidt", "Jonas Becker", "Petra Wolf", "Markus Braun", "Sabine Neumann", "Thomas Koch"]


def is_placeholder(node):
    value = (node.text or "").strip()
    return value.startswith("[") and value.endswith("]")


def fill_placeholders(root, index):
    """Replaces the placeholders of the seller and buyer by the parties of invoice `index`; one
    seller VAT id stays one company."""
    for side, names, offset in (("cac:AccountingSupplierParty", SELLERS, 0), ("cac:AccountingCustomerParty", BUYERS, 5)):
        p = root.find(side + "/cac:Party", NS)
        if p is None:
            continue
        vat = "".join(text(t, "cbc:CompanyID") for t in p.findall("cac:PartyTaxScheme", NS)
                      if text(t, "cac:TaxScheme/cbc:ID") == "VAT")
        k = (zlib.crc32(vat.encode()) if vat and offset == 0 else index) + offset
        company = names[k % len(names)]
        postcode, city = TOWNS[(3 * k + offset) % len(TOWNS)]
        street = STREETS[(k + offset) % len(STREETS)]
        for path in ("cac:PartyLegalEntity/cbc:RegistrationName", "cac:PartyName/cbc:Name"):
            for node in p.findall(path, NS):
                if is_placeholder(node):
                    node.text = company
        for node in p.findall("cac:Contact/cbc:Name", NS):
            if is_placeholder(node):
                node.text = PEOPLE[k % len(PEOPLE)]
        address = p.find("cac:PostalAddress", NS)
        if address is None:
            continue
        city_node = address.find("cbc:CityName", NS)
        if city_node is not None and is_placeholder(city_node):
            city_node.text = city
            zone = address.find("cbc:PostalZone", NS)
            if zone is not None:
                zone.text = postcode
        for path, value in (("cbc:StreetName", street), ("cbc:AdditionalStreetName", EXTRA_LINES[k % len(EXTRA_LINES)]),
                            ("cac:AddressLine/cbc:Line", EXTRA_LINES[(k + 1) % len(EXTRA_LINES)])):
            for node in address.findall(path, NS):
                if is_placeholder(node):
                    node.text = value


def real_looking_truth(src, index, out_dir):
    """Writes a copy of the UBL file `src` with real-looking parties into out_dir; its path."""
    for _, (prefix, uri) in ET.iterparse(src, events=("start-ns",)):
        ET.register_namespace(prefix, uri)
    tree = ET.parse(src)
    fill_placeholders(tree.getroot(), index)
    out = out_dir / src.name
    tree.write(out, encoding="UTF-8", xml_declaration=True)
    return out


def text(node, path):
    found = node.find(path, NS) if node is not None else None
    return (found.text or "").strip() if found is not None and found.text else ""


def party(node):
    p = node.find("cac:Party", NS) if node is not None else None
    if p is None:
        return {}
    name = text(p, "cac:PartyLegalEntity/cbc:RegistrationName") or text(p, "cac:PartyName/cbc:Name")
    vat = ""
    for scheme in p.findall("cac:PartyTaxScheme", NS):
        if text(scheme, "cac:TaxScheme/cbc:ID") == "VAT":
            vat = text(scheme, "cbc:CompanyID")
        elif not vat:
            pass
    tax_number = ""
    for scheme in p.findall("cac:PartyTaxScheme", NS):
        if text(scheme, "cac:TaxScheme/cbc:ID") != "VAT":
            tax_number = text(scheme, "cbc:CompanyID")
    return {
        "name": name,
        "street": text(p, "cac:PostalAddress/cbc:StreetName"),
        "extra": text(p, "cac:PostalAddress/cbc:AdditionalStreetName"),
        "postcode": text(p, "cac:PostalAddress/cbc:PostalZone"),
        "city": text(p, "cac:PostalAddress/cbc:CityName"),
        "country": text(p, "cac:PostalAddress/cac:Country/cbc:IdentificationCode"),
        "vat": vat,
        "taxno": tax_number,
        "contact": text(p, "cac:Contact/cbc:Name"),
        "phone": text(p, "cac:Contact/cbc:Telephone"),
        "email": text(p, "cac:Contact/cbc:ElectronicMail"),
    }


def read_ubl(path):
    root = ET.parse(path).getroot()
    inv = {
        "number": text(root, "cbc:ID"),
        "issue": text(root, "cbc:IssueDate"),
        "due": text(root, "cbc:DueDate"),
        "type": text(root, "cbc:InvoiceTypeCode") or text(root, "cbc:CreditNoteTypeCode"),
        "currency": text(root, "cbc:DocumentCurrencyCode"),
        "buyerref": text(root, "cbc:BuyerReference"),
        "order": text(root, "cac:OrderReference/cbc:ID"),
        "seller": party(root.find("cac:AccountingSupplierParty", NS)),
        "buyer": party(root.find("cac:AccountingCustomerParty", NS)),
        "iban": text(root, "cac:PaymentMeans/cac:PayeeFinancialAccount/cbc:ID"),
        "bic": text(root, "cac:PaymentMeans/cac:PayeeFinancialAccount/cac:FinancialInstitutionBranch/cbc:ID"),
        "terms": text(root, "cac:PaymentTerms/cbc:Note"),
        "net": text(root, "cac:LegalMonetaryTotal/cbc:TaxExclusiveAmount"),
        "lines_total": text(root, "cac:LegalMonetaryTotal/cbc:LineExtensionAmount"),
        "gross": text(root, "cac:LegalMonetaryTotal/cbc:TaxInclusiveAmount"),
        "prepaid": text(root, "cac:LegalMonetaryTotal/cbc:PrepaidAmount"),
        "payable": text(root, "cac:LegalMonetaryTotal/cbc:PayableAmount"),
        "allowances": [],
        "taxes": [],
        "lines": [],
    }
    for ac in root.findall("cac:AllowanceCharge", NS):
        inv["allowances"].append({
            "charge": text(ac, "cbc:ChargeIndicator") == "true",
            "reason": text(ac, "cbc:AllowanceChargeReason") or ("Zuschlag" if text(ac, "cbc:ChargeIndicator") == "true" else "Nachlass"),
            "amount": text(ac, "cbc:Amount"),
        })
    for sub in root.findall("cac:TaxTotal/cac:TaxSubtotal", NS):
        inv["taxes"].append({
            "taxable": text(sub, "cbc:TaxableAmount"),
            "tax": text(sub, "cbc:TaxAmount"),
            "rate": text(sub, "cac:TaxCategory/cbc:Percent"),
        })
    inv["taxtotal"] = text(root, "cac:TaxTotal/cbc:TaxAmount")
    for line in root.findall("cac:InvoiceLine", NS):
        qty = line.find("cbc:InvoicedQuantity", NS)
        inv["lines"].append({
            "id": text(line, "cbc:ID"),
            "name": text(line, "cac:Item/cbc:Name"),
            "qty": (qty.text or "").strip() if qty is not None else "",
            "unit": qty.get("unitCode", "") if qty is not None else "",
            "price": text(line, "cac:Price/cbc:PriceAmount"),
            "amount": text(line, "cbc:LineExtensionAmount"),
            "rate": text(line, "cac:Item/cac:ClassifiedTaxCategory/cbc:Percent"),
        })
    return inv


UNIT_WORDS = {"de": {"C62": "Stk", "H87": "Stk", "HUR": "Std", "DAY": "Tag", "KGM": "kg", "MTR": "m", "LTR": "l",
                     "XPP": "Stk", "MON": "Monat", "LS": "pausch", "KWH": "kWh", "MIN": "min", "SET": "Set"},
              "en": {"C62": "pcs", "H87": "pcs", "HUR": "h", "DAY": "day", "KGM": "kg", "MTR": "m", "LTR": "l",
                     "XPP": "pcs", "MON": "month", "LS": "lump sum", "KWH": "kWh", "MIN": "min", "SET": "set"}}


def amount(value, comma):
    if not value:
        return ""
    neg = value.startswith("-")
    digits = value.lstrip("-")
    whole, _, frac = digits.partition(".")
    frac = (frac + "00")[:max(2, len(frac.rstrip("0")))] if frac else "00"
    groups = []
    while len(whole) > 3:
        groups.insert(0, whole[-3:])
        whole = whole[:-3]
    groups.insert(0, whole)
    text_ = (".".join(groups) + "," + frac) if comma else (",".join(groups) + "." + frac)
    return ("-" if neg else "") + text_


def date(iso, style):
    if not iso:
        return ""
    y, m, d = iso.split("-")
    if style == "de":
        return f"{d}.{m}.{y}"
    if style == "us":
        return f"{m}/{d}/{y}"
    return iso


LABELS = {
    "de": {"title": "Rechnung", "credit": "Gutschrift", "number": "Rechnungsnummer", "issue": "Rechnungsdatum",
           "due": "Fällig am", "buyerref": "Leitweg-ID", "order": "Bestellnummer", "currency": "Währung",
           "iban": "IBAN", "bic": "BIC", "vat": "USt-IdNr.", "taxno": "Steuernummer", "pos": "Pos.",
           "desc": "Bezeichnung", "qty": "Menge", "unit": "Einheit", "price": "Einzelpreis", "rate": "USt %",
           "amount": "Betrag", "net": "Nettobetrag", "tax": "Umsatzsteuer", "gross": "Gesamtbetrag",
           "prepaid": "Bereits gezahlt", "payable": "Zahlbetrag", "to": "Rechnungsempfänger", "phone": "Tel.",
           "email": "E-Mail", "contact": "Ansprechpartner", "lines": "Summe Positionen", "terms": "Zahlungsbedingungen"},
    "en": {"title": "Invoice", "credit": "Credit note", "number": "Invoice number", "issue": "Invoice date",
           "due": "Due date", "buyerref": "Buyer reference", "order": "Purchase order", "currency": "Currency",
           "iban": "IBAN", "bic": "BIC", "vat": "VAT ID", "taxno": "Tax number", "pos": "No.",
           "desc": "Description", "qty": "Quantity", "unit": "Unit", "price": "Unit price", "rate": "VAT %",
           "amount": "Amount", "net": "Total net", "tax": "VAT", "gross": "Total gross",
           "prepaid": "Paid in advance", "payable": "Amount due", "to": "Bill to", "phone": "Phone",
           "email": "Email", "contact": "Contact", "lines": "Sum of lines", "terms": "Payment terms"},
}

# name, language, decimal comma, date style, header placement
LAYOUTS = [
    ("beside", "de", True, "de", "beside"),
    ("above", "de", True, "de", "above"),
    ("inline-us", "en", False, "us", "inline"),
    ("above-en", "en", False, "iso", "above"),
]

CSS = """
@page { size: A4; margin: 15mm; }
body { font-family: 'Liberation Sans', Arial, sans-serif; font-size: 10pt; }
table { border-collapse: collapse; }
td, th { padding: 2px 6px; vertical-align: top; }
.items th { border-bottom: 1px solid #000; text-align: left; }
.num { text-align: right; }
h1 { font-size: 18pt; margin: 6px 0; }
"""


def esc(value):
    return html.escape(value or "")


def address_html(p, lang):
    lab = LABELS[lang]
    rows = [p.get("name"), p.get("street"), p.get("extra"),
            " ".join(x for x in (p.get("postcode"), p.get("city")) if x), p.get("country")]
    out = "<br>".join(esc(r) for r in rows if r)
    if p.get("vat"):
        out += f"<br>{esc(lab['vat'])}: {esc(p['vat'])}"
    return out


def header_rows(inv, lang, comma, dstyle):
    lab = LABELS[lang]
    rows = [(lab["number"], inv["number"]), (lab["issue"], date(inv["issue"], dstyle))]
    if inv["due"]:
        rows.append((lab["due"], date(inv["due"], dstyle)))
    if inv["buyerref"]:
        rows.append((lab["buyerref"], inv["buyerref"]))
    if inv["order"]:
        rows.append((lab["order"], inv["order"]))
    rows.append((lab["currency"], inv["currency"]))
    return rows


def render(inv, layout):
    name, lang, comma, dstyle, place = layout
    lab = LABELS[lang]
    s, b = inv["seller"], inv["buyer"]
    title = lab["credit"] if inv["type"] in ("381", "396") else lab["title"]
    parts = [f"<html><head><meta charset='utf-8'><style>{CSS}</style></head><body>"]
    seller_line = " · ".join(x for x in (s.get("name"), s.get("street"),
                                         " ".join(y for y in (s.get("postcode"), s.get("city")) if y)) if x)
    parts.append(f"<p style='font-size:8pt'>{esc(seller_line)}</p>")
    parts.append("<table width='100%'><tr>")
    parts.append(f"<td width='55%'><b>{esc(lab['to'])}</b><br>{address_html(b, lang)}</td><td>")
    rows = header_rows(inv, lang, comma, dstyle)
    if place == "beside":
        parts.append("<table>" + "".join(f"<tr><td>{esc(k)}</td><td>{esc(v)}</td></tr>" for k, v in rows) + "</table>")
    elif place == "above":
        parts.append("<table><tr>" + "".join(f"<td><b>{esc(k)}</b><br>{esc(v)}</td>" for k, v in rows[:3]) + "</tr><tr>"
                     + "".join(f"<td><b>{esc(k)}</b><br>{esc(v)}</td>" for k, v in rows[3:]) + "</tr></table>")
    else:
        parts.append("<br>".join(f"{esc(k)}: {esc(v)}" for k, v in rows))
    parts.append("</td></tr></table>")
    parts.append(f"<h1>{esc(title)} {esc(inv['number']) if place != 'inline' else ''}</h1>")
    units = UNIT_WORDS[lang]
    parts.append("<table class='items' width='100%'><tr>"
                 f"<th>{lab['pos']}</th><th>{lab['desc']}</th><th class='num'>{lab['qty']}</th><th>{lab['unit']}</th>"
                 f"<th class='num'>{lab['price']}</th><th class='num'>{lab['rate']}</th><th class='num'>{lab['amount']}</th></tr>")
    for line in inv["lines"]:
        qty = amount(line["qty"], comma).rstrip("0").rstrip(",.") if line["qty"] else ""
        parts.append(f"<tr><td>{esc(line['id'])}</td><td>{esc(line['name'])}</td><td class='num'>{esc(qty)}</td>"
                     f"<td>{esc(units.get(line['unit'], line['unit']))}</td><td class='num'>{esc(amount(line['price'], comma))}</td>"
                     f"<td class='num'>{esc(amount(line['rate'], comma).replace(',00', '').replace('.00', ''))}</td>"
                     f"<td class='num'>{esc(amount(line['amount'], comma))}</td></tr>")
    parts.append("</table><br>")
    totals = []
    for ac in inv["allowances"]:
        totals.append((ac["reason"], ("" if ac["charge"] else "-") + amount(ac["amount"], comma)))
    totals.append((lab["net"], amount(inv["net"], comma)))
    for tax in inv["taxes"]:
        rate = amount(tax["rate"], comma).replace(",00", "").replace(".00", "")
        totals.append((f"{lab['tax']} {rate} %", amount(tax["tax"], comma)))
    totals.append((lab["gross"], amount(inv["gross"], comma)))
    if inv["prepaid"] and inv["prepaid"] not in ("0", "0.00"):
        totals.append((lab["prepaid"], amount(inv["prepaid"], comma)))
    totals.append((lab["payable"], amount(inv["payable"], comma) + " " + inv["currency"]))
    parts.append("<table align='right'>" + "".join(
        f"<tr><td>{esc(k)}</td><td class='num'>{esc(v)}</td></tr>" for k, v in totals) + "</table>")
    parts.append("<br clear='all'>")
    if inv["terms"]:
        parts.append(f"<p>{esc(lab['terms'])}: {esc(inv['terms'])}</p>")
    foot = [s.get("name", "")]
    if s.get("phone"):
        foot.append(f"{lab['phone']} {s['phone']}")
    if s.get("email"):
        foot.append(f"{lab['email']} {s['email']}")
    contact = " · ".join(esc(f) for f in foot if f)
    foot = []
    if s.get("vat"):
        foot.append(f"{lab['vat']} {s['vat']}")
    if s.get("taxno"):
        foot.append(f"{lab['taxno']} {s['taxno']}")
    if inv["iban"]:
        foot.append(f"IBAN {inv['iban']}")
    if inv["bic"]:
        foot.append(f"BIC {inv['bic']}")
    # Contact and bank in two lines, so that no identifier is broken at the end of a line.
    parts.append("<hr><p style='font-size:8pt'>" + contact + "<br>" + " · ".join(esc(f) for f in foot if f) + "</p>")
    parts.append("</body></html>")
    return "\n".join(parts)


def stamp_of(paths):
    h = hashlib.sha256(Path(__file__).read_bytes())
    for p in paths:
        h.update(p.as_posix().encode())
        h.update(str(p.stat().st_size).encode())
    return h.hexdigest()


def build(out):
    hybrids = corpus_hybrids()
    sources = printed_sources()
    stamp = stamp_of(hybrids + sources)
    stamp_file = out / "stamp"
    if stamp_file.exists() and stamp_file.read_text() == stamp and (out / "manifest.tsv").exists():
        return
    printed = out / "printed"
    shutil.rmtree(printed, ignore_errors=True)
    printed.mkdir(parents=True)
    html_dir = out / "html"
    shutil.rmtree(html_dir, ignore_errors=True)
    html_dir.mkdir()
    truth_dir = out / "truth"
    shutil.rmtree(truth_dir, ignore_errors=True)
    truth_dir.mkdir()
    rows = [(p.stem, "corpus", str(p), str(p)) for p in hybrids]
    for i, src in enumerate(sources):
        src = real_looking_truth(src, i, truth_dir)
        inv = read_ubl(src)
        for layout in (LAYOUTS[i % len(LAYOUTS)], LAYOUTS[(i + 2) % len(LAYOUTS)]):
            stem = f"{src.stem.replace('-INVOICE_ubl', '')}-{layout[0]}"
            (html_dir / f"{stem}.html").write_text(render(inv, layout), encoding="utf-8")
            rows.append((stem, "printed", str(printed / f"{stem}.pdf"), str(src)))
    with tempfile.TemporaryDirectory() as profile:
        files = sorted(str(p) for p in html_dir.glob("*.html"))
        subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
                        "--infilter=HTML (StarWriter)", "--convert-to",
                        "pdf:writer_pdf_Export", "--outdir", str(printed)] + files,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    missing = [r[2] for r in rows if r[1] == "printed" and not Path(r[2]).exists()]
    if missing:
        raise SystemExit("LibreOffice did not print: " + ", ".join(missing))
    (out / "manifest.tsv").write_text("".join("\t".join(r) + "\n" for r in rows), encoding="utf-8")
    stamp_file.write_text(stamp)


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: make-recognition-set.py OUTDIR")
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    with open(out / ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        build(out)
    print(out / "manifest.tsv")


if __name__ == "__main__":
    main()
