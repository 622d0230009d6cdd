#!/usr/bin/env python3
"""Generates pdf/text/Folvane.GlyphTables.cpp: the constant font knowledge of the PDF engine.

Sources (read, never shipped):
  * Adobe Glyph List 2.0 (glyphlist.txt) and the ITC Zapf Dingbats glyph list (zapfdingbats.txt),
    and the Adobe Core 14 AFM files, all from the resources of Debian's libpdfbox2-java jar
    (/usr/share/java/pdfbox2.jar). AGL: Adobe's BSD-3-Clause-style licence (kept in the output);
    AFMs: Adobe's Core 14 AFM licence (use, copy and distribute for any purpose, notices kept).
  * URW base35 AFMs of Debian's fonts-urw-base35 (/usr/share/fonts/type1/urw-base35), only for the
    widths of the Latin Extended-A characters the Core 14 metrics lack. Licence: AGPL-3 with the
    URW font exception (see /usr/share/doc/fonts-urw-base35/copyright).

Usage: tools/gen-glyph-tables.py [--jar PATH] [--urw DIR] [--out FILE]
Python 3 standard library only. The output is committed; rerun only when the tables change.
"""

import argparse
import codecs
import collections
import os
import re
import sys
import unicodedata
import zipfile

RES = 'org/apache/pdfbox/resources/'

STD14 = [
    'Helvetica', 'Helvetica-Bold', 'Helvetica-Oblique', 'Helvetica-BoldOblique',
    'Times-Roman', 'Times-Bold', 'Times-Italic', 'Times-BoldItalic',
    'Courier', 'Courier-Bold', 'Courier-Oblique', 'Courier-BoldOblique',
]
# Metric-compatible URW fonts of the twelve Latin standard fonts.
URW = {
    'Helvetica': 'NimbusSans-Regular', 'Helvetica-Bold': 'NimbusSans-Bold',
    'Helvetica-Oblique': 'NimbusSans-Italic', 'Helvetica-BoldOblique': 'NimbusSans-BoldItalic',
    'Times-Roman': 'NimbusRoman-Regular', 'Times-Bold': 'NimbusRoman-Bold',
    'Times-Italic': 'NimbusRoman-Italic', 'Times-BoldItalic': 'NimbusRoman-BoldItalic',
    'Courier': 'NimbusMonoPS-Regular', 'Courier-Bold': 'NimbusMonoPS-Bold',
    'Courier-Oblique': 'NimbusMonoPS-Italic', 'Courier-BoldOblique': 'NimbusMonoPS-BoldItalic',
}

# Code units of the standard-14 width table: Latin-1 and Latin Extended-A, then the WinAnsi
# punctuation outside that block.
WIDTH_UNITS = list(range(0x20, 0x180)) + [
    0x0192, 0x02C6, 0x02DC, 0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E,
    0x2020, 0x2021, 0x2022, 0x2026, 0x2030, 0x2039, 0x203A, 0x20AC, 0x2122]
# Characters drawn with another glyph of the font.
WIDTH_ALIASES = {0x00A0: 'space', 0x00AD: 'hyphen'}

# Symbol glyphs whose Adobe Glyph List value is a compatibility or private-use code point: the
# Greek letters stay Greek, and the bracket, integral and arrow pieces and the sans/serif
# variants of the signs take their Unicode 3.2 characters.
SYMBOL_UNICODE = {
    'Delta': 0x0394, 'Omega': 0x03A9, 'mu': 0x03BC, 'radicalex': 0x203E,
    'arrowvertex': 0x23D0, 'arrowhorizex': 0x23AF,
    'registerserif': 0x00AE, 'copyrightserif': 0x00A9, 'trademarkserif': 0x2122,
    'registersans': 0x00AE, 'copyrightsans': 0x00A9, 'trademarksans': 0x2122,
    'parenlefttp': 0x239B, 'parenleftex': 0x239C, 'parenleftbt': 0x239D,
    'bracketlefttp': 0x23A1, 'bracketleftex': 0x23A2, 'bracketleftbt': 0x23A3,
    'bracelefttp': 0x23A7, 'braceleftmid': 0x23A8, 'braceleftbt': 0x23A9, 'braceex': 0x23AA,
    'integralex': 0x23AE,
    'parenrighttp': 0x239E, 'parenrightex': 0x239F, 'parenrightbt': 0x23A0,
    'bracketrighttp': 0x23A4, 'bracketrightex': 0x23A5, 'bracketrightbt': 0x23A6,
    'bracerighttp': 0x23AB, 'bracerightmid': 0x23AC, 'bracerightbt': 0x23AD,
}
# Code 160 of Symbol (the Euro slot) advances like a space.
SYMBOL_WIDTH_OVERRIDE = {160: 250}
SYMBOL_UNUSED_WIDTH = 460
ZAPF_UNUSED_WIDTH = 788

