/*
 * Analyses a single page for its layout by running the tagger's scan, line, block and
 * classification steps in that order, without writing tags. The result is copied into a
 * TpdfPageLayout, where blocks refer to operators by index and operators refer to the page data by
 * byte offset. Painted content that no block claimed is added as blocks of its own, and BlockAt
 * later finds the block under a point.
 */
#include "pdf/structure/Folvane.Layout.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/structure/Folvane.Tagger.h"
#include "pdf/text/Folvane.Text.h"

#include <algorithm>

using namespace fvtag;

namespace {

TpdfLayoutKind KindOf(TBlockKind AKind)
{
  switch (AKind) {
  case bkH:
    return lkHeading;
  case bkListItem:
    return lkListItem;
  case bkFigure:
    return lkFigure;
  case bkArtifact:
    return lkArtifact;
  case bkCell:
    return lkCell;
  case bkTable:
    return lkTable;
  case bkP:
    break;
  }
  return lkParagraph;
}

// Base font name of a page font resource, without a subset tag; empty when there is none.
QString BaseFontName(TpdfDocument& ADoc, TpdfPage* APage, const QString& AResource)
{
  TpdfDict* font = PdfDictDict(ADoc, PdfDictDict(ADoc, APage->Resources(), u"Font"), AResource);
  if (!font) return QString();
  QString name = PdfResolveName(ADoc, font->Get(u"BaseFont"), QString());
  // A subset tag is six capitals and a plus sign: "ABCDEF+Helvetica" gives "Helvetica", while
  // "AbCDEF+Helvetica" stays whole. The length test ensures that a name remains after the cut.
  if (name.size() > 7 && name[6] == u'+') {
    bool tag = true;
    for (int i = 0; i < 6; ++i) tag = tag && name[i] >= u'A' && name[i] <= u'Z';
    if (tag) name = name.mid(7);
  }
  return name;
}

}  // namespace

