# A 100-slide presentation (the five slides of the drawingml test fixture, repeated: theme
# colours, placeholders, groups, preset shapes, lists, autofit, tables) opened as PDF by
# --umwandeln, against LibreOffice's headless conversion.
BENCH_NAME="--umwandeln PPTX 100 slides to .pdf vs soffice --convert-to pdf"

bench_setup() {
  need_pkg libreoffice-impress-nogui
  BENCH_PPTX=$BENCH_OUT/slides-100.pptx
  if [[ ! -s $BENCH_PPTX ]]; then
    /usr/bin/python3 - "$ROOT/pdf/convert/tests/data/pptx/drawingml.pptx" "$BENCH_PPTX" <<'PY'
import re, sys, zipfile
src = zipfile.ZipFile(sys.argv[1])
files = {n: src.read(n) for n in src.namelist()}
slides = sorted(n for n in files if re.match(r'ppt/slides/slide\d+\.xml$', n))
out = {n: d for n, d in files.items() if not n.startswith('ppt/slides/')}
ids, rels, types = [], [], []
for i in range(100):
    s = slides[i % len(slides)]
    rel = s.replace('slides/', 'slides/_rels/') + '.rels'
    out['ppt/slides/slide%d.xml' % (i + 1)] = files[s]
    out['ppt/slides/_rels/slide%d.xml.rels' % (i + 1)] = files[rel]
    ids.append('<p:sldId id="%d" r:id="rIdS%d"/>' % (256 + i, i + 1))
    rels.append('<Relationship Id="rIdS%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="slides/slide%d.xml"/>' % (i + 1, i + 1))
    types.append('<Override PartName="/ppt/slides/slide%d.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/>' % (i + 1))
pres = files['ppt/presentation.xml'].decode()
out['ppt/presentation.xml'] = re.sub(r'<p:sldIdLst>.*</p:sldIdLst>', '<p:sldIdLst>%s</p:sldIdLst>' % ''.join(ids), pres).encode()
prel = re.sub(r'<Relationship Id="rId\d+" Type="[^"]*/slide" Target="[^"]*"/>', '', files['ppt/_rels/presentation.xml.rels'].decode())
out['ppt/_rels/presentation.xml.rels'] = prel.replace('</Relationships>', ''.join(rels) + '</Relationships>').encode()
ct = re.sub(r'<Override PartName="/ppt/slides/[^>]*/>', '', files['[Content_Types].xml'].decode())
out['[Content_Types].xml'] = ct.replace('</Types>', ''.join(types) + '</Types>').encode()
with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:
    for n, d in out.items():
        z.writestr(n, d)
PY
  fi
  BENCH_FOLVANE=$ROOT/build/folvane
  export BENCH_PPTX BENCH_FOLVANE
}

bench_ours() { "$BENCH_FOLVANE" --umwandeln "$BENCH_PPTX" "$BENCH_OUT/ours-pptx.pdf" >/dev/null; }
bench_ref() {
  soffice -env:UserInstallation=file://$BENCH_OUT/lo-profile --headless --convert-to pdf \
    --outdir "$BENCH_OUT/soffice-pptx" "$BENCH_PPTX" >/dev/null 2>&1
}
