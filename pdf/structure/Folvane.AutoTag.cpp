// Writing the tags of automatic tagging and the document-level entries around it.
#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Progress.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/pdfa/Folvane.PdfA.Convert.h"
#include "pdf/pdfa/Folvane.PdfA.h"
#include "pdf/structure/Folvane.StructTree.h"
#include "pdf/structure/Folvane.Tagger.h"
#include "pdf/text/Folvane.Text.h"
#include "platform/rtl/FvRtl.Format.h"

#include <algorithm>
#include <map>

#include <QRegularExpression>

namespace fvtag {

namespace {

// Targets below this value are block indices; from here up they mean the label of operator target
// - LabelBase, so marker operator 37 becomes 100037. A page must stay below 100000 blocks for the
// two ranges to remain apart.
constexpr int32_t LabelBase = 100000;

std::unique_ptr<TpdfNumber> IntValue(int64_t AValue) { return TpdfNumber::CreateInt(AValue); }

// Area shared by two rectangles. Each extent is clamped on its own, because two negative extents
// would otherwise multiply to a positive area: -3 by -2 must give 0, not 6.
double Overlap(const TpdfRect& A, const TpdfRect& B)
{
  const double w = std::min(A.Right, B.Right) - std::max(A.Left, B.Left);
  const double h = std::min(A.Top, B.Top) - std::max(A.Bottom, B.Bottom);
  return std::max(0.0, w) * std::max(0.0, h);
}

}  // namespace

// Needs the block kinds set by Classify. For each page it first creates the structure elements,
// then rewrites the content stream with marked-content sequences that point to them, and last
// attaches the annotations, since links look for a parent among the finished block elements.
void TTagger::WriteTags()
{
  TpdfDocument& doc = *FDoc;
  TpdfStructTree tree(FDoc);
  TpdfStructElement* document = tree.Root()->AddElement(QStringLiteral("Document"), -1);
  for (const auto& pagePtr : FPages) {
    TPageInfo& page = *pagePtr;
    auto& blocks = page.Blocks;
    // Elements in block order.
    TpdfStructElement* list = nullptr;
    // Consecutive list items share one L element. A block of another kind ends the list, and so
    // does the page end, because the pointer starts as null on each page.
    for (size_t bi = 0; bi < blocks.size(); ++bi) {
      TBlock& b = *blocks[bi];
      if (b.Kind != bkListItem) list = nullptr;
      switch (b.Kind) {
      case bkP:
        b.Elem = document->AddElement(QStringLiteral("P"), -1);
        ++FResult.Paragraphs;
        break;
      case bkH:
        // Levels outside the six heading types are pulled in: 0 gives H1, 9 gives H6.
        b.Elem = document->AddElement(QStringLiteral("H") + QString::number(std::clamp(b.Level, 1, 6)), -1);
        ++FResult.Headings;
        break;
      case bkListItem: {
        if (!list) {
          list = document->AddElement(QStringLiteral("L"), -1);
          ++FResult.Lists;
        }
        TpdfStructElement* li = list->AddElement(QStringLiteral("LI"), -1);
        b.Elem = li->AddElement(QStringLiteral("LBody"), -1);
        // When no marker operator is known yet, the first operator of the item becomes the label
        // if its trimmed text is at most one character longer than the recognised label. Two
        // operators are required on the line so that one remains for LBody after the marker moves
        // to Lbl.
        if (b.MarkerOp < 0 && !b.Lines.empty() && b.Lines.front()->Ops.size() >= 2) {
          const int32_t first = b.Lines.front()->Ops.front();
          const QString& text = page.Ops[size_t(first)].Text;
          int32_t length = 0;
          if (IsListLabel(text, length) && length + 1 >= text.trimmed().size()) b.MarkerOp = first;
        }
        break;
      }
      case bkFigure:
        b.Elem = document->AddElement(QStringLiteral("Figure"), -1);
        ++FResult.Figures;
        break;
      // No element is created; the operators of the block keep target -1 below and are written as
      // artifact.
      case bkArtifact:
        ++FResult.Artifacts;
        break;
      case bkTable: {
        TpdfStructElement* table = document->AddElement(QStringLiteral("Table"), -1);
        ++FResult.Tables;
        // A table index out of range leaves a Table element without rows.
        if (b.Table < 0 || b.Table >= int32_t(page.Tables.size())) break;
        const TTable& t = *page.Tables[size_t(b.Table)];
        TpdfStructElement* head = nullptr;
        TpdfStructElement* body = nullptr;
        for (int32_t r = 0; r < t.Rows; ++r) {
          TpdfStructElement* parent = table;
          // With a head row, row 0 goes into THead and the others share one TBody, created when
          // row 1 is reached. A table of one row therefore gets no empty TBody.
          if (t.HeadRow) {
            if (r == 0) {
              head = table->AddElement(QStringLiteral("THead"), -1);
              parent = head;
            } else {
              if (!body) body = table->AddElement(QStringLiteral("TBody"), -1);
              parent = body;
            }
          }
          TpdfStructElement* tr = parent->AddElement(QStringLiteral("TR"), -1);
          // Cells are separate blocks, found by table and row. They enter the TR in block order
          // and are not sorted by column, so the block order must already run along the row.
          for (const auto& c : blocks) {
            if (c->Kind != bkCell || c->Table != b.Table || c->Row != r) continue;
            c->Elem = tr->AddElement(c->IsTH ? QStringLiteral("TH") : QStringLiteral("TD"), -1);
            if (c->IsTH) c->Elem->SetAttribute(QStringLiteral("Table"), QStringLiteral("Scope"), std::make_unique<TpdfName>(QStringLiteral("Column")));
            if (c->RowSpan > 1) c->Elem->SetAttribute(QStringLiteral("Table"), QStringLiteral("RowSpan"), IntValue(c->RowSpan));
            if (c->ColSpan > 1) c->Elem->SetAttribute(QStringLiteral("Table"), QStringLiteral("ColSpan"), IntValue(c->ColSpan));
          }
        }
        break;
      }
      // The element of a cell is created while its table block is handled, so nothing is left to
      // do here.
      case bkCell:
        break;
      }
    }

    // Targets per operator.
    std::vector<int32_t> target(page.Ops.size(), -2);
    // Target values: -2 is an operator that gets no marking of its own, -1 is content outside any
    // block and ends up as artifact, 0 and up is a block index, LabelBase and up is a list label.
    for (size_t i = 0; i < page.Ops.size(); ++i)
      if (!page.Ops[i].InArtifact && page.Ops[i].Kind != okOther) target[i] = -1;
    for (size_t bi = 0; bi < blocks.size(); ++bi) {
      if (blocks[bi]->Kind == bkArtifact) continue;
      for (const TLine* l : blocks[bi]->Lines)
        for (int32_t op : l->Ops)
          if (op >= 0 && op < int32_t(target.size())) target[size_t(op)] = int32_t(bi);
    }
    // Runs after the block targets are set, so that the marker operator is taken away from the
    // LBody that may have claimed it as part of its line.
    std::map<int32_t, TpdfStructElement*> labels;
    for (const auto& b : blocks) {
      if (b->Kind != bkListItem || b->MarkerOp < 0 || !b->Elem || b->MarkerOp >= int32_t(target.size())) continue;
      // A marker shared by two items is labelled once, for the first.
      if (labels.count(b->MarkerOp)) continue;
      // Elem is the LBody, so its parent is the LI; position 0 puts Lbl ahead of the body.
      labels[b->MarkerOp] = b->Elem->Parent()->AddElement(QStringLiteral("Lbl"), 0);
      target[size_t(b->MarkerOp)] = LabelBase + b->MarkerOp;
    }
    // Null for -1, for an unknown label and for a block without an element; the caller then writes
    // an artifact sequence. The label range has to be tested first, as those values are no block
    // indices.
    const auto elementOf = [&](int32_t ATarget) -> TpdfStructElement* {
      if (ATarget >= LabelBase) {
        const auto it = labels.find(ATarget - LabelBase);
        return it == labels.end() ? nullptr : it->second;
      }
      return ATarget >= 0 && ATarget < int32_t(blocks.size()) ? blocks[size_t(ATarget)]->Elem : nullptr;
    };

    // Content.
    const QByteArray& data = page.Data;
    QByteArray out;
    out.reserve(data.size() + data.size() / 4 + 64);
    // Everything before this offset has been copied to the output. The loop only inserts markers
    // between copied pieces, so the original bytes keep their order and none is written twice.
    int32_t last = 0;
    // Numbering starts at 0 on each page and advances only for tagged sequences, so artifacts
    // leave no gaps.
    int32_t mcid = 0;
    const int32_t n = int32_t(page.Ops.size());
    for (int32_t i = 0; i < n; ++i) {
      const int32_t t = target[size_t(i)];
      if (t == -2) continue;
      const TOpInfo& first = page.Ops[size_t(i)];
      int32_t start = first.OpStart;
      // A marked-content operator may not stand between the construction of a path and its
      // painting, so the sequence opens where the path begins. If that place has already been
      // copied, it opens at the painting operator.
      if (first.Kind == okPaint && first.PathStart >= 0 && first.PathStart < n &&
          page.Ops[size_t(first.PathStart)].OpStart >= last)
        start = page.Ops[size_t(first.PathStart)].OpStart;
      int32_t j = i;
      // Extends the sequence to the last operator with the same target. Operators with -2 are
      // passed over without moving the end: for targets 4, -2, 4, -2, 5 the sequence covers the
      // first three, and the fourth is copied after EMC. A structural operator stops the run, so
      // that BDC and EMC stay on the same side of it.
      for (int32_t k = i + 1; k < n; ++k) {
        if (page.Ops[size_t(k)].Structural) break;
        if (target[size_t(k)] == -2) continue;
        if (target[size_t(k)] != t) break;
        j = k;
      }
      start = std::clamp(start, last, int32_t(data.size()));
      out.append(data.constData() + last, start - last);
      TpdfStructElement* elem = t == -1 ? nullptr : elementOf(t);
      if (!elem) {
        out.append("\n/Artifact BMC\n");
      } else {
        // Gives for example "/P <</MCID 3>> BDC". The line breaks around the markers keep them
        // from merging with neighbouring tokens.
        out.append("\n/");
        out.append(elem->StructType().toLatin1());
        out.append(" <</MCID ");
        out.append(QByteArray::number(mcid));
        out.append(">> BDC\n");
        // The same number goes into the stream and into the tree; this pairing is what connects
        // the content to its element.
        elem->AddContent(page.Index, mcid, 0, -1);
        ++mcid;
      }
      const int32_t end = std::clamp(page.Ops[size_t(j)].OpEnd, start, int32_t(data.size()));
      out.append(data.constData() + start, end - start);
      out.append("\nEMC");
      last = end;
      i = j;
    }
    // Copies what follows the last sequence, such as closing operators; without any sequence this
    // is the whole stream.
    if (last < data.size()) out.append(data.constData() + last, data.size() - last);
    doc.GetPage(page.Index)->SetContentData(out, false);

    // Annotations.
    TpdfPage* pdfPage = doc.GetPage(page.Index);
    TpdfArray* annots = PdfDictArray(doc, pdfPage->Dict(), u"Annots");
    for (int32_t a = 0; annots && a < annots->Count(); ++a) {
      const auto* ref = PdfAs<TpdfRef>(annots->GetItem(a));
      TpdfDict* annot = PdfResolveDict(doc, annots->GetItem(a));
      // An annotation is attached through its object number, so one stored directly in the array
      // is skipped.
      if (!ref || !annot) continue;
      const QString subtype = PdfResolveName(doc, annot->Get(u"Subtype"), QString());
      if (subtype == u"PrinterMark") continue;
      const TpdfRect rect = TpdfRect::FromArray(PdfDictArray(doc, annot, u"Rect"), TpdfRect());
      if (subtype == u"Link") {
        TpdfStructElement* parent = document;
        // The link goes below the block whose box it overlaps most: with areas 12 and 30 the
        // second wins, and on a tie the earlier block stays. Without any overlap it hangs directly
        // below Document.
        double best = 0;
        for (const auto& b : blocks) {
          if (!b->Elem || b->Kind == bkFigure) continue;
          const double o = Overlap(b->Box, rect);
          if (o > best) {
            best = o;
            parent = b->Elem;
          }
        }
        parent->AddElement(QStringLiteral("Link"), -1)->AddObject(page.Index, ref->Num(), -1);
        ++FResult.Links;
      } else {
        document->AddElement(subtype == u"Widget" ? QStringLiteral("Form") : QStringLiteral("Annot"), -1)
            ->AddObject(page.Index, ref->Num(), -1);
        ++FResult.Annotations;
      }
    }
  }
  // The tree is saved once, after all pages have added their elements. Tagged then tells
  // PdfAutoTag that the document may be declared as marked.
  tree.Save();
  FResult.Tagged = true;
}

// Pages are scanned and split into blocks first; Classify follows when all of them are present,
// and WriteTags comes last. The early returns lie before WriteTags and leave Tagged unset, so a
// single unsuitable page keeps the whole document from being tagged.
TpdfAutoTagResult TTagger::Run()
{
  FResult = TpdfAutoTagResult();
  TpdfDocument& doc = *FDoc;
  if (PdfDictDict(doc, doc.Catalog(), u"StructTreeRoot")) {
    FResult.Notes << QStringLiteral("Das Dokument ist bereits getaggt; der vorhandene Strukturbaum bleibt unverändert.");
    return FResult;
  }
  {
    TpdfTextExtractor extractor(FDoc);
    const int32_t count = doc.PageCount();
    for (int32_t i = 0; i < count; ++i) {
      PdfProgress(i, count);
      TPageInfo* info = AddPage(i);
      TpdfPage* page = doc.GetPage(i);
      ScanPage(info, page);
      if (info->Truncated) {
        FResult.Notes << FvFormat("Seite %d hat mehr als %d Inhaltsoperatoren; automatisches Taggen nicht möglich.",
                                  {i + 1, PdfLayoutMaxOps});
        return FResult;
      }
      if (info->Tagged) {
        FResult.Notes << FvFormat("Seite %d enthält bereits markierte Inhalte mit MCID; automatisches Taggen nicht möglich.", {i + 1});
        return FResult;
      }
      BuildLines(info, page, &extractor);
      BuildBlocks(info);
    }
  }
  Classify();
  WriteTags();
  // The break leaves only the inner loop, so a page with three figures yields one note.
  for (const auto& p : FPages)
    for (const auto& b : p->Blocks)
      if (b->Kind == bkFigure) {
        FResult.Notes << FvFormat("Abbildung auf Seite %d braucht noch einen Alternativtext.", {p->Index + 1});
        break;
      }
  return FResult;
}

}  // namespace fvtag

