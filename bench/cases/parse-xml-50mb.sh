# Parsing a generated 50 MB XML file (nested records with attributes, entity references,
# CDATA and comments) into the small reader's tree, against xmllint --noout on the same file.
BENCH_NAME="parse 50 MB generated XML vs xmllint --noout"

bench_setup() {
  need_pkg libxml2-utils python3
  export BENCH_XML="$BENCH_OUT/generated-50mb.xml"
  [[ -s "$BENCH_XML" ]] || python3 - "$BENCH_XML" <<'PY'
import sys
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<root xmlns:w="urn:w">\n')
    i = 0
    size = 0
    while size < 50 * 1024 * 1024:
        s = ('<w:rec id="%d" kind=\'k%d\'><w:p w:style="S&amp;%d"><w:r>Text &lt;%d&gt; &#228;berall '
             'Zeile</w:r><!-- c --><w:t><![CDATA[raw <%d>]]></w:t><w:br/></w:p></w:rec>\n') % (i, i % 7, i, i, i)
        f.write(s)
        size += len(s)
        i += 1
    f.write('</root>\n')
PY
}

bench_ours() { "$BENCH_BIN/ParseMiniXml" "$BENCH_XML"; }
bench_ref() { xmllint --noout "$BENCH_XML"; }
