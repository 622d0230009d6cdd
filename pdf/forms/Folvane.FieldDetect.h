#pragma once
// Automatic field detection: fillable areas proposed for a page designed for filling on paper
// (ruled boxes and table cells, lines to write on, leader runs of underscores or dots, printed
// box glyphs, rows of small squares, drawn circles). One TFieldDetector per page reads the
// page's drawing and text and proposes TpdfNewField records; it never changes the document.
//
// Every page has a work budget (operators, forms entered, characters and the comparisons of the
// finders); a page that needs more gives no proposals and a note saying so. Geometry that is
// not finite or lies beyond 1e9 points is dropped where it is collected. Sorts use exact keys;
// rows (reading order, rows of squares and circles) are formed afterwards, stably.
//
// Errors: the page lookup raises for an index out of range; errors of the document while
// reading content or fonts pass through. Threads: as the document.

#include "pdf/forms/Folvane.NewField.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct TDetSeg {
  bool Horz = false;
  double Pos = 0;  // y of a horizontal segment, x of a vertical one
  double A = 0;    // start along it, A <= B
  double B = 0;
};

struct TDetChar {
  QString Ch;
  TpdfRect R;      // zero for inserted spaces
  double Base = 0; // NaN for inserted spaces
  double Size = 0; // 0 for inserted spaces
  int32_t Line = 0;
  bool Mark = false;  // leader run or box glyph
};

struct TDetPhrase {
  QString Text;
  TpdfRect R;
  double Base = 0;
  double Size = 0;
  int32_t Line = 0;
};

struct TDetCand {
  TpdfNewField Field;
  int32_t Prio = 0;
  QString Label_;
  QString Group;
};

constexpr int64_t kDetWorkBudget = 50'000'000;

class TFieldDetector {
public:
  TFieldDetector(TpdfDocument* ADocument, int32_t APageIndex, int64_t ABudget = kDetWorkBudget);

  // All stages and the selection: the accepted candidates in reading order with labels. Empty
  // (and Note set) when the page needs more work than its budget.
  std::vector<TDetCand> Run();
  QString LabelOf(const TDetCand& ACand) const;
  bool OverBudget() const { return FOverBudget; }
  // "Seite N: ..." when the budget ran out, else empty.
  const QString& Note() const { return FNote; }

  // The stages, in the order Run calls them; public for tests.
  void CollectGeometry();
  void CollectText();
  void MergeSegs();
  void FindRegions();
  void FindLines();
  void FindGlyphs();
  void FindCircles();

  std::vector<int32_t> CharsIn(const TpdfRect& ARect) const;
  int32_t LabelLeft(const TpdfRect& R, double AMaxDist) const;
  int32_t LabelRight(const TpdfRect& R, double AMaxDist) const;
  int32_t LabelAbove(const TpdfRect& R, double AMaxDist) const;
  int32_t LabelBelow(const TpdfRect& R, double AMaxDist) const;

  const std::vector<TDetSeg>& Segs() const { return FSegs; }
  const std::vector<TpdfRect>& Circles() const { return FCircles; }
  const std::vector<TpdfRect>& Images() const { return FImages; }
  const std::vector<TDetChar>& Chars() const { return FChars; }
  const std::vector<TDetPhrase>& Phrases() const { return FPhrases; }
  const std::vector<TDetCand>& Cands() const { return FCands; }

private:
  struct TScanState;
  void ScanContent(const QByteArray& AData, TpdfDict* AResources, const TpdfMatrix& AMatrix, int32_t ADepth);
  void AddSubpath(const std::vector<TpdfPoint>& APoints, bool ACurve, bool AClosed, bool ARect, bool AFill, bool AStroke);
  void AddSeg(bool AHorz, double APos, double A, double B);
  void AddRectEdges(const TpdfRect& R);
  void AddCand(TpdfFieldType AType, const TpdfRect& ARect, int32_t APrio, const QString& ALabel);
  void Spend(int64_t AUnits) const;
  double PageScale() const;

  TpdfDocument* FDoc;
  int32_t FPageIndex;
  TpdfRect FPage;
  std::vector<TDetSeg> FSegs;
  std::vector<TpdfRect> FCircles;
  std::vector<TpdfRect> FSquares;
  std::vector<TpdfRect> FImages;
  std::vector<TDetChar> FChars;
  std::vector<TDetPhrase> FPhrases;
  std::vector<TDetCand> FCands;
  int64_t FBudget;
  mutable int64_t FWork = 0;
  bool FOverBudget = false;
  QString FNote;
};

QString PdfCleanLabel(const QString& AText);
QString PdfLabelToFieldName(const QString& AText);

// The proposals for one page in reading order, named against the document's fields; areas
// that already hold a widget are left out. A page over its work budget gives none and, when
// ANotes is given, a note there.
std::vector<TpdfNewField> PdfDetectFormFields(TpdfDocument& ADocument, int32_t APageIndex, QStringList* ANotes = nullptr);