using namespace fvtag;

TpdfAutoTagResult PdfRunTagger(TpdfDocument& ADocument, const TpdfAutoTagOptions& AOptions)
{
  TTagger tagger(&ADocument, AOptions);
  return tagger.Run();
}

// Without an XMP packet a new one is built from the document's metadata. An existing packet is
// patched as text instead, which keeps entries that TpdfMetadata might not carry over.
void PdfAddUAIdentification(TpdfDocument& ADocument, const QString& ATitle)
{
  QString xmp = TpdfMetadata::XmpOf(ADocument);
  if (xmp.isEmpty()) {
    TpdfMetadata meta;
    meta.Load(ADocument);
    if (!ATitle.isEmpty()) meta.Title = ATitle;
    meta.PdfUAPart = 1;
    meta.Save(ADocument, true);
    return;
  }
  static const QString uaNs = QStringLiteral("http://www.aiim.org/pdfua/ns/id/");
  QString insert;
  if (!xmp.contains(uaNs))
    insert += QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"") + uaNs +
              QStringLiteral("\"><pdfuaid:part>1</pdfuaid:part></rdf:Description>\n");
  if (!xmp.contains(u"<dc:title") && !ATitle.isEmpty())
    insert += QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                             "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">") +
              XmlEscape(ATitle) + QStringLiteral("</rdf:li></rdf:Alt></dc:title></rdf:Description>\n");
  // A missing or unreadable part becomes 0, meaning no PDF/A claim. The early return below avoids
  // a new metadata object when neither the insertion nor the extension schema would change the
  // text.
  const int32_t pdfaPart = TpdfMetadata::XmpValue(xmp, QStringLiteral("pdfaid:part")).trimmed().toInt();
  if (insert.isEmpty() && (pdfaPart == 0 || PdfUAExtensionSchema(xmp) == xmp)) return;
  // The additions go just before the closing tag, as siblings of the existing descriptions. A
  // packet without this exact tag is left unchanged.
  const qsizetype at = xmp.indexOf(u"</rdf:RDF>");
  if (at < 0) return;
  xmp.insert(at, insert);
  // PDF/A-1 to PDF/A-3 require properties outside their predefined schemas, such as the PDF/UA
  // part, to be described in an extension schema.
  if (pdfaPart >= 1 && pdfaPart <= 3) xmp = PdfUAExtensionSchema(xmp);
  auto dict = std::make_unique<TpdfDict>();
  dict->PutName(QStringLiteral("Type"), QStringLiteral("Metadata"));
  dict->PutName(QStringLiteral("Subtype"), QStringLiteral("XML"));
  const int32_t num = ADocument.AddObject(std::make_unique<TpdfStream>(std::move(dict), xmp.toUtf8()));
  ADocument.Catalog()->PutRef(QStringLiteral("Metadata"), num, 0);
}

