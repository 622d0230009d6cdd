#pragma once
// The page text layout: for every page of an invoice, its text lines with words and segments
// and the ruling lines drawn on it. Everything that reads invoices from pages works on it.
//
// Coordinates: layout coordinates are points in the page as displayed (origin lower left, y
// upward); normalised coordinates are fractions of the page from the top left, y downward,
// and a normalised TeiRect still keeps Bottom <= Top (its Bottom is the upper edge).
//
// Ownership: a document owns its pages, a page its lines; LinesIn and AllLines lend them.
// Nothing here raises. A layout is filled once and then only read; one thread at a time.

#include <QString>
#include <memory>
#include <vector>

struct TeiRect {
  double Left = 0;
  double Bottom = 0;
  double Right = 0;
  double Top = 0;

  // From two corners in any order.
  static TeiRect Create(double X1, double Y1, double X2, double Y2) noexcept;
  static TeiRect Empty() noexcept { return {}; }
  // Degenerate lines and points count as empty.
  bool IsEmpty() const noexcept { return Left >= Right || Bottom >= Top; }
  double Width() const noexcept { return Right - Left; }
  double Height() const noexcept { return Top - Bottom; }
  double CenterX() const noexcept { return (Left + Right) / 2; }
  double CenterY() const noexcept { return (Top + Bottom) / 2; }
  TeiRect Union(const TeiRect& AOther) const noexcept;
  // Strict overlap: rectangles that only touch do not intersect.
  bool Intersects(const TeiRect& AOther) const noexcept;
  // Inclusive on every edge.
  bool Contains(double X, double Y) const noexcept;
  double OverlapX(const TeiRect& AOther) const noexcept;
  double OverlapY(const TeiRect& AOther) const noexcept;
  bool operator==(const TeiRect&) const = default;
};

struct TeiTextItem {  // one positioned text piece, input to building
  int Page = 0;
  QString Text;
  TeiRect R;
  double Baseline = 0;
  double FontSize = 0;  // 0 or less: unknown
  bool Bold = false;
};

struct TeiTextWord {
  QString Text;  // never empty, no blanks at either end
  TeiRect R;
  double FontSize = 0;
  bool Bold = false;
};

struct TeiSegment {  // words of one line between wide gaps, such as a table cell
  QString Text;      // the words joined by one blank
  TeiRect R;
  int FirstWord = 0;  // indexes into the line's Words, inclusive
  int LastWord = 0;
};

struct TeiRule {  // a ruling line: a band one unit thick around it
  TeiRect R;
  bool Horizontal = false;
};

class TeiTextLine {
public:
  int Page = 0;
  int Index = 0;
  std::vector<TeiTextWord> Words;
  std::vector<TeiSegment> Segments;
  TeiRect R;
  double Baseline = 0;
  double FontSize = 0;
  bool Bold = false;
  QString Text;  // segment texts joined by two blanks
  bool Repeated = false;

  // The first segment whose rectangle spans X (inclusive); -1 when none.
  int SegmentAt(double X) const noexcept;
  // ASegment + 1 while that is a segment; -1 otherwise.
  int NextSegment(int ASegment) const noexcept;
  // Empty outside the segment range.
  QString SegmentText(int AIndex) const;
};

class TeiPageLayout {
public:
  TeiPageLayout(int AIndex, double AWidth, double AHeight);
  TeiPageLayout(const TeiPageLayout&) = delete;
  TeiPageLayout& operator=(const TeiPageLayout&) = delete;

  int Index = 0;
  double Width = 0;
  double Height = 0;
  std::vector<TeiRule> Rules;

  const std::vector<std::unique_ptr<TeiTextLine>>& Lines() const noexcept { return FLines; }
  std::vector<std::unique_ptr<TeiTextLine>>& Lines() noexcept { return FLines; }

  // Every line's text followed by CR LF.
  QString Text() const;
  // The lines whose rectangle strictly intersects R, in line order (lent).
  std::vector<TeiTextLine*> LinesIn(const TeiRect& R) const;
  // Per intersecting line the words whose centre R contains, joined by a blank; lines by CR LF.
  QString TextIn(const TeiRect& R) const;
  // Layout to normalised coordinates and back. Normalize leaves R unchanged on a page without
  // size; Denormalize has no such guard.
  TeiRect Normalize(const TeiRect& R) const noexcept;
  TeiRect Denormalize(const TeiRect& R) const noexcept;
  // Whether a ruling line lies on that side of R within ADistance units.
  bool RuleAbove(const TeiRect& R, double ADistance) const noexcept;
  bool RuleBelow(const TeiRect& R, double ADistance) const noexcept;
  bool RuleLeft(const TeiRect& R, double ADistance) const noexcept;
  bool RuleRight(const TeiRect& R, double ADistance) const noexcept;

private:
  std::vector<std::unique_ptr<TeiTextLine>> FLines;
};

class TeiDocumentLayout {
public:
  TeiDocumentLayout() = default;
  TeiDocumentLayout(const TeiDocumentLayout&) = delete;
  TeiDocumentLayout& operator=(const TeiDocumentLayout&) = delete;

  const std::vector<std::unique_ptr<TeiPageLayout>>& Pages() const noexcept { return FPages; }
  double MedianFontSize() const noexcept { return FMedianFontSize; }
  QString FileName;
  bool FromOcr = false;
  double OcrQuality = 1.0;

  // Appends a page whose Index is the page count before the call; the layout keeps it.
  TeiPageLayout* AddPage(double AWidth, double AHeight);
  // The pages' texts; a form feed before each page once some text has been gathered.
  QString Text() const;
  int LineCount() const noexcept;
  // Some page holds 20 or more characters of line text.
  bool HasText() const noexcept;
  // Every line, page by page (lent).
  std::vector<TeiTextLine*> AllLines() const;

  // Rebuilds every page's lines, words and segments from positioned pieces, the median font
  // size and the repeated-line flags. Pieces with non-finite geometry are dropped; rules stay.
  void Build(const std::vector<TeiTextItem>& AItems);

protected:
  double FMedianFontSize = 10;

private:
  std::vector<std::unique_ptr<TeiPageLayout>> FPages;

  static void BuildPage(TeiPageLayout& APage, std::vector<const TeiTextItem*>& AItems);
  void FlagRepeatedLines();
};

// A line text as compared across pages and templates: lower case, digits as "#", runs of
// blanks and control characters as one blank, trimmed ("Seite 1 von 3" gives "seite # von #").
QString EiRepeatKeyText(const QString& AText);
