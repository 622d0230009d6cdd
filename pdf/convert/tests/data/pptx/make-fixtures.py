#!/usr/bin/env python3
"""Builds the presentation fixtures and LibreOffice's references for them.

- src/*.fodp are converted to .pptx by LibreOffice (masters, layouts, placeholders,
  bullets, shapes, groups, tables as LibreOffice writes them).
- drawingml.pptx is written here directly: theme colours with lumMod/lumOff/tint/shade,
  placeholders that inherit boxes and text styles from layout and master, nested groups,
  preset shapes, numbering, autofit and tables with the seven table style ids.
- Every .pptx is converted to PDF by LibreOffice; per page its size and pdftotext words go
  into refs/<name>.json, and each page rendered by pdftoppm at 72 dpi and shrunk 4x (box
  average) into refs/<name>-<page>.png.

Run from this folder: python3 make-fixtures.py  (needs soffice, pdfinfo, pdftotext, pdftoppm).
"""
import json, os, re, shutil, struct, subprocess, sys, tempfile, zipfile, zlib

HERE = os.path.dirname(os.path.abspath(__file__))
A = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'
P = 'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"'
R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
RELS = 'http://schemas.openxmlformats.org/package/2006/relationships'
RT = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
EMU = 12700


def e(pt):
    return str(int(round(pt * EMU)))


def rels(items):
    body = ''.join('<Relationship Id="%s" Type="%s%s" Target="%s"/>' % (i, RT, t, tg) for i, t, tg in items)
    return '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="%s">%s</Relationships>' % (RELS, body)


def xfrm(x, y, w, h, extra=''):
    return '<a:xfrm%s><a:off x="%s" y="%s"/><a:ext cx="%s" cy="%s"/></a:xfrm>' % (extra, e(x), e(y), e(w), e(h))


def run(text, props=''):
    return '<a:r><a:rPr lang="de-DE"%s/><a:t>%s</a:t></a:r>' % (props, text)


def shape(sid, name, x, y, w, h, prst='rect', fill='', line='', body='', style=''):
    tx = ''
    if body:
        tx = '<p:txBody><a:bodyPr/><a:lstStyle/>%s</p:txBody>' % body
    return ('<p:sp><p:nvSpPr><p:cNvPr id="%d" name="%s"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>%s'
            '<a:prstGeom prst="%s"><a:avLst/></a:prstGeom>%s%s</p:spPr>%s%s</p:sp>'
            % (sid, name, xfrm(x, y, w, h), prst, fill, line, style, tx))


def ph(sid, kind, idx=None, spPr='', body=''):
    t = '' if kind == 'body' else ' type="%s"' % kind
    i = '' if idx is None else ' idx="%s"' % idx
    return ('<p:sp><p:nvSpPr><p:cNvPr id="%d" name="ph%d"/><p:cNvSpPr/><p:nvPr><p:ph%s%s/></p:nvPr></p:nvSpPr>'
            '<p:spPr>%s</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>%s</p:txBody></p:sp>' % (sid, sid, t, i, spPr, body))


def tree(content):
    return ('<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
            '<p:grpSpPr/>%s</p:spTree></p:cSld>' % content)


def solid(inner):
    return '<a:solidFill>%s</a:solidFill>' % inner


THEME = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><a:theme %s name="Fixture"><a:themeElements>'
         '<a:clrScheme name="Fixture"><a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>'
         '<a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="44546A"/></a:dk2>'
         '<a:lt2><a:srgbClr val="E7E6E6"/></a:lt2><a:accent1><a:srgbClr val="4472C4"/></a:accent1>'
         '<a:accent2><a:srgbClr val="ED7D31"/></a:accent2><a:accent3><a:srgbClr val="A5A5A5"/></a:accent3>'
         '<a:accent4><a:srgbClr val="FFC000"/></a:accent4><a:accent5><a:srgbClr val="5B9BD5"/></a:accent5>'
         '<a:accent6><a:srgbClr val="70AD47"/></a:accent6><a:hlink><a:srgbClr val="0563C1"/></a:hlink>'
         '<a:folHlink><a:srgbClr val="954F72"/></a:folHlink></a:clrScheme>'
         '<a:fontScheme name="Fixture"><a:majorFont><a:latin typeface="Calibri Light"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>'
         '<a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme>'
         '<a:fmtScheme name="Fixture"><a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
         '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:fillStyleLst>'
         '<a:lnStyleLst><a:ln w="6350"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln w="12700"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>'
         '<a:ln w="19050"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln></a:lnStyleLst>'
         '<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>'
         '<a:bgFillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:bgFillStyleLst>'
         '</a:fmtScheme></a:themeElements></a:theme>' % A)