// The caller owns the result. An index outside the document throws EpdfError, with the page
// counted from 1 in its message. Classification sees this one page only, so it can differ from a
// run over the whole document.
std::unique_ptr<TpdfPageLayout> PdfAnalyzePageLayout(TpdfDocument& ADocument, int32_t AIndex)
{
  auto layout = std::make_unique<TpdfPageLayout>();
  layout->PageIndex = AIndex;
  if (AIndex < 0 || AIndex >= ADocument.PageCount())
    throw EpdfError(QStringLiteral("Seite %1 gibt es nicht.").arg(AIndex + 1));
  TpdfPage* page = ADocument.GetPage(AIndex);
  TTagger tagger(&ADocument, TpdfAutoTagOptions::Default());
  TpdfTextExtractor extractor(&ADocument);
  TPageInfo* info = tagger.AddPage(AIndex);
  tagger.ScanPage(info, page);
  tagger.BuildLines(info, page, &extractor);
  tagger.BuildBlocks(info);
  tagger.Classify();

  layout->Data = info->Data;
  layout->Notes = tagger.Result().Notes;
  // Operators are copied one for one, so the indices held by the blocks are valid in both lists.
  layout->Ops.reserve(info->Ops.size());
  for (const TOpInfo& o : info->Ops) {
    TpdfPageOp op;
    op.Name = o.Name;
    op.OpStart = o.OpStart;
    op.OpEnd = o.OpEnd;
    op.PathStart = o.PathStart;
    op.InBT = o.InBT;
    op.QDepth = o.QDepth;
    op.CTM = o.CTM;
    op.Fill = o.Fill;
    op.FontRes = o.FontRes;
    op.FontSize = o.FontSize;
    op.Box = o.Box;
    op.HasBox = o.HasBox;
    op.Text = o.Text;
    layout->Ops.push_back(std::move(op));
  }
  std::vector<bool> used(info->Ops.size(), false);
  for (const auto& b : info->Blocks) {
    // The cells carry the content of a table, so the table block itself is left out.
    if (b->Kind == bkTable) continue;
    TpdfLayoutBlock out;
    out.Kind = KindOf(b->Kind);
    out.Level = b->Kind == bkH ? b->Level : 0;
    out.Box = b->Box;
    out.Text = b->Text;
    if (b->Kind != bkCell) {
      out.FontSize = b->Lines.empty() ? 0 : b->Lines.front()->Size;
      out.Bold = !b->Lines.empty() && b->Lines.front()->Bold;
    }
    if (b->Kind == bkCell) {
      out.Table = b->Table;
      out.Row = b->Row;
      out.Col = b->Col;
      out.RowSpan = std::max(1, b->RowSpan);
      out.ColSpan = std::max(1, b->ColSpan);
      out.IsHeader = b->IsTH;
    }
    for (const TLine* l : b->Lines) out.Ops.insert(out.Ops.end(), l->Ops.begin(), l->Ops.end());
    if (b->MarkerOp >= 0) out.Ops.push_back(b->MarkerOp);
    for (int32_t op : out.Ops) used[size_t(op)] = true;
    // The font comes from the first text operator in line order; this must happen before the sort,
    // which puts the indices into stream order.
    for (int32_t op : out.Ops) {
      const TOpInfo& o = info->Ops[size_t(op)];
      if (o.Kind == okText && !o.FontRes.isEmpty()) {
        out.FontName = BaseFontName(ADocument, page, o.FontRes);
        break;
      }
    }
    std::sort(out.Ops.begin(), out.Ops.end());
    if (out.Ops.empty()) continue;
    // A figure must have a first line with an operator; the box of that operator replaces the
    // block's box.
    if (b->Kind == bkFigure) out.Box = info->Ops[size_t(b->Lines.front()->Ops.front())].Box;
    layout->Blocks.push_back(std::move(out));
  }
  // Unclaimed text operators are skipped; paths, images and forms follow after the tagger's
  // blocks.
  for (int32_t i = 0; i < int32_t(info->Ops.size()); ++i) {
    const TOpInfo& o = info->Ops[size_t(i)];
    if (used[size_t(i)] || !o.HasBox || o.InArtifact) continue;
    TpdfLayoutBlock out;
    if (o.Kind == okPaint)
      out.Kind = lkPath;
    else if (o.Kind == okImage)
      out.Kind = lkImage;
    else if (o.Kind == okForm)
      out.Kind = lkForm;
    else
      continue;
    out.Box = o.Box;
    out.Ops.push_back(i);
    layout->Blocks.push_back(std::move(out));
  }
  return layout;
}

// Returns an index into Blocks, or -1 if no box, widened by 2 units on each side, contains the
// point.
int32_t TpdfPageLayout::BlockAt(const TpdfPoint& P) const
{
  int32_t best = -1;
  const auto isText = [](TpdfLayoutKind K) { return K == lkParagraph || K == lkHeading || K == lkListItem || K == lkCell; };
  const auto area = [](const TpdfRect& R) { return R.Width() * R.Height(); };
  for (int32_t i = 0; i < int32_t(Blocks.size()); ++i) {
    const TpdfLayoutBlock& b = Blocks[size_t(i)];
    if (b.Kind == lkTable || b.Kind == lkArtifact) continue;
    if (P.X < b.Box.Left - 2 || P.X > b.Box.Right + 2 || P.Y < b.Box.Bottom - 2 || P.Y > b.Box.Top + 2) continue;
    if (best < 0) {
      best = i;
      continue;
    }
    const TpdfLayoutBlock& cur = Blocks[size_t(best)];
    const bool text = isText(b.Kind), curText = isText(cur.Kind);
    // Text wins over other content whatever the size; within the same group the smaller area wins.
    // A paragraph of area 5000 beats an image of 100 but loses to a cell of 800, and equal areas
    // keep the earlier block.
    if ((text && !curText) || (text == curText && area(cur.Box) > area(b.Box))) best = i;
  }
  return best;
}
