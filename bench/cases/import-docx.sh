# A 100-page Word document written by python-docx (headings, paragraphs with bold and italic
# runs, bullet and numbered lists, a table every five pages, a page break after each page),
# opened as PDF by --umwandeln, against LibreOffice's headless conversion. Both give 100 pages.
BENCH_NAME="--umwandeln DOCX 100 pages to .pdf vs soffice --convert-to pdf"

bench_setup() {
  need_pkg python3-docx libreoffice-writer-nogui
  BENCH_DOCX=$BENCH_OUT/pages-100.docx
  if [[ ! -s $BENCH_DOCX ]]; then
    /usr/bin/python3 - "$BENCH_DOCX" <<'PY'
import sys, docx
from docx.enum.text import WD_BREAK
d = docx.Document()
words = ("Lieferung Rechnung Angebot Kunde Betrag Zahlung Vertrag Leistung Zeitraum Menge "
         "Preis Steuer Summe Bericht Quartal Umsatz Ausblick Planung Termin Auftrag").split()
for page in range(100):
    d.add_heading("Kapitel %d" % (page + 1), 1)
    for k in range(3):
        p = d.add_paragraph(" ".join(words[(page + k + i) % len(words)] for i in range(40)) + ". ")
        p.add_run("Fett hervorgehoben").bold = True
        p.add_run(" und ")
        p.add_run("kursiv gesetzt").italic = True
        p.add_run(" zum Schluss.")
    for k in range(3):
        d.add_paragraph("Punkt %d auf Seite %d" % (k + 1, page + 1), style="List Bullet")
        d.add_paragraph("Schritt %d auf Seite %d" % (k + 1, page + 1), style="List Number")
    if page % 5 == 0:
        t = d.add_table(rows=6, cols=4)
        t.style = "Table Grid"
        for r in range(6):
            for c in range(4):
                t.cell(r, c).text = "Zelle %d.%d" % (r + 1, c + 1)
    if page < 99:
        d.add_paragraph().add_run().add_break(WD_BREAK.PAGE)
d.save(sys.argv[1])
PY
  fi
  BENCH_FOLVANE=$ROOT/build/folvane
  export BENCH_DOCX BENCH_FOLVANE
}

bench_ours() { "$BENCH_FOLVANE" --umwandeln "$BENCH_DOCX" "$BENCH_OUT/ours-docx.pdf" >/dev/null; }
bench_ref() {
  soffice -env:UserInstallation=file://$BENCH_OUT/lo-profile --headless --convert-to pdf \
    --outdir "$BENCH_OUT/soffice-docx" "$BENCH_DOCX" >/dev/null 2>&1
}