LVL = lambda n, sz, extra='', bu='': ('<a:lvl%dpPr marL="%s" indent="-%s"%s>%s<a:defRPr sz="%d"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill>'
                                       '<a:latin typeface="+mn-lt"/></a:defRPr></a:lvl%dpPr>' % (n, e(27 * n), e(27 * n - 9 if n else 0) if n else '0', extra, bu, sz, n))

MASTER = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:sldMaster %s %s %s>'
          '<p:cSld><p:bg><p:bgPr>%s<a:effectLst/></p:bgPr></p:bg><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
          '%s%s%s</p:spTree></p:cSld>'
          '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>'
          '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/><p:sldLayoutId id="2147483650" r:id="rId2"/></p:sldLayoutIdLst>'
          '<p:txStyles><p:titleStyle><a:lvl1pPr algn="l"><a:lnSpc><a:spcPct val="90000"/></a:lnSpc><a:buNone/><a:defRPr sz="4000">'
          '<a:solidFill><a:schemeClr val="tx2"/></a:solidFill><a:latin typeface="+mj-lt"/></a:defRPr></a:lvl1pPr></p:titleStyle>'
          '<p:bodyStyle>%s%s</p:bodyStyle><p:otherStyle><a:lvl1pPr><a:defRPr sz="1800"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill></a:defRPr></a:lvl1pPr></p:otherStyle></p:txStyles></p:sldMaster>'
          % (A, R, P, solid('<a:schemeClr val="bg1"/>'),
             ph(2, 'title', spPr=xfrm(48, 24, 864, 80)),
             ph(3, 'body', 1, spPr=xfrm(48, 120, 864, 360)),
             shape(4, 'band', 0, 516, 960, 24, fill=solid('<a:schemeClr val="accent1"><a:lumMod val="75000"/></a:schemeClr>'), line='<a:ln><a:noFill/></a:ln>'),
             LVL(1, 2800, '', '<a:buFont typeface="Arial"/><a:buChar char="&#8226;"/>'),
             LVL(2, 2400, '', '<a:buFont typeface="Arial"/><a:buChar char="&#8211;"/>')))


def layout(name, content, show=''):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:sldLayout %s %s %s%s>'
            '<p:cSld name="%s"><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>%s</p:spTree></p:cSld>'
            '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>' % (A, R, P, show, name, content))


LAYOUT1 = layout('Titelfolie', ph(2, 'ctrTitle', spPr=xfrm(120, 160, 720, 120),
                                   body='<a:lstStyle/>') .replace('<a:lstStyle/><a:lstStyle/>', '<a:lstStyle><a:lvl1pPr algn="ctr"><a:defRPr sz="5400"/></a:lvl1pPr></a:lstStyle>')
                 + ph(3, 'subTitle', 1, spPr=xfrm(120, 300, 720, 80),
                      body='').replace('<a:lstStyle/>', '<a:lstStyle><a:lvl1pPr marL="0" indent="0" algn="ctr"><a:buNone/><a:defRPr sz="2400"><a:solidFill><a:schemeClr val="tx1"><a:lumMod val="65000"/><a:lumOff val="35000"/></a:schemeClr></a:solidFill></a:defRPr></a:lvl1pPr></a:lstStyle>'))
LAYOUT2 = layout('Titel und Inhalt', ph(2, 'title') + ph(3, 'body', 1))


def slide(content, layout_rel=True):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:sld %s %s %s>%s'
            '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>' % (A, R, P, tree(content)))


def para(text, ppr='', props=''):
    return '<a:p>%s%s</a:p>' % (('<a:pPr%s</a:pPr>' % ppr) if ppr.startswith(' ') or ppr.startswith('>') else ppr, run(text, props))


