#!/usr/bin/env python3
# Writes a flat OpenDocument text of 500 pages to stdout: per page a heading, paragraphs, a
# list and a small table, each page starting on a new page. Input of the struct-text case.
import random

random.seed(7)
WORDS = ("tagged structure element paragraph heading table cell list item page content text "
         "reader order label body figure caption note section report result value").split()


def sentence(n):
    return " ".join(random.choice(WORDS) for _ in range(n)).capitalize() + "."


out = ['<?xml version="1.0" encoding="UTF-8"?>',
       '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
       'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
       'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
       'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
       'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
       'office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">',
       '<office:automatic-styles><style:style style:name="PB" style:family="paragraph">'
       '<style:paragraph-properties fo:break-before="page"/></style:style></office:automatic-styles>',
       '<office:body><office:text>']
for page in range(500):
    out.append(f'<text:h text:style-name="PB" text:outline-level="1">Section {page + 1}</text:h>')
    for _ in range(4):
        out.append(f"<text:p>{' '.join(sentence(12) for _ in range(5))}</text:p>")
    out.append("<text:list>")
    for _ in range(3):
        out.append(f"<text:list-item><text:p>{sentence(8)}</text:p></text:list-item>")
    out.append("</text:list>")
    out.append('<table:table><table:table-column table:number-columns-repeated="3"/>')
    for _ in range(3):
        cells = "".join(f'<table:table-cell office:value-type="string"><text:p>{sentence(2)}</text:p></table:table-cell>'
                        for _ in range(3))
        out.append(f"<table:table-row>{cells}</table:table-row>")
    out.append("</table:table>")
out.append("</office:text></office:body></office:document>")
print("\n".join(out))
