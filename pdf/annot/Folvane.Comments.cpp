/*
 * Gathers a document's annotations into comment threads, prints those threads as a new document,
 * and draws annotation appearances into the pages. Collecting reads every page first, then settles
 * the root comments and hangs the replies on them. The summary uses that result and lays it out
 * line by line through a small writer class, which starts a new page when the current one is full.
 * Flattening does not use the grouping: it walks each page's Annots array itself, collects drawing
 * operators for the appearances and puts back an array holding just links and widgets.
 */
#include "pdf/annot/Folvane.Comments.h"

#include "pdf/core/Folvane.SafeRead.h"
#include "pdf/text/Folvane.Content.h"
#include "pdf/write/Folvane.Writer.h"
#include "platform/rtl/FvRtl.DateTime.h"

#include <QHash>
#include <QLocale>

#include <cmath>

// --- Grouping ------------------------------------------------------------------------------------

bool PdfIsComment(const TpdfAnnotation& AAnnotation)
{
  // Popups are windows belonging to another annotation, so counting them would list the same
  // comment twice.
  if (AAnnotation.Kind == akLink || AAnnotation.Kind == akWidget || AAnnotation.Kind == akPopup) return false;
  const QString& s = AAnnotation.Subtype;
  return !s.isEmpty() && s != u"Widget" && s != u"PrinterMark" && s != u"TrapNet" && s != u"Watermark";
}

// Works in passes because a reply can stand before its root or on another page: all roots must be
// indexed before the first reply is placed.
std::vector<TpdfComment> PdfCollectComments(TpdfDocument& ADocument)
{
  std::vector<TpdfAnnotation> all;
  const TpdfPageMap pages(ADocument);
  const int32_t count = ADocument.PageCount();
  for (int32_t p = 0; p < count; ++p)
    for (TpdfAnnotation& a : PdfReadAnnotations(ADocument, p, pages))
      if (PdfIsComment(a)) all.push_back(std::move(a));

  std::vector<TpdfComment> result;
  // Maps an object number to an index in result. Indexes stay valid while the vector grows;
  // pointers to its elements would not.
  QHash<int32_t, size_t> byNum;
  for (const TpdfAnnotation& a : all) {
    if (a.InReplyTo >= 0) continue;
    // An annotation without an object number still becomes a root, but no reply can refer to it.
    if (a.Num >= 0) byNum.insert(a.Num, result.size());
    result.push_back(TpdfComment{a, {}, rsNone, {}});
  }
  // First reply of each number, for walking chains of replies up to their root.
  QHash<int32_t, int32_t> replyParent;
  for (const TpdfAnnotation& a : all)
    if (a.InReplyTo >= 0 && a.Num >= 0 && !replyParent.contains(a.Num)) replyParent.insert(a.Num, a.InReplyTo);

  for (const TpdfAnnotation& a : all) {
    if (a.InReplyTo < 0) continue;
    int32_t target = a.InReplyTo;
    // Climbs until a root is reached. With root 5, 9 replying to 5 and 12 replying to 9,
    // annotation 12 starts at target 9, which is no root, moves to 5 and stops there. The step
    // limit ends chains that loop back on themselves.
    for (int32_t step = 0; !byNum.contains(target) && step < kPdfMaxReplyDepth; ++step) {
      const auto it = replyParent.constFind(target);
      if (it == replyParent.cend()) break;
      target = *it;
    }
    const auto it = byNum.constFind(target);
    // A reply whose chain ends at no listed root is left out of the result.
    if (it == byNum.cend()) continue;
    TpdfComment& c = result[*it];
    // Review states set a field of the root and do not appear among its replies; each later one
    // overwrites the earlier. States of another model are listed like ordinary replies, and
    // grouped annotations are dropped.
    if (a.StateModel == u"Review" && !a.State.isEmpty()) {
      c.State = PdfReviewStateOf(a.State);
      c.StateAuthor = a.Author;
    } else if (a.ReplyType != u"Group") {
      c.Replies.push_back(a);
    }
  }
  return result;
}

// --- Summary -------------------------------------------------------------------------------------

