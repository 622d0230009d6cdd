/*
 * Funnels the operations on single annotations through OnPage, which checks the page index, and
 * FvAnnotate, which runs the edit on a TpdfAnnotator inside one change of the document and
 * finishes the annotator before that change ends. Import and flattening open a change without an
 * annotator, and export opens none. The default author is one process-wide value read at each
 * edit. FvCalloutTextRect and FvSimplifyPoints are plain geometry and touch no document.
 */
#include "app/commands/FolvaneApp.Annotate.h"

#include "pdf/annot/Folvane.Annotator.h"
#include "pdf/annot/Folvane.Comments.h"
#include "pdf/annot/Folvane.Xfdf.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QFileInfo>

#include <cmath>
#include <utility>

namespace {

// Refused before the bracket opens, so a wrong page leaves no undo step and no modified flag.
void CheckPage(TfvDocument& ADoc, int32_t APage)
{
  // Page indexes count from 0, the message from 1: index 5 in a document of five pages reports
  // "Seite 6". Widening to 64 bits before adding 1 keeps the largest index from overflowing.
  const int32_t count = FvPdfOf(ADoc).PageCount();
  if (APage < 0 || APage >= count)
    throw EpdfError(FvFormat("Seite %d gibt es nicht (%d Seiten).", {int64_t(APage) + 1, int64_t(count)}));
}

// Runs AEdit on the page inside one change bracket.
int32_t OnPage(TfvDocument& ADoc, int32_t APage, const std::function<int32_t(TpdfAnnotator&)>& AEdit)
{
  CheckPage(ADoc, APage);
  return FvAnnotate(ADoc, AEdit);
}

// Returns a reference, so that FvSetDefaultAuthor can assign through it and FvDefaultAuthor can
// read the same string. The environment is read once, on the first call; later changes to it have
// no effect.
QString& DefaultAuthor()
{
  // The login name stands in for the Windows user name.
  static QString author = [] {
    QString name = qEnvironmentVariable("USERNAME");
    if (name.isEmpty()) name = qEnvironmentVariable("USER");
    return name;
  }();
  return author;
}

}  // namespace

QString FvDefaultAuthor() { return DefaultAuthor(); }

void FvSetDefaultAuthor(const QString& AAuthor) { DefaultAuthor() = AAuthor; }

int32_t FvAnnotate(TfvDocument& ADoc, const std::function<int32_t(TpdfAnnotator&)>& AEdit)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  return FvInChange(ADoc, [&] {
    TpdfAnnotator annotator(&pdf);
    // Read for every edit, so a newly set author applies from the next annotation on.
    annotator.SetAuthor(FvDefaultAuthor());
    const int32_t result = AEdit(annotator);
    // Must follow the last call on the annotator and still lie inside the change. If AEdit throws,
    // this line is not reached and the exception passes to the caller.
    annotator.Finish();
    return result;
  });
}

int32_t FvAddNote(TfvDocument& ADoc, int32_t APage, const TpdfPoint& APos, const QString& AText,
                  const TfvAnnotStyle& AStyle)
{
  // Only the colour of the style is used here; Width and FontSize have no effect on a note. The
  // other functions likewise pass on just the style fields named in their calls.
  return OnPage(ADoc, APage, [&](TpdfAnnotator& A) { return A.AddNote(APage, APos, AText, AStyle.Color); });
}

int32_t FvAddFreeText(TfvDocument& ADoc, int32_t APage, const TpdfRect& ARect, const QString& AText,
                      const TfvAnnotStyle& AStyle)
{
  return OnPage(ADoc, APage,
                [&](TpdfAnnotator& A) { return A.AddFreeText(APage, ARect, AText, AStyle.FontSize, AStyle.Color, true); });
}

int32_t FvAddMarkup(TfvDocument& ADoc, int32_t APage, TpdfAnnotKind AKind, const std::vector<TpdfRect>& ALines,
                    const TfvAnnotStyle& AStyle, const QString& AText)
{
  return OnPage(ADoc, APage, [&](TpdfAnnotator& A) { return A.AddMarkup(APage, AKind, ALines, AStyle.Color, AText); });
}

int32_t FvAddInk(TfvDocument& ADoc, int32_t APage, const std::vector<std::vector<TpdfPoint>>& AStrokes,
                 const TfvAnnotStyle& AStyle)
{
  return OnPage(ADoc, APage, [&](TpdfAnnotator& A) { return A.AddInk(APage, AStrokes, AStyle.Color, AStyle.Width); });
}