def colour_slide():
    out = [ph(2, 'title', body=para('Farben des Themas'))]
    rows = [('accent1', ''), ('accent1', '<a:lumMod val="60000"/><a:lumOff val="40000"/>'),
            ('accent2', '<a:lumMod val="75000"/>'), ('accent6', '<a:tint val="50000"/>'),
            ('accent4', '<a:shade val="50000"/>'), ('tx2', '<a:lumMod val="40000"/><a:lumOff val="60000"/>')]
    for i, (name, tr) in enumerate(rows):
        x = 48 + i * 144
        fill = solid('<a:schemeClr val="%s">%s</a:schemeClr>' % (name, tr))
        out.append(shape(10 + i, 'c%d' % i, x, 140, 128, 200, fill=fill, line='<a:ln><a:noFill/></a:ln>',
                         body=para('Farbe%d' % (i + 1), props=' sz="1400"')))
    # Gradient fill paints its first stop; a fillRef style colours the last box.
    out.append(shape(30, 'grad', 48, 380, 200, 100, fill='<a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="C00000"/></a:gs>'
                     '<a:gs pos="100000"><a:srgbClr val="0070C0"/></a:gs></a:gsLst></a:gradFill>'))
    out.append(shape(31, 'styled', 300, 380, 200, 100, style='<p:style><a:lnRef idx="1"><a:schemeClr val="accent1"><a:shade val="50000"/></a:schemeClr></a:lnRef>'
                     '<a:fillRef idx="1"><a:schemeClr val="accent5"/></a:fillRef><a:effectRef idx="0"><a:schemeClr val="accent1"/></a:effectRef>'
                     '<a:fontRef idx="minor"><a:schemeClr val="lt1"/></a:fontRef></p:style>',
                     line='<a:ln w="38100"/>', body=para('Stilfarbe', props=' sz="2000"')))
    return slide(''.join(out))


def shapes_slide():
    out = [ph(2, 'title', body=para('Formen und Gruppen'))]
    presets = ['rect', 'roundRect', 'ellipse', 'triangle', 'rightArrow', 'flowChartAlternateProcess']
    for i, p in enumerate(presets):
        out.append(shape(10 + i, p, 48 + i * 144, 130, 120, 80, prst=p, fill=solid('<a:schemeClr val="accent%d"/>' % (i + 1)),
                         line='<a:ln w="19050"><a:solidFill><a:srgbClr val="202020"/></a:solidFill></a:ln>'))
    out.append('<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="20" name="l"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr><p:spPr>%s'
               '<a:prstGeom prst="line"><a:avLst/></a:prstGeom><a:ln w="38100"><a:solidFill><a:srgbClr val="C00000"/></a:solidFill></a:ln></p:spPr></p:cxnSp>'
               % xfrm(48, 240, 300, 60, ' flipV="1"'))
    # A group whose child space is twice its box, holding a second group: sizes halve twice.
    inner = ('<p:grpSp><p:nvGrpSpPr><p:cNvPr id="41" name="g2"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>'
             '<a:xfrm><a:off x="%s" y="%s"/><a:ext cx="%s" cy="%s"/><a:chOff x="0" y="0"/><a:chExt cx="%s" cy="%s"/></a:xfrm></p:grpSpPr>%s%s</p:grpSp>'
             % (e(400), e(0), e(400), e(200), e(800), e(400),
                shape(42, 'gi1', 0, 0, 400, 400, prst='ellipse', fill=solid('<a:srgbClr val="7030A0"/>')),
                shape(43, 'gi2', 400, 0, 400, 400, fill=solid('<a:srgbClr val="00B050"/>'))))
    out.append('<p:grpSp><p:nvGrpSpPr><p:cNvPr id="40" name="g1"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>'
               '<a:xfrm><a:off x="%s" y="%s"/><a:ext cx="%s" cy="%s"/><a:chOff x="0" y="0"/><a:chExt cx="%s" cy="%s"/></a:xfrm></p:grpSpPr>%s%s</p:grpSp>'
               % (e(400), e(260), e(400), e(200), e(800), e(400),
                  shape(44, 'go', 0, 0, 360, 400, prst='roundRect', fill=solid('<a:schemeClr val="accent2"><a:lumMod val="50000"/></a:schemeClr>'),
                        body=para('Gruppe', props=' sz="2000"')), inner))
    return slide(''.join(out))


