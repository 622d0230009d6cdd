/*
 * Supplies the rectangle arithmetic and the read-only questions asked of a page layout once its
 * lines exist. Text and line queries select lines by rectangle overlap and then words by their
 * centre, while the rule tests look for drawn lines close to one side of a rectangle. Normalize
 * and Denormalize turn the vertical axis over between the two coordinate systems. A document first
 * gets its pages through AddPage, and its own queries then walk those pages in order.
 */
#include "einvoice/model/ombEInvoice.Layout.h"

#include <QStringList>

#include <algorithm>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
// Tolerance towards the inside of the rectangle, so a rule that cuts slightly into the text box
// still counts. With R.Top = 100 and ADistance = 5, RuleAbove accepts centres from 99 to 105.
constexpr double kRuleSlack = 1.0;
}  // namespace

TeiRect TeiRect::Create(double X1, double Y1, double X2, double Y2) noexcept
{
  return {std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2), std::max(Y1, Y2)};
}

TeiRect TeiRect::Union(const TeiRect& AOther) const noexcept
{
  // An empty rectangle adds nothing; without these two tests a default one would stretch the
  // result to the page origin.
  if (IsEmpty()) return AOther;
  if (AOther.IsEmpty()) return *this;
  return {std::min(Left, AOther.Left), std::min(Bottom, AOther.Bottom), std::max(Right, AOther.Right),
          std::max(Top, AOther.Top)};
}

bool TeiRect::Intersects(const TeiRect& AOther) const noexcept
{
  return Right > AOther.Left && AOther.Right > Left && Top > AOther.Bottom && AOther.Top > Bottom;
}

bool TeiRect::Contains(double X, double Y) const noexcept
{
  return Left <= X && X <= Right && Bottom <= Y && Y <= Top;
}

double TeiRect::OverlapX(const TeiRect& AOther) const noexcept
{
  // The difference turns negative when the spans lie apart: 0..10 against 15..20 gives 10 - 15 =
  // -5, reported as 0.
  return std::max(0.0, std::min(Right, AOther.Right) - std::max(Left, AOther.Left));
}

double TeiRect::OverlapY(const TeiRect& AOther) const noexcept
{
  return std::max(0.0, std::min(Top, AOther.Top) - std::max(Bottom, AOther.Bottom));
}

int TeiTextLine::SegmentAt(double X) const noexcept
{
  for (size_t i = 0; i < Segments.size(); ++i)
    if (Segments[i].R.Left <= X && X <= Segments[i].R.Right) return int(i);
  return -1;
}

int TeiTextLine::NextSegment(int ASegment) const noexcept
{
  // The size is cast to int before 1 is subtracted, because an unsigned 0 - 1 would wrap round to
  // a huge bound on a line without segments.
  return ASegment >= 0 && ASegment < int(Segments.size()) - 1 ? ASegment + 1 : -1;
}

QString TeiTextLine::SegmentText(int AIndex) const
{
  return AIndex >= 0 && AIndex < int(Segments.size()) ? Segments[size_t(AIndex)].Text : QString();
}

TeiPageLayout::TeiPageLayout(int AIndex, double AWidth, double AHeight) : Index(AIndex), Width(AWidth), Height(AHeight) {}

QString TeiPageLayout::Text() const
{
  QString result;
  for (const auto& line : FLines) result += line->Text + kCrLf;
  return result;
}

std::vector<TeiTextLine*> TeiPageLayout::LinesIn(const TeiRect& R) const
{
  std::vector<TeiTextLine*> result;
  for (const auto& line : FLines)
    if (line->R.Intersects(R)) result.push_back(line.get());
  return result;
}

QString TeiPageLayout::TextIn(const TeiRect& R) const
{
  QStringList lines;
  for (const auto& line : FLines) {
    if (!line->R.Intersects(R)) continue;
    QStringList words;
    for (const TeiTextWord& w : line->Words)
      if (R.Contains(w.R.CenterX(), w.R.CenterY())) words << w.Text;
    const QString text = words.join(u' ');
    // A line can cross R with no word centre inside it, for example when R covers only a gap;
    // skipping it avoids a blank row in the result.
    if (!text.isEmpty()) lines << text;
  }
  return lines.join(kCrLf);
}