namespace {

// A missing entry and one that is no string both give an empty text, so callers cannot tell them
// from an empty string.
QString StringOf(TpdfDocument& ADoc, TpdfDict* ADict, QAnyStringView AKey)
{
  const auto* s = PdfAs<TpdfString>(PdfDictGet(ADoc, ADict, AKey));
  return s ? s->AsText() : QString();
}

TpdfDict* DictIn(TpdfDocument& ADoc, TpdfDict* AOwner, const QString& AKey)
{
  if (TpdfDict* d = PdfDictDict(ADoc, AOwner, AKey)) return d;
  return AOwner->Put(AKey, std::make_unique<TpdfDict>());
}

}  // namespace

// Conversion to PDF/A comes first, then tagging, and after that the title, language, catalog
// entries and annotation texts. These last steps also run when tagging was refused; only the marks
// and the PDF/UA identification depend on a structure tree.
QStringList PdfAutoTag(TpdfDocument& ADocument, const TpdfAutoTagOptions& AOptions)
{
  QStringList log;
  QString title = AOptions.Title;
  if (title.isEmpty()) {
    TpdfMetadata meta;
    meta.Load(ADocument);
    title = meta.Title;
  }
  if (AOptions.PdfA && !ADocument.IsEncrypted()) {
    TpdfAFlavour flavour;
    if (PdfAFlavourOfDocument(ADocument, flavour)) {
      // An existing part is kept and raised to level A, so 2B becomes 2A; a part outside 1 to 3
      // stays as it is. A document without a flavour becomes 2A.
      if (flavour.Part >= 1 && flavour.Part <= 3) flavour = TpdfAFlavour::Make(flavour.Part, u'A');
    } else {
      flavour = TpdfAFlavour::Make(2, u'A');
    }
    // The message that level A needs a tagged PDF is dropped, because tagging only follows after
    // the conversion.
    for (const QString& m : PdfAConvert(ADocument, flavour))
      if (!m.startsWith(u"Stufe A verlangt ein getaggtes PDF")) log << m;
    log << QStringLiteral("Zugleich umgewandelt in ") + flavour.Name() + u'.';
  }
  const TpdfAutoTagResult result = PdfRunTagger(ADocument, AOptions);
  log << result.Notes;
  if (result.Tagged)
    log << FvFormat("Automatisch getaggt: %d Absätze, %d Überschriften, %d Listen, %d Abbildungen, %d Tabellen, "
                    "%d Verweise, %d weitere Anmerkungen, %d Kopf-/Fußzeilen als Artefakt.",
                    {result.Paragraphs, result.Headings, result.Lists, result.Figures, result.Tables, result.Links,
                     result.Annotations, result.Artifacts});
  if (title.isEmpty()) {
    if (ADocument.PageCount() > 0) {
      TpdfTextExtractor extractor(&ADocument);
      // Trimming before the search for a line break keeps leading blank lines from producing an
      // empty title: "\n\nRechnung\nNr. 5" gives "Rechnung".
      QString text = extractor.PageText(ADocument.GetPage(0)).trimmed();
      const qsizetype br = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
      if (br >= 0) text = text.left(br);
      title = text.left(120).trimmed();
    }
    if (title.isEmpty()) title = QStringLiteral("Dokument");
    log << QStringLiteral("Titel gesetzt: ") + title;
  }
  TpdfDict* catalog = ADocument.Catalog();
  // A language from the options replaces the entry; otherwise an existing string is kept, and
  // de-DE is set only where there is none.
  if (!AOptions.Lang.isEmpty() || !PdfAs<TpdfString>(PdfDictGet(ADocument, catalog, u"Lang")))
    catalog->PutText(QStringLiteral("Lang"), AOptions.Lang.isEmpty() ? QStringLiteral("de-DE") : AOptions.Lang);
  DictIn(ADocument, catalog, QStringLiteral("ViewerPreferences"))->PutBool(QStringLiteral("DisplayDocTitle"), true);
  // Only a document with a structure tree may call itself marked or PDF/UA.
  const bool hasTree = result.Tagged || PdfDictDict(ADocument, catalog, u"StructTreeRoot");
  if (hasTree) {
    TpdfDict* mark = DictIn(ADocument, catalog, QStringLiteral("MarkInfo"));
    mark->PutBool(QStringLiteral("Marked"), true);
    mark->Remove(u"Suspects");
  }
  PdfInfoDict(ADocument, true)->PutText(QStringLiteral("Title"), title);
  if (hasTree) PdfAddUAIdentification(ADocument, title);

  TpdfTextExtractor extractor(&ADocument);
  for (int32_t p = 0; p < ADocument.PageCount(); ++p) {
    TpdfPage* page = ADocument.GetPage(p);
    TpdfArray* annots = PdfDictArray(ADocument, page->Dict(), u"Annots");
    if (!annots || annots->Count() == 0) continue;
    page->Dict()->PutName(QStringLiteral("Tabs"), QStringLiteral("S"));
    // Filled at the first link without Contents and reused for the rest of the page, so pages
    // without such links cost no text extraction.
    std::unique_ptr<TpdfPageText> text;
    for (int32_t a = 0; a < annots->Count(); ++a) {
      TpdfDict* annot = PdfResolveDict(ADocument, annots->GetItem(a));
      if (!annot) continue;
      const QString subtype = PdfResolveName(ADocument, annot->Get(u"Subtype"), QString());
      const QString contents = StringOf(ADocument, annot, u"Contents");
      if (subtype == u"Link") {
        if (!contents.isEmpty()) continue;
        if (!text) text = extractor.Extract(page);
        const TpdfRect rect = TpdfRect::FromArray(PdfDictArray(ADocument, annot, u"Rect"), TpdfRect());
        // The description is the text under the link, else its URI, else the bare word "Verweis".
        QString value = text->TextInRect(rect).trimmed();
        if (value.isEmpty()) {
          const QString uri = StringOf(ADocument, PdfDictDict(ADocument, annot, u"A"), u"URI");
          value = uri.isEmpty() ? QStringLiteral("Verweis") : QStringLiteral("Verweis auf ") + uri;
        }
        annot->PutText(QStringLiteral("Contents"), value);
      } else if (subtype == u"Popup") {
        if (!contents.isEmpty()) continue;
        // A popup takes over the text of its parent. If the parent has none, bit value 2 hides the
        // popup while other flags stay: F 4 becomes 6.
        TpdfDict* parent = PdfDictDict(ADocument, annot, u"Parent");
        const auto* pc = parent ? PdfAs<TpdfString>(PdfDictGet(ADocument, parent, u"Contents")) : nullptr;
        if (pc)
          annot->PutText(QStringLiteral("Contents"), pc->AsText());
        else
          annot->PutInt(QStringLiteral("F"), int64_t(PdfResolveNumber(ADocument, annot->Get(u"F"), 0)) | 2);
      } else if (subtype == u"Widget") {
        // A widget without its own T is one of several belonging to a field, so name and TU are
        // looked up and written on the parent. An existing TU is kept.
        TpdfDict* field = annot;
        if (!annot->Has(u"T"))
          if (TpdfDict* parent = PdfDictDict(ADocument, annot, u"Parent")) field = parent;
        const auto* t = PdfAs<TpdfString>(PdfDictGet(ADocument, field, u"T"));
        if (!PdfAs<TpdfString>(PdfDictGet(ADocument, field, u"TU")) && t) field->PutText(QStringLiteral("TU"), t->AsText());
      } else if (subtype != u"PrinterMark" && contents.isEmpty()) {
        annot->PutText(QStringLiteral("Contents"), subtype);
      }
    }
  }
  return log;
}