QString PdfCommentDescription(const TpdfAnnotation& AAnnotation)
{
  QString s = PdfAnnotKindCaption(AAnnotation.Kind);
  if (!AAnnotation.Author.isEmpty()) s += QStringLiteral(" – ") + AAnnotation.Author;
  if (AAnnotation.ModDate > 0) {
    // Converted to local time for display; the summary therefore shows times in the zone of the
    // machine that makes it.
    const QDateTime local = FvDateTimeToQt(AAnnotation.ModDate).toLocalTime();
    QString time = QLocale().timeFormat(QLocale::ShortFormat);
    // The locale's time separator: the first character between the hour and minute fields.
    QChar sep = u':';
    // Looks for the first hour letter not followed by another one. "HH:mm" stops at the second H
    // and yields a colon, "h.mm" yields a full stop; a format without an hour field keeps the
    // colon.
    for (qsizetype i = 0; i + 1 < time.size(); ++i)
      if ((time[i] == u'h' || time[i] == u'H') && time[i + 1] != u'h' && time[i + 1] != u'H') {
        sep = time[i + 1];
        break;
      }
    // The separator is joined on outside the format strings, so it cannot be read as a format
    // code. Without an AM/PM field, "hh" gives the 24-hour clock.
    s += QStringLiteral(" – ") + local.toString(QStringLiteral("dd.MM.yyyy hh")) + sep + local.toString(u"mm");
  }
  return s;
}

namespace {

// A4 in points. With the margin on both sides, 483.28 points remain for a line without indent.
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 56;

// Sets text from top to bottom across as many pages as needed. It borrows the document and the
// fonts, which must outlive it. NewPage has to run before the first Paragraph, since no canvas
// exists until then, and Close has to run after the last one.
class TSummaryWriter {
public:
  TSummaryWriter(TpdfDocument& ADoc, TpdfWriterFonts& AFonts) : FDoc(ADoc), FFonts(AFonts) {}
  ~TSummaryWriter() = default;

  void NewPage()
  {
    // The previous page's canvas is finished before the next page is added.
    if (FCanvas) {
      FCanvas->Finish();
      FCanvas.reset();
    }
    TpdfPage* page = FDoc.InsertPage(FDoc.PageCount(), TpdfRect{0, 0, kPageWidth, kPageHeight});
    FCanvas = std::make_unique<TpdfCanvas>(&FFonts, page);
    FY = kPageHeight - kMargin;
  }

  void Paragraph(const QString& AText, TpdfWriterFont* AFont, double ASize, double AIndent)
  {
    FCanvas->SetFont(AFont, ASize);
    // The font is set before wrapping because the line breaks depend on its widths.
    const QStringList lines = FCanvas->WrapText(AText, kPageWidth - 2 * kMargin - AIndent);
    for (const QString& line : lines) {
      // Checked for each line, so a paragraph can run over several pages. At size 10 the step is
      // 13 points, which puts 57 lines on a page, from 785.89 down to 57.89.
      if (FY < kMargin) {
        NewPage();
        // The new page has a new canvas, which knows nothing of the font set on the old one.
        FCanvas->SetFont(AFont, ASize);
      }
      FCanvas->SetFillColor(0, 0, 0);
      FCanvas->Text(kMargin + AIndent, FY, line);
      FY -= 1.3 * ASize;
    }
  }

  // May move below the margin; the next line of text then opens the new page, so a gap at the end
  // leaves no empty page.
  void Skip(double AAmount) { FY -= AAmount; }

  void Close()
  {
    if (FCanvas) FCanvas->Finish();
    FCanvas.reset();
  }

private:
  TpdfDocument& FDoc;
  TpdfWriterFonts& FFonts;
  std::unique_ptr<TpdfCanvas> FCanvas;
  // Baseline of the next line, measured upwards from the page's lower edge.
  double FY = 0;
};

}  // namespace