# Mac OS Roman as the classic Mac font encoding names it: control names below 32, DEL, and
# "currency" / "apple" in the slots Unicode gives the euro sign and a private-use apple.
MAC_LOW = ['NUL', 'Eth', 'eth', 'Lslash', 'lslash', 'Scaron', 'scaron', 'Yacute', 'yacute', 'HT',
           'LF', 'Thorn', 'thorn', 'CR', 'Zcaron', 'zcaron', 'DLE', 'DC1', 'DC2', 'DC3', 'DC4',
           'onehalf', 'onequarter', 'onesuperior', 'threequarters', 'threesuperior',
           'twosuperior', 'brokenbar', 'minus', 'multiply', 'RS', 'US']
MAC_HIGH = """Adieresis Aring Ccedilla Eacute Ntilde Odieresis Udieresis aacute agrave acircumflex
adieresis atilde aring ccedilla eacute egrave ecircumflex edieresis iacute igrave icircumflex
idieresis ntilde oacute ograve ocircumflex odieresis otilde uacute ugrave ucircumflex udieresis
dagger degree cent sterling section bullet paragraph germandbls registered copyright trademark
acute dieresis notequal AE Oslash infinity plusminus lessequal greaterequal yen mu partialdiff
summation product pi integral ordfeminine ordmasculine Omega ae oslash questiondown exclamdown
logicalnot radical florin approxequal Delta guillemotleft guillemotright ellipsis nbspace Agrave
Atilde Otilde OE oe endash emdash quotedblleft quotedblright quoteleft quoteright divide lozenge
ydieresis Ydieresis fraction currency guilsinglleft guilsinglright fi fl daggerdbl
periodcentered quotesinglbase quotedblbase perthousand Acircumflex Ecircumflex Aacute Edieresis
Egrave Iacute Icircumflex Idieresis Igrave Oacute Ocircumflex apple Ograve Uacute Ucircumflex
Ugrave dotlessi circumflex tilde macron breve dotaccent ring cedilla hungarumlaut ogonek
caron""".split()
# Mac OS Roman 32..126 differs from ASCII naming only in the two quote slots.
MAC_ASCII_NAMES = {39: 'quotesingle', 96: 'grave'}
# WinAnsi: the superscript digits carry their uniXXXX names; the no-break space and soft hyphen
# are named like the characters they show.
WINANSI_NAMES = {0xA0: 'space', 0xAD: 'hyphen', 0xB2: 'uni00B2', 0xB3: 'uni00B3', 0xB9: 'uni00B9'}


def fail(msg):
    sys.exit('gen-glyph-tables: ' + msg)


def read_list(text):
    """Pairs (name, [code points]) of a glyph list file, in file order."""
    pairs = []
    for line in text.splitlines():
        if not line or line.startswith('#'):
            continue
        name, values = line.split(';')
        pairs.append((name, [int(v, 16) for v in values.split()]))
    return pairs


def licence_header(text):
    lines = []
    for line in text.splitlines():
        if not line.startswith('#'):
            break
        lines.append(line[1:].rstrip())
    return lines


def parse_afm(text):
    """(code -> (name, width), name -> width) of an AFM file."""
    by_code, by_name = {}, {}
    for line in text.splitlines():
        m = re.match(r'C\s+(-?\d+)\s*;\s*WX\s+(\d+)\s*;\s*N\s+(\S+)', line)
        if not m:
            continue
        code, width, name = int(m.group(1)), int(m.group(2)), m.group(3)
        by_name.setdefault(name, width)
        if 0 <= code <= 255:
            by_code[code] = (name, width)
    return by_code, by_name