def text_slide():
    body = ''.join([
        para('Umsatz', '<a:pPr lvl="0"/>'),
        para('Nord', '<a:pPr lvl="1"/>'), para('Süd', '<a:pPr lvl="1"/>'),
        para('Kosten', '<a:pPr lvl="0"/>'),
    ])
    num = ''.join(para(t, '<a:pPr marL="342900" indent="-342900"><a:buFont typeface="+mj-lt"/><a:buAutoNum type="%s" startAt="3"/></a:pPr>' % k)
                  for t, k in [('Planen', 'arabicPeriod'), ('Bauen', 'arabicPeriod'), ('Prüfen', 'arabicPeriod')])
    alpha = ''.join(para(t, '<a:pPr marL="342900" indent="-342900"><a:buAutoNum type="alphaLcParenR"/></a:pPr>') for t in ['Erstens', 'Zweitens'])
    fit = ('<p:sp><p:nvSpPr><p:cNvPr id="9" name="fit"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>%s<a:prstGeom prst="rect"><a:avLst/></a:prstGeom>'
           '<a:ln><a:solidFill><a:schemeClr val="accent1"/></a:solidFill></a:ln></p:spPr><p:txBody><a:bodyPr anchor="b"><a:normAutofit fontScale="62500" lnSpcReduction="20000"/></a:bodyPr><a:lstStyle/>%s</p:txBody></p:sp>'
           % (xfrm(620, 300, 300, 180), ''.join(para('Verkleinert %d' % i, props=' sz="2800"') for i in range(1, 5))))
    content = (ph(2, 'title', body=para('Aufzählungen'))
               + ph(3, 'body', 1, spPr=xfrm(48, 120, 260, 360), body=body)
               + shape(5, 'num', 320, 120, 280, 200, body=num + '<a:p><a:endParaRPr lang="de-DE"/></a:p>' + alpha)
               + fit)
    return slide(content)


def table_slide(ids):
    out = [ph(2, 'title', body=para('Tabellenstile'))]
    for i, sid in enumerate(ids):
        x = 24 + (i % 4) * 232
        y = 120 + (i // 4) * 200
        band = '' if i == 1 else ' bandRow="1"'
        rows = ''
        for r in range(4):
            cells = ''.join('<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>%s</a:p></a:txBody><a:tcPr/></a:tc>'
                            % run(('K%d' % c) if r == 0 else str(r * 10 + c), ' sz="1200"') for c in range(3))
            rows += '<a:tr h="%s">%s</a:tr>' % (e(36), cells)
        grid = ''.join('<a:gridCol w="%s"/>' % e(70) for _ in range(3))
        out.append('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="%d" name="t%d"/><p:cNvGraphicFramePr><a:graphicFrameLocks noGrp="1"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr>'
                   '<p:xfrm><a:off x="%s" y="%s"/><a:ext cx="%s" cy="%s"/></p:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">'
                   '<a:tbl><a:tblPr firstRow="1"%s><a:tableStyleId>%s</a:tableStyleId></a:tblPr><a:tblGrid>%s</a:tblGrid>%s</a:tbl></a:graphicData></a:graphic></p:graphicFrame>'
                   % (10 + i, i, e(x), e(y), e(210), e(144), band, sid, grid, rows))
    return slide(''.join(out))


STYLE_IDS = ['{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}', '{21E4AEA4-8DFA-4A89-87EB-49C32662AFE8}',
             '{F5AB1C69-6EDB-4FF4-983F-18BD219EF322}', '{00A15C55-8517-42AA-B614-E9B94910E393}',
             '{7DF18680-E054-41AD-8BC1-D1AEF772440D}', '{93296810-A885-4BE3-A3E7-6D5BEEA58F35}',
             '{073A0DAA-6AF3-43AB-8588-CEC1D06C72B9}']


def table_styles():
    """PowerPoint's "Medium Style 2" family, which the seven ids name, so that LibreOffice
    draws the tables as PowerPoint would."""
    out = []
    names = ['accent1', 'accent2', 'accent3', 'accent4', 'accent5', 'accent6', 'dk1']
    for sid, clr in zip(STYLE_IDS, names):
        c = lambda tr='': '<a:schemeClr val="%s">%s</a:schemeClr>' % (clr, tr)
        border = ''.join('<a:%s><a:ln w="12700"><a:solidFill><a:schemeClr val="lt1"/></a:solidFill></a:ln></a:%s>' % (b, b)
                         for b in ('left', 'right', 'top', 'bottom', 'insideH', 'insideV'))
        out.append('<a:tblStyle styleId="%s" styleName="Medium Style 2 - %s">'
                   '<a:wholeTbl><a:tcTxStyle><a:fontRef idx="minor"><a:prstClr val="black"/></a:fontRef><a:schemeClr val="dk1"/></a:tcTxStyle>'
                   '<a:tcStyle><a:tcBdr>%s</a:tcBdr><a:fill><a:solidFill>%s</a:solidFill></a:fill></a:tcStyle></a:wholeTbl>'
                   '<a:band1H><a:tcStyle><a:tcBdr/><a:fill><a:solidFill>%s</a:solidFill></a:fill></a:tcStyle></a:band1H>'
                   '<a:firstRow><a:tcTxStyle b="on"><a:fontRef idx="minor"><a:prstClr val="black"/></a:fontRef><a:schemeClr val="lt1"/></a:tcTxStyle>'
                   '<a:tcStyle><a:tcBdr/><a:fill><a:solidFill>%s</a:solidFill></a:fill></a:tcStyle></a:firstRow></a:tblStyle>'
                   % (sid, clr, border, c('<a:tint val="20000"/>'), c('<a:tint val="40000"/>'), c()))
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><a:tblStyleLst %s def="%s">%s</a:tblStyleLst>'
            % (A, STYLE_IDS[0], ''.join(out)))