std::unique_ptr<TpdfDocument> PdfCommentSummary(TpdfDocument& ADocument, const QString& ATitle)
{
  auto doc = std::make_unique<TpdfDocument>();
  TpdfWriterFonts fonts;
  TpdfWriterFont* regular = fonts.System(QStringLiteral("Arial"), false, false);
  TpdfWriterFont* bold = fonts.System(QStringLiteral("Arial"), true, false);
  TSummaryWriter w(*doc, fonts);
  w.NewPage();
  w.Paragraph(ATitle.isEmpty() ? QStringLiteral("Kommentare") : QStringLiteral("Kommentare: ") + ATitle, bold, 16, 0);
  w.Skip(8);
  const std::vector<TpdfComment> comments = PdfCollectComments(ADocument);
  if (comments.empty()) w.Paragraph(QStringLiteral("Das Dokument enthält keine Kommentare."), regular, 10, 0);
  // No page has index -1, so the first comment also gets a heading. Comments arrive in page order,
  // which gives one heading per page.
  int32_t current = -1;
  for (const TpdfComment& c : comments) {
    if (c.Annotation.PageIndex != current) {
      current = c.Annotation.PageIndex;
      w.Skip(6);
      w.Paragraph(QStringLiteral("Seite %1").arg(current + 1), bold, 12, 0);
    }
    QString line = PdfCommentDescription(c.Annotation);
    if (c.State != rsNone) line += QStringLiteral(" [") + PdfReviewStateName(c.State) + u']';
    w.Paragraph(line, bold, 9, 0);
    if (!c.Annotation.Contents.isEmpty()) w.Paragraph(c.Annotation.Contents, regular, 10, 12);
    for (const TpdfAnnotation& r : c.Replies) {
      w.Paragraph(QStringLiteral("Antwort: ") + PdfCommentDescription(r), bold, 8.5, 24);
      if (!r.Contents.isEmpty()) w.Paragraph(r.Contents, regular, 9.5, 24);
    }
    w.Skip(4);
  }
  // The last canvas must be closed before the fonts are finished, because the fonts are written
  // according to the text drawn with them.
  w.Close();
  fonts.Finish();
  return doc;
}

// --- Flattening ----------------------------------------------------------------------------------

namespace {

// Whether the appearance sets a constant opacity of its own (then "CA" is already in it).
bool HasOwnOpacity(TpdfDocument& ADoc, TpdfStream* AStream)
{
  TpdfDict* resources = PdfSafeAs<TpdfDict>(ADoc, AStream->Dict()->Get(u"Resources"));
  TpdfDict* states = resources ? PdfSafeAs<TpdfDict>(ADoc, resources->Get(u"ExtGState")) : nullptr;
  if (!states) return false;
  // The presence of either key is enough; neither its value nor its use by the content is looked
  // at.
  for (int32_t i = 0; i < states->Count(); ++i)
    if (TpdfDict* gs = PdfSafeAs<TpdfDict>(ADoc, states->GetValueAt(i)))
      if (gs->Has(u"CA") || gs->Has(u"ca")) return true;
  return false;
}

// The appearance object of an annotation: (number, generation) of its stream, adding a direct
// stream as an object of its own; {0, 0} when there is none.
struct TAppearance {
  int32_t Num = 0;
  int32_t Gen = 0;
  TpdfStream* Stream = nullptr;
};

// "N" is either the stream itself or a dictionary of streams by state. In the second case "AS"
// chooses: with states On and Off and AS set to On, the stream under On is taken. A missing or
// wrongly typed link in this path gives an empty result.
TAppearance FindAppearance(TpdfDocument& ADoc, TpdfDict* AAnnot)
{
  TpdfDict* ap = PdfSafeAs<TpdfDict>(ADoc, AAnnot->Get(u"AP"));
  if (!ap) return {};
  TpdfObject* n = ap->Get(u"N");
  TpdfObject* target = PdfSafeResolve(ADoc, n);
  if (!target) return {};
  if (!PdfAs<TpdfStream>(target)) {
    TpdfDict* states = PdfAs<TpdfDict>(target);
    if (!states) return {};
    const TpdfName* as = PdfSafeAs<TpdfName>(ADoc, AAnnot->Get(u"AS"));
    const QString state = as ? as->Value() : QString();
    n = states->Get(state);
    target = PdfSafeResolve(ADoc, n);
    if (!PdfAs<TpdfStream>(target)) return {};
  }
  TAppearance result;
  result.Stream = PdfAs<TpdfStream>(target);
  if (const TpdfRef* ref = PdfAs<TpdfRef>(n)) {
    result.Num = ref->Num();
    result.Gen = ref->Gen();
    // The slot's own generation: a reference chain may name the stream through another object.
    const int32_t held = ADoc.ObjectNumber(result.Stream);
    if (held > 0) {
      const TpdfSlot& slot = ADoc.Slots()[static_cast<size_t>(held)];
      result.Num = held;
      // Objects kept in object streams have generation 0 by the PDF standard.
      result.Gen = slot.Kind == xkCompressed ? 0 : slot.Gen;
    }
  } else {
    // A direct stream cannot be named from the page's resources: store a copy as an object.
    auto copy = result.Stream->Clone();
    // Taken before ownership moves to the document. The caller then changes this copy and not the
    // stream inside the annotation.
    result.Stream = PdfAs<TpdfStream>(copy.get());
    result.Num = ADoc.AddObject(std::move(copy));
    result.Gen = 0;
  }
  return result;
}

// The opacity "CA" of the annotation within 0..1; 1 when missing or unreadable.
double AnnotOpacity(TpdfDocument& ADoc, TpdfDict* AAnnot)
{
  const TpdfNumber* ca = PdfSafeAs<TpdfNumber>(ADoc, AAnnot->Get(u"CA"));
  if (!ca || !std::isfinite(ca->Value())) return 1;
  return std::clamp(ca->Value(), 0.0, 1.0);
}

}  // namespace