int32_t FvAddShape(TfvDocument& ADoc, int32_t APage, const TpdfRect& ARect, bool AEllipse,
                   const TfvAnnotStyle& AStyle)
{
  return OnPage(ADoc, APage,
                [&](TpdfAnnotator& A) { return A.AddShape(APage, ARect, AEllipse, AStyle.Color, AStyle.Width); });
}

int32_t FvAddLine(TfvDocument& ADoc, int32_t APage, const TpdfPoint& AFrom, const TpdfPoint& ATo,
                  const TfvAnnotStyle& AStyle)
{
  return OnPage(ADoc, APage,
                [&](TpdfAnnotator& A) { return A.AddLine(APage, AFrom, ATo, AStyle.Color, AStyle.Width, false); });
}

int32_t FvAddStamp(TfvDocument& ADoc, int32_t APage, const TpdfRect& ARect, const QString& AText,
                   const TfvAnnotStyle& AStyle)
{
  return OnPage(ADoc, APage, [&](TpdfAnnotator& A) { return A.AddStamp(APage, ARect, AText, AStyle.Color); });
}

int32_t FvAddPolygon(TfvDocument& ADoc, int32_t APage, const std::vector<TpdfPoint>& APoints, bool AClosed,
                     bool ACloud, const TfvAnnotStyle& AStyle)
{
  return OnPage(ADoc, APage, [&](TpdfAnnotator& A) {
    // The builder expects the two flags apart, AClosed before the colour and ACloud last, unlike
    // the parameter list above, where they stand together.
    return A.AddPolygon(APage, APoints, AClosed, AStyle.Color, AStyle.Width, ACloud);
  });
}

int32_t FvAddDistance(TfvDocument& ADoc, int32_t APage, const TpdfPoint& AFrom, const TpdfPoint& ATo,
                      double AFactor, const QString& AUnit, const TfvAnnotStyle& AStyle)
{
  return OnPage(ADoc, APage,
                [&](TpdfAnnotator& A) { return A.AddDistance(APage, AFrom, ATo, AFactor, AUnit, AStyle.Color); });
}

int32_t FvAddAreaMeasure(TfvDocument& ADoc, int32_t APage, const std::vector<TpdfPoint>& APoints, double AFactor,
                         const QString& AUnit, const TfvAnnotStyle& AStyle)
{
  return OnPage(ADoc, APage,
                [&](TpdfAnnotator& A) { return A.AddAreaMeasure(APage, APoints, true, AFactor, AUnit, AStyle.Color); });
}

// ATextPos lies on the box edge nearer to the anchor. With the anchor at (100, 500) and the text
// at (200, 600) the box spans 200 to 360 across and 580 to 620 upwards; with the anchor at X 300
// it spans 40 to 200. Equal X values choose the right side.
TpdfRect FvCalloutTextRect(const TpdfPoint& AAnchor, const TpdfPoint& ATextPos)
{
  TpdfRect r;
  r.Bottom = ATextPos.Y - 20;
  r.Top = ATextPos.Y + 20;
  if (ATextPos.X >= AAnchor.X) {
    r.Left = ATextPos.X;
    r.Right = ATextPos.X + 160;
  } else {
    r.Left = ATextPos.X - 160;
    r.Right = ATextPos.X;
  }
  return r;
}

int32_t FvAddCallout(TfvDocument& ADoc, int32_t APage, const TpdfPoint& AAnchor, const TpdfPoint& ATextPos,
                     const QString& AText, const TfvAnnotStyle& AStyle)
{
  // Uses the public helper, so a caller that asks for the rectangle beforehand gets the same box
  // as the one created.
  const TpdfRect box = FvCalloutTextRect(AAnchor, ATextPos);
  return OnPage(ADoc, APage, [&](TpdfAnnotator& A) {
    return A.AddCallout(APage, box, AAnchor, AText, AStyle.FontSize, AStyle.Color);
  });
}

int32_t FvAddCaret(TfvDocument& ADoc, int32_t APage, const TpdfPoint& APos, const QString& AText,
                   const TfvAnnotStyle& AStyle)
{
  return OnPage(ADoc, APage, [&](TpdfAnnotator& A) { return A.AddCaret(APage, APos, 12, AText, AStyle.Color); });
}

int32_t FvAddReplaceText(TfvDocument& ADoc, int32_t APage, const std::vector<TpdfRect>& ALines,
                         const QString& AText, const TfvAnnotStyle& AStyle)
{
  return OnPage(ADoc, APage, [&](TpdfAnnotator& A) { return A.AddReplaceText(APage, ALines, AText, AStyle.Color); });
}

int32_t FvAddReply(TfvDocument& ADoc, int32_t APage, int32_t ANum, const QString& AText)
{
  return OnPage(ADoc, APage, [&](TpdfAnnotator& A) { return A.AddReply(APage, ANum, AText); });
}