def c_str(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def u16_literal(cps):
    units = []
    for cp in cps:
        if cp > 0xFFFF:
            cp -= 0x10000
            units += [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]
        else:
            units.append(cp)
    return 'u"' + ''.join('\\x%04X' % u for u in units) + '"'


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument('--jar', default='/usr/share/java/pdfbox2.jar')
    ap.add_argument('--urw', default='/usr/share/fonts/type1/urw-base35')
    ap.add_argument('--out', default=os.path.join(here, '..', 'pdf', 'text', 'Folvane.GlyphTables.cpp'))
    args = ap.parse_args()

    with zipfile.ZipFile(args.jar) as jar:
        def res(name):
            return jar.read(RES + name).decode('latin-1')
        agl_text = res('glyphlist/glyphlist.txt')
        zapf_text = res('glyphlist/zapfdingbats.txt')
        afm = {n: parse_afm(res('afm/%s.afm' % n)) for n in STD14 + ['Symbol', 'ZapfDingbats']}

    agl = read_list(agl_text)
    agl_map = dict(agl)
    if len(agl) != 4281 or len(agl_map) != 4281:
        fail('glyph list: expected 4281 names, got %d' % len(agl))
    dingbats = [(n, v) for n, v in read_list(zapf_text) if n != 'space']
    if len(dingbats) != 201 or any(len(v) != 1 or v[0] > 0xFFFF for _, v in dingbats):
        fail('dingbats list: expected 201 single-unit names')

    # Ordinal order of UTF-16 code units; the names are ASCII, so byte order is the same.
    agl_sorted = sorted(agl, key=lambda p: p[0].encode('utf-16-be'))
    ding_sorted = sorted(dingbats, key=lambda p: p[0].encode('utf-16-be'))

    # Standard: the code assignments of the Core 14 Latin AFMs.
    std = [''] * 256
    for code, (name, _) in afm['Helvetica'][0].items():
        std[code] = name
    for other in STD14[1:]:
        if {c: n for c, (n, _) in afm[other][0].items()} != {c: n for c, n in enumerate(std) if n}:
            fail('%s has another StandardEncoding than Helvetica' % other)

    # WinAnsi: code page 1252, each character named as the Core 14 fonts name it.
    helv_names = afm['Helvetica'][1]
    by_unicode = {}
    for name, cps in agl:
        if len(cps) == 1:
            by_unicode.setdefault(cps[0], []).append(name)
    win = [''] * 256
    for code in range(32, 256):
        if code == 127:
            continue
        if code in WINANSI_NAMES:
            win[code] = WINANSI_NAMES[code]
            continue
        try:
            ch = bytes([code]).decode('cp1252')
        except UnicodeDecodeError:
            continue
        names = [n for n in by_unicode.get(ord(ch), []) if n in helv_names]
        if len(names) != 1:
            fail('WinAnsi %d: no single Core 14 name among %r' % (code, by_unicode.get(ord(ch))))
        win[code] = names[0]

    mac = MAC_LOW + [''] * 95 + ['DEL'] + MAC_HIGH
    if len(mac) != 256:
        fail('MacRoman: %d names' % len(mac))
    for code in range(32, 127):
        mac[code] = MAC_ASCII_NAMES.get(code, std[code])
    for code, name in enumerate(mac):
        if code >= 128 and name not in agl_map:
            fail('MacRoman %d: %s not in the glyph list' % (code, name))
    mac_check = [n for n in mac[128:] if n not in ('currency', 'apple')]
    uni_check = [codecs.decode(bytes([c]), 'mac_roman') for c in range(128, 256)]
    uni_check = [u for c, u in zip(range(128, 256), uni_check) if mac[c] not in ('currency', 'apple')]
    for name, ch in zip(mac_check, uni_check):
        value = agl_map[name][0]
        if value != ord(ch) and name not in ('Omega', 'Delta', 'nbspace'):
            fail('MacRoman %s is U+%04X, code page says U+%04X' % (name, value, ord(ch)))

    # Standard-14 widths.
    urw = {}
    for font in STD14:
        path = os.path.join(args.urw, URW[font] + '.afm')
        with open(path, encoding='latin-1') as f:
            urw[font] = parse_afm(f.read())[1]
    def base_letter(unit):
        d = unicodedata.decomposition(chr(unit))
        return int(d.split()[0], 16) if d and not d.startswith('<') else None

    def sibling_width(unit, names):
        # An accented letter the Core 14 metrics lack advances like the other accented forms
        # of its base letter in the same font (the most common of their widths).
        base = base_letter(unit)
        if base is None:
            return None
        found = []
        for other in range(0xC0, 0x180):
            if other != unit and base_letter(other) == base:
                found += [names[n] for n in sorted(by_unicode.get(other, [])) if n in names][:1]
        if not found:
            found = [names[n] for n in sorted(by_unicode.get(base, [])) if n in names][:1]
        if not found:
            return None
        counts = collections.Counter(found)
        return max(sorted(counts), key=lambda x: counts[x])

    widths = []
    urw_used = set()
    sibling_used = set()
    for font in STD14:
        names = afm[font][1]
        row = []
        for unit in WIDTH_UNITS:
            if 0x7F <= unit <= 0x9F:
                row.append(-1)
                continue
            candidates = [WIDTH_ALIASES[unit]] if unit in WIDTH_ALIASES else sorted(by_unicode.get(unit, []))
            w = next((names[n] for n in candidates if n in names), None)
            if w is None:
                w = sibling_width(unit, names)
                if w is not None:
                    sibling_used.add(unit)
            if w is None:
                w = next((urw[font][n] for n in candidates if n in urw[font]), None)
                if w is None:
                    w = urw[font].get('uni%04X' % unit)
                urw_used.add(unit)
            if w is None:
                fail('%s: no width for U+%04X' % (font, unit))
            row.append(w)
        if font.startswith('Courier') and any(w not in (-1, 600) for w in row):
            fail('%s: a width other than 600' % font)
        widths.append(row)

    # Symbol and ZapfDingbats: code -> unit and code -> width.
    zapf_map = dict((n, v[0]) for n, v in read_list(zapf_text))
    sym_units, sym_widths = [0] * 256, [SYMBOL_UNUSED_WIDTH] * 256
    for code, (name, width) in afm['Symbol'][0].items():
        unit = SYMBOL_UNICODE.get(name, agl_map[name][0] if name in agl_map else 0)
        if not unit or 0xE000 <= unit <= 0xF8FF:
            fail('Symbol %d (%s): no Unicode' % (code, name))
        sym_units[code] = unit
        sym_widths[code] = SYMBOL_WIDTH_OVERRIDE.get(code, width)
    zapf_units, zapf_widths = [0] * 256, [ZAPF_UNUSED_WIDTH] * 256
    for code, (name, width) in afm['ZapfDingbats'][0].items():
        zapf_units[code] = zapf_map[name]
        zapf_widths[code] = width

    out = []
    w = out.append
    w('// Generated by tools/gen-glyph-tables.py; do not edit. Rerun the tool to change the data.')
    w('//')
    w('// Sources:')
    w('// - Adobe Glyph List 2.0 and ITC Zapf Dingbats Glyph List 2.0 (glyphlist.txt,')
    w('//   zapfdingbats.txt), and the Adobe Core 14 AFM files: the resources of Debian\'s')
    w('//   libpdfbox2-java (pdfbox2.jar). The Core 14 AFM licence: "This file and the 14 PostScript(R)')
    w('//   AFM files it accompanies may be used, copied, and distributed for any purpose and without')
    w('//   charge, with or without modification, provided that all copyright notices are retained"')
    w('//   (Copyright (c) 1985-1997 Adobe Systems Incorporated). The widths below are taken from them.')
    w('// - Accented Latin Extended-A letters the Core 14 metrics lack take the most common width of')
    w('//   the other accented forms of their base letter in the same font (else the base letter\'s):')
    units = sorted(sibling_used)
    for i in range(0, len(units), 12):
        w('//   ' + ' '.join('U+%04X' % u for u in units[i:i + 12]))
    w('// - URW base35 AFMs (Debian fonts-urw-base35, (URW)++ Design & Development, AGPL-3 with the')
    w('//   URW font exception): only the widths of these %d remaining characters:' % len(urw_used))
    units = sorted(urw_used)
    for i in range(0, len(units), 12):
        w('//   ' + ' '.join('U+%04X' % u for u in units[i:i + 12]))
    w('// - Mac OS Roman and Windows code page 1252 (code assignments of the base encodings).')
    w('//')
    w('// Licence of the glyph lists:')
    for line in licence_header(agl_text):
        w('//' + line)
    w('')
    w('#include "pdf/text/Folvane.GlyphTables.h"')
    w('')

    # The names one after another and offsets into them: a table of pointers would be relocated
    # (and its pages copied) at every start of every program linking it.
    def name_blob(ident, names):
        offsets, at = [], 0
        w('const char %s[] =' % ident)
        for name in names:
            offsets.append(at)
            w('  %s' % c_str(name)[:-1] + '\\0"')
            at += len(name) + 1
        w('  ;')
        w('')
        if at > 0xFFFF:
            fail('%s: %d bytes do not fit 16-bit offsets' % (ident, at))
        return offsets

    if any(len(u16_literal(cps)) > len('u""') + 4 * len('\\x0000') for _, cps in agl_sorted):
        fail('glyph list: a text longer than 4 code units')
    offsets = name_blob('PdfGlyphListNames', [n for n, _ in agl_sorted])
    w('const TpdfGlyphListEntry PdfGlyphList[PdfGlyphListCount] = {')
    for at, (_, cps) in zip(offsets, agl_sorted):
        w('  {%d, %s},' % (at, u16_literal(cps)))
    w('};')
    w('')
    offsets = name_blob('PdfDingbatListNames', [n for n, _ in ding_sorted])
    w('const TpdfDingbatEntry PdfDingbatList[PdfDingbatListCount] = {')
    for at, (_, cps) in zip(offsets, ding_sorted):
        w('  {%d, 0x%04X},' % (at, cps[0]))
    w('};')
    w('')

    def names_table(ident, names):
        w('const char* const %s[256] = {' % ident)
        for i in range(0, 256, 8):
            w('  ' + ' '.join(c_str(n) + ',' for n in names[i:i + 8]) + '  // %d' % i)
        w('};')
        w('')
    names_table('PdfStandardEncodingNames', std)
    names_table('PdfWinAnsiEncodingNames', win)
    names_table('PdfMacRomanEncodingNames', mac)

    w('const char* const PdfStd14FontNames[PdfStd14LatinCount] = {')
    for n in STD14:
        w('  %s,' % c_str(n))
    w('};')
    w('')
    w('const char16_t PdfStd14WidthUnits[PdfStd14WidthUnitCount] = {')
    for i in range(0, len(WIDTH_UNITS), 12):
        w('  ' + ' '.join('0x%04X,' % u for u in WIDTH_UNITS[i:i + 12]))
    w('};')
    w('')
    w('const int16_t PdfStd14Widths[PdfStd14LatinCount][PdfStd14WidthUnitCount] = {')
    for font, row in zip(STD14, widths):
        w('  {  // ' + font)
        for i in range(0, len(row), 16):
            w('    ' + ' '.join('%d,' % x for x in row[i:i + 16]))
        w('  },')
    w('};')
    w('')

    def unit_table(ident, units):
        w('const char16_t %s[256] = {' % ident)
        for i in range(0, 256, 12):
            w('  ' + ' '.join('0x%04X,' % u for u in units[i:i + 12]))
        w('};')
        w('')

    def width_table(ident, ws):
        w('const int16_t %s[256] = {' % ident)
        for i in range(0, 256, 16):
            w('  ' + ' '.join('%d,' % x for x in ws[i:i + 16]))
        w('};')
        w('')
    unit_table('PdfSymbolCodeTable', sym_units)
    unit_table('PdfZapfDingbatsCodeTable', zapf_units)
    width_table('PdfSymbolWidths', sym_widths)
    width_table('PdfZapfDingbatsWidths', zapf_widths)

    with open(args.out, 'w', encoding='ascii', newline='\n') as f:
        f.write('\n'.join(out).rstrip('\n') + '\n')
    print('wrote %s: %d glyph names, %d dingbats, %d/%d/%d encoding names, %d width units' % (
        args.out, len(agl_sorted), len(ding_sorted), sum(1 for n in std if n), sum(1 for n in win if n),
        sum(1 for n in mac if n), len(WIDTH_UNITS)))


if __name__ == '__main__':
    main()