// Builds one content block and one replacement Annots array per page. The count covers hidden
// annotations and those without a drawable appearance too, since they are removed as well; popups
// go uncounted.
int32_t PdfFlattenAnnotations(TpdfDocument& ADocument)
{
  int32_t count = 0;
  const int32_t pageCount = ADocument.PageCount();
  for (int32_t p = 0; p < pageCount; ++p) {
    TpdfPage* page = ADocument.GetPage(p);
    TpdfArray* annots = PdfSafeAs<TpdfArray>(ADocument, page->Dict()->Get(u"Annots"));
    if (!annots || annots->Count() == 0) continue;
    TpdfContentBuilder builder;
    auto keep = std::make_unique<TpdfArray>();
    QHash<double, QString> opacityStates;
    for (int32_t i = 0; i < annots->Count(); ++i) {
      TpdfObject* entry = annots->GetItem(i);
      TpdfDict* d = PdfSafeAs<TpdfDict>(ADocument, entry);
      // Entries that lead to no dictionary vanish with the old array.
      if (!d) continue;
      const TpdfName* subtypeName = PdfSafeAs<TpdfName>(ADocument, d->Get(u"Subtype"));
      const QString subtype = subtypeName ? subtypeName->Value() : QString();
      if (subtype == u"Link" || subtype == u"Widget") {
        // The entry itself is cloned, so a reference stays a reference to the same object.
        keep->Add(entry->Clone());
        continue;
      }
      if (subtype == u"Popup") continue;
      ++count;
      const TpdfNumber* flagsNumber = PdfSafeAs<TpdfNumber>(ADocument, d->Get(u"F"));
      const double flagsValue = flagsNumber ? flagsNumber->Value() : 0;
      // Converting NaN or an oversized double to an integer is undefined in C++, so such flags
      // count as 0.
      const int64_t flags = std::isfinite(flagsValue) && std::abs(flagsValue) < 1e15 ? static_cast<int64_t>(flagsValue) : 0;
      // Hidden (2) and NoView (32) annotations are not visible on screen; they are removed without
      // being drawn.
      if (flags & (2 | 32)) continue;
      const TAppearance ap = FindAppearance(ADocument, d);
      if (!ap.Stream) continue;
      TpdfDict* sd = ap.Stream->Dict();
      const TpdfRect rect = TpdfRect::FromArray(PdfSafeAs<TpdfArray>(ADocument, d->Get(u"Rect")), TpdfRect{});
      const TpdfRect bbox = TpdfRect::FromArray(PdfSafeAs<TpdfArray>(ADocument, sd->Get(u"BBox")), rect);
      TpdfMatrix matrix = TpdfMatrix::Identity();
      if (const TpdfArray* m = PdfSafeAs<TpdfArray>(ADocument, sd->Get(u"Matrix")); m && m->Count() == 6)
        matrix = TpdfMatrix::Create(m->NumberAt(0, 0), m->NumberAt(1, 0), m->NumberAt(2, 0), m->NumberAt(3, 0),
                                    m->NumberAt(4, 0), m->NumberAt(5, 0));
      const TpdfRect t = matrix.ApplyRect(bbox);
      // Written as a negation so that NaN is refused along with zero and negative sizes, before
      // the divisions below.
      if (!(t.Width() > 0) || !(t.Height() > 0)) continue;
      const double sx = rect.Width() / t.Width();
      const double sy = rect.Height() / t.Height();
      if (!std::isfinite(sx) || !std::isfinite(sy)) continue;

      TpdfDict* resources = page->ResourcesForWrite();
      TpdfDict* xobjects = PdfSafeAs<TpdfDict>(ADocument, resources->Get(u"XObject"));
      if (!xobjects) xobjects = resources->Put(QStringLiteral("XObject"), std::make_unique<TpdfDict>());
      // Named after the stream's object number, so annotations sharing one appearance also share
      // one resource entry.
      const QString name = QStringLiteral("FVc%1").arg(ap.Num);
      xobjects->PutRef(name, ap.Num, ap.Gen);
      if (!sd->Has(u"Subtype")) sd->PutName(QStringLiteral("Subtype"), QStringLiteral("Form"));

      // Nothing below skips to the next annotation, so every saved state is restored.
      builder.SaveState();
      const double opacity = AnnotOpacity(ADocument, d);
      if (opacity < 1 && !HasOwnOpacity(ADocument, ap.Stream)) {
        // Equal opacities on a page share one graphics state. The map is made anew for each page
        // because the names belong to that page's resources.
        QString& gsName = opacityStates[opacity];
        if (gsName.isEmpty()) {
          TpdfDict* states = PdfSafeAs<TpdfDict>(ADocument, resources->Get(u"ExtGState"));
          if (!states) states = resources->Put(QStringLiteral("ExtGState"), std::make_unique<TpdfDict>());
          int32_t k = 0;
          // Counts up to a name still unused, so states already in the page's resources keep their
          // meaning.
          do gsName = QStringLiteral("FVca%1").arg(k++);
          while (states->Has(gsName));
          auto gs = std::make_unique<TpdfDict>();
          gs->PutName(QStringLiteral("Type"), QStringLiteral("ExtGState"));
          gs->PutReal(QStringLiteral("CA"), opacity);
          gs->PutReal(QStringLiteral("ca"), opacity);
          states->Put(gsName, std::move(gs));
        }
        builder.GState(gsName);
        // Drawn as one group, so that overlapping parts of the appearance do not add up.
        if (!sd->Has(u"Group")) {
          auto group = std::make_unique<TpdfDict>();
          group->PutName(QStringLiteral("S"), QStringLiteral("Transparency"));
          sd->Put(QStringLiteral("Group"), std::move(group));
        }
      }
      // Maps the transformed box onto Rect; the form's own Matrix is applied by the viewer when
      // drawing. Box 10,10,110,60 onto Rect 200,300,250,325 gives scale 0.5 and offsets 195 and
      // 295: x 10 lands on 200 and x 110 on 250.
      builder.Transform(TpdfMatrix::Create(sx, 0, 0, sy, rect.Left - t.Left * sx, rect.Bottom - t.Bottom * sy));
      builder.DrawXObject(name);
      builder.RestoreState();
    }
    if (!builder.Data().isEmpty()) page->AddContent(builder.Data(), false);
    // Putting the new array replaces the old one, so annots and its entries must not be used after
    // this.
    if (keep->Count() > 0) page->Dict()->Put(QStringLiteral("Annots"), std::move(keep));
    else page->Dict()->Remove(u"Annots");
  }
  if (count > 0) ADocument.NoteEdit();
  return count;
}