int32_t FvSetReviewState(TfvDocument& ADoc, int32_t APage, int32_t ANum, TpdfReviewState AState)
{
  return OnPage(ADoc, APage, [&](TpdfAnnotator& A) { return A.SetReviewState(APage, ANum, AState); });
}

// Only the page is checked before the change opens. ANum goes to the builder as it is, so a
// refusal of the number arises inside the open change.
void FvDeleteAnnotation(TfvDocument& ADoc, int32_t APage, int32_t ANum)
{
  OnPage(ADoc, APage, [&](TpdfAnnotator& A) {
    A.Delete(APage, ANum);
    // OnPage needs an int32_t from the edit; this value is discarded. The same holds for the three
    // functions below.
    return 0;
  });
}

void FvSetAnnotationText(TfvDocument& ADoc, int32_t APage, int32_t ANum, const QString& AText)
{
  OnPage(ADoc, APage, [&](TpdfAnnotator& A) {
    A.SetContents(APage, ANum, AText);
    return 0;
  });
}

void FvMoveAnnotation(TfvDocument& ADoc, int32_t APage, int32_t ANum, double ADX, double ADY)
{
  OnPage(ADoc, APage, [&](TpdfAnnotator& A) {
    A.Move(APage, ANum, ADX, ADY);
    return 0;
  });
}

void FvResizeAnnotation(TfvDocument& ADoc, int32_t APage, int32_t ANum, const TpdfRect& ARect)
{
  OnPage(ADoc, APage, [&](TpdfAnnotator& A) {
    A.Resize(APage, ANum, ARect);
    return 0;
  });
}

QByteArray FvExportComments(TfvDocument& ADoc)
{
  // Passes the file name without its folder, so the local path is not handed to the exporter.
  return PdfExportXfdf(FvPdfOf(ADoc), QFileInfo(ADoc.FileName()).fileName());
}

int32_t FvImportComments(TfvDocument& ADoc, const QByteArray& AData)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  // Does not go through FvAnnotate, so the default author is not set for imported comments.
  return FvInChange(ADoc, [&] { return PdfImportXfdf(pdf, AData); });
}

int32_t FvFlattenComments(TfvDocument& ADoc)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  return FvInChange(ADoc, [&] { return PdfFlattenAnnotations(pdf); });
}

std::vector<TpdfPoint> FvSimplifyPoints(const std::vector<TpdfPoint>& APoints, double ATolerance)
{
  const size_t n = APoints.size();
  if (n <= 2) return APoints;
  // Points are marked rather than collected, because the spans find them out of order; the last
  // loop then reads the marks by index and returns the points in their original sequence.
  std::vector<bool> keep(n, false);
  keep[0] = keep[n - 1] = true;
  // Spans still to do; a stack instead of recursion keeps long strokes off the call stack.
  std::vector<std::pair<size_t, size_t>> spans{{0, n - 1}};
  while (!spans.empty()) {
    const auto [a, b] = spans.back();
    spans.pop_back();
    // Neighbouring points have nothing between them. Past this test a span holds at least one
    // inner point.
    if (b - a < 2) continue;
    const TpdfPoint& A = APoints[a];
    const TpdfPoint& B = APoints[b];
    const double dx = B.X - A.X;
    const double dy = B.Y - A.Y;
    const double len = std::hypot(dx, dy);
    size_t best = a;
    // Below any real distance, so the first inner point replaces it even at distance 0 and best
    // becomes an inner index.
    double bestDist = -1;
    for (size_t i = a + 1; i < b; ++i) {
      const TpdfPoint& P = APoints[i];
      // Normally the distance from P to the line through A and B. When both ends coincide, as in a
      // closed stroke, there is no line and the division would be by nearly zero, so the distance
      // to A is used instead.
      const double d = len < 1e-9 ? std::hypot(P.X - A.X, P.Y - A.Y)
                                  : std::abs(dy * P.X - dx * P.Y + B.X * A.Y - B.Y * A.X) / len;
      if (d > bestDist) {
        bestDist = d;
        best = i;
      }
    }
    // Strictly greater, so a point exactly at the tolerance is dropped. For (0,0), (5,1), (10,0)
    // the middle point lies 1 off the line: it stays with a tolerance of 0.5 and goes with 1.
    // Splitting at an inner point makes both spans shorter, so the loop ends.
    if (bestDist > ATolerance) {
      keep[best] = true;
      // The second span is pushed first so the first runs first, as in the recursive order.
      spans.emplace_back(best, b);
      spans.emplace_back(a, best);
    }
  }
  std::vector<TpdfPoint> out;
  for (size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(APoints[i]);
  return out;
}