TeiRect TeiPageLayout::Normalize(const TeiRect& R) const noexcept
{
  if (Width <= 0 || Height <= 0) return R;
  // Top and Bottom swap roles so that Bottom <= Top still holds. On a page 800 high, Bottom 680
  // and Top 700 become 0.125 and 0.15.
  return {R.Left / Width, (Height - R.Top) / Height, R.Right / Width, (Height - R.Bottom) / Height};
}

TeiRect TeiPageLayout::Denormalize(const TeiRect& R) const noexcept
{
  return {R.Left * Width, Height - R.Top * Height, R.Right * Width, Height - R.Bottom * Height};
}

bool TeiPageLayout::RuleAbove(const TeiRect& R, double ADistance) const noexcept
{
  for (const TeiRule& rule : Rules) {
    const double y = rule.R.CenterY();
    // The rule must cover more than half the width of R, so a short stroke or the border of a
    // neighbouring cell does not count.
    if (rule.Horizontal && R.Top - kRuleSlack <= y && y <= R.Top + ADistance && rule.R.OverlapX(R) > 0.5 * R.Width())
      return true;
  }
  return false;
}

bool TeiPageLayout::RuleBelow(const TeiRect& R, double ADistance) const noexcept
{
  for (const TeiRule& rule : Rules) {
    const double y = rule.R.CenterY();
    if (rule.Horizontal && R.Bottom - ADistance <= y && y <= R.Bottom + kRuleSlack &&
        rule.R.OverlapX(R) > 0.5 * R.Width())
      return true;
  }
  return false;
}

bool TeiPageLayout::RuleLeft(const TeiRect& R, double ADistance) const noexcept
{
  const double cy = R.CenterY();
  for (const TeiRule& rule : Rules) {
    const double x = rule.R.CenterX();
    // A vertical rule has to cross the centre height of R; unlike the horizontal tests, no share
    // of the side must be covered.
    if (!rule.Horizontal && R.Left - ADistance <= x && x <= R.Left + kRuleSlack && rule.R.Top >= cy && rule.R.Bottom <= cy)
      return true;
  }
  return false;
}

bool TeiPageLayout::RuleRight(const TeiRect& R, double ADistance) const noexcept
{
  const double cy = R.CenterY();
  for (const TeiRule& rule : Rules) {
    const double x = rule.R.CenterX();
    if (!rule.Horizontal && R.Right - kRuleSlack <= x && x <= R.Right + ADistance && rule.R.Top >= cy &&
        rule.R.Bottom <= cy)
      return true;
  }
  return false;
}

TeiPageLayout* TeiDocumentLayout::AddPage(double AWidth, double AHeight)
{
  // The index is taken before the page is appended, so it equals the position in FPages, and Build
  // matches pieces to pages by it.
  FPages.push_back(std::make_unique<TeiPageLayout>(int(FPages.size()), AWidth, AHeight));
  return FPages.back().get();
}

QString TeiDocumentLayout::Text() const
{
  QString result;
  for (const auto& page : FPages) {
    // Empty pages at the start leave no form feed, so counting form feeds does not give a reliable
    // page number.
    if (!result.isEmpty()) result += QChar(0x000C);
    result += page->Text();
  }
  return result;
}

int TeiDocumentLayout::LineCount() const noexcept
{
  int n = 0;
  for (const auto& page : FPages) n += int(page->Lines().size());
  return n;
}

bool TeiDocumentLayout::HasText() const noexcept
{
  for (const auto& page : FPages) {
    // The count restarts for each page: two pages of 15 characters each do not make a document
    // with text.
    qsizetype chars = 0;
    for (const auto& line : page->Lines()) chars += line->Text.size();
    if (chars >= 20) return true;
  }
  return false;
}

std::vector<TeiTextLine*> TeiDocumentLayout::AllLines() const
{
  std::vector<TeiTextLine*> result;
  for (const auto& page : FPages)
    for (const auto& line : page->Lines()) result.push_back(line.get());
  return result;
}