def write_drawingml(path):
    slides = [
        ('slideLayout1', slide(ph(2, 'ctrTitle', body=para('Nordwind Quartal')) + ph(3, 'subTitle', 1, body=para('Bericht für den Vorstand')))),
        ('slideLayout2', colour_slide()),
        ('slideLayout2', shapes_slide()),
        ('slideLayout2', text_slide()),
        ('slideLayout2', table_slide(STYLE_IDS)),
    ]
    files = {}
    ct = ['<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>',
          '<Default Extension="xml" ContentType="application/xml"/>',
          '<Override PartName="/ppt/presentation.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/>',
          '<Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"/>',
          '<Override PartName="/ppt/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>',
          '<Override PartName="/ppt/tableStyles.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.tableStyles+xml"/>']
    for n in (1, 2):
        ct.append('<Override PartName="/ppt/slideLayouts/slideLayout%d.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"/>' % n)
    for n in range(1, len(slides) + 1):
        ct.append('<Override PartName="/ppt/slides/slide%d.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/>' % n)
    files['[Content_Types].xml'] = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">%s</Types>' % ''.join(ct))
    files['_rels/.rels'] = rels([('rId1', 'officeDocument', 'ppt/presentation.xml')])
    ids = ''.join('<p:sldId id="%d" r:id="rId%d"/>' % (256 + n, n + 2) for n in range(1, len(slides) + 1))
    files['ppt/presentation.xml'] = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:presentation %s %s %s>'
                                     '<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst><p:sldIdLst>%s</p:sldIdLst>'
                                     '<p:sldSz cx="12192000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>' % (A, R, P, ids))
    files['ppt/_rels/presentation.xml.rels'] = rels([('rId1', 'slideMaster', 'slideMasters/slideMaster1.xml'), ('rId2', 'theme', 'theme/theme1.xml'),
                                                     ('rId300', 'tableStyles', 'tableStyles.xml')]
                                                    + [('rId%d' % (n + 2), 'slide', 'slides/slide%d.xml' % n) for n in range(1, len(slides) + 1)])
    files['ppt/theme/theme1.xml'] = THEME
    files['ppt/tableStyles.xml'] = table_styles()
    files['ppt/slideMasters/slideMaster1.xml'] = MASTER
    files['ppt/slideMasters/_rels/slideMaster1.xml.rels'] = rels([('rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml'),
                                                                  ('rId2', 'slideLayout', '../slideLayouts/slideLayout2.xml'),
                                                                  ('rId3', 'theme', '../theme/theme1.xml')])
    files['ppt/slideLayouts/slideLayout1.xml'] = LAYOUT1
    files['ppt/slideLayouts/slideLayout2.xml'] = LAYOUT2
    for n in (1, 2):
        files['ppt/slideLayouts/_rels/slideLayout%d.xml.rels' % n] = rels([('rId1', 'slideMaster', '../slideMasters/slideMaster1.xml')])
    for n, (lay, xml) in enumerate(slides, 1):
        files['ppt/slides/slide%d.xml' % n] = xml
        files['ppt/slides/_rels/slide%d.xml.rels' % n] = rels([('rId1', 'slideLayout', '../slideLayouts/%s.xml' % lay)])
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, text in files.items():
            info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text.encode('utf-8'))


def png(path, w, h, rgb):
    raw = b''.join(b'\0' + rgb[y * w * 3:(y + 1) * w * 3] for y in range(h))
    chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xFFFFFFFF)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def shrink_ppm(path):
    data = open(path, 'rb').read()
    m = re.match(rb'P6\s+(\d+)\s+(\d+)\s+255\s', data)
    w, h = int(m.group(1)), int(m.group(2))
    px = data[m.end():]
    ow, oh = w // 4, h // 4
    out = bytearray(ow * oh * 3)
    for oy in range(oh):
        for ox in range(ow):
            for c in range(3):
                s = 0
                for dy in range(4):
                    base = ((oy * 4 + dy) * w + ox * 4) * 3 + c
                    s += px[base] + px[base + 3] + px[base + 6] + px[base + 9]
                out[(oy * ow + ox) * 3 + c] = (s + 8) // 16
    return ow, oh, bytes(out)


def references(pptx, tmp):
    name = os.path.splitext(os.path.basename(pptx))[0]
    subprocess.run(['soffice', '-env:UserInstallation=file://%s/profile' % tmp, '--headless', '--convert-to', 'pdf',
                    '--outdir', tmp, pptx], check=True, capture_output=True)
    pdf = os.path.join(tmp, name + '.pdf')
    info = subprocess.run(['pdfinfo', '-f', '1', '-l', '999', pdf], check=True, capture_output=True, text=True).stdout
    pages = []
    for m in re.finditer(r'Page\s+(\d+) size:\s+([\d.]+) x ([\d.]+)', info):
        n = int(m.group(1))
        words = subprocess.run(['pdftotext', '-f', str(n), '-l', str(n), pdf, '-'], check=True, capture_output=True,
                               text=True).stdout.split()
        pages.append({'width': float(m.group(2)), 'height': float(m.group(3)), 'words': words})
        subprocess.run(['pdftoppm', '-r', '72', '-f', str(n), '-l', str(n), '-singlefile', pdf, os.path.join(tmp, 'p')], check=True)
        w, h, rgb = shrink_ppm(os.path.join(tmp, 'p.ppm'))
        png(os.path.join(HERE, 'refs', '%s-%d.png' % (name, n)), w, h, rgb)
    with open(os.path.join(HERE, 'refs', name + '.json'), 'w') as f:
        json.dump({'pages': pages}, f, ensure_ascii=False, indent=1)


def main():
    os.makedirs(os.path.join(HERE, 'refs'), exist_ok=True)
    tmp = tempfile.mkdtemp()
    try:
        for src in sorted(os.listdir(os.path.join(HERE, 'src'))):
            if src.endswith('.fodp'):
                subprocess.run(['soffice', '-env:UserInstallation=file://%s/profile' % tmp, '--headless', '--convert-to', 'pptx',
                                '--outdir', HERE, os.path.join(HERE, 'src', src)], check=True, capture_output=True)
        write_drawingml(os.path.join(HERE, 'drawingml.pptx'))
        for f in sorted(os.listdir(HERE)):
            if f.endswith('.pptx'):
                references(os.path.join(HERE, f), tmp)
    finally:
        shutil.rmtree(tmp)


if __name__ == '__main__':
    sys.exit(main())
