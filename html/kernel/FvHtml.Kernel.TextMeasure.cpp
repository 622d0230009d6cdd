#include "html/kernel/FvHtml.Kernel.TextMeasure.h"

#include "html/css/FvHtml.CssDefaults.h"
#include "html/kernel/FvHtml.Kernel.Fonts.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QFont>
#include <QFontMetricsF>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

bool IsBidiControl(char16_t AChar)
{
  return AChar == 0x200E || AChar == 0x200F || AChar == 0x061C || (AChar >= 0x202A && AChar <= 0x202E) ||
         (AChar >= 0x2066 && AChar <= 0x2069);
}

QString WithoutBidiControls(QStringView AText)
{
  QString Out;
  Out.reserve(AText.size());
  for (const QChar C : AText)
    if (!IsBidiControl(C.unicode())) Out += C;
  return Out;
}

// A CSS family list ("Segoe UI", Arial, sans-serif) as Qt's family list and style hint.
void ApplyFamilyList(QFont& AFont, const QString& AFamily)
{
  QStringList Families;
  for (QString Name : AFamily.split(u',', Qt::SkipEmptyParts)) {
    Name = Name.trimmed();
    if (Name.size() >= 2 && (Name.front() == u'"' || Name.front() == u'\'') && Name.back() == Name.front())
      Name = Name.mid(1, Name.size() - 2).trimmed();
    if (Name.isEmpty()) continue;
    const QString Lower = Name.toLower();
    if (Lower == u"serif") AFont.setStyleHint(QFont::Serif);
    else if (Lower == u"sans-serif" || Lower == u"system-ui") AFont.setStyleHint(QFont::SansSerif);
    else if (Lower == u"monospace") AFont.setStyleHint(QFont::Monospace);
    else if (Lower == u"cursive") AFont.setStyleHint(QFont::Cursive);
    else if (Lower == u"fantasy") AFont.setStyleHint(QFont::Fantasy);
    Families << (Lower == u"system-ui" ? QStringLiteral("sans-serif") : Name);
  }
  if (Families.isEmpty()) Families << QStringLiteral("sans-serif");
  AFont.setFamilies(Families);
}

bool HaveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// Qt sizes fonts in whole pixels, so a run is shaped at a multiple of its CSS size and the
// widths scaled back: unhinted advances scale linearly, and fractional sizes stay exact.
// Sizes and spacings from style data may be anything: a size that is no positive finite number
// measures as 16 px, one beyond any screen as 10000 px; a spacing that is not finite as none.
constexpr float kMaxFontSize = 10000;
float SaneFontSize(float AFontSize)
{
  return std::isfinite(AFontSize) && AFontSize > 0 ? std::min(AFontSize, kMaxFontSize) : 16.0f;
}
float SaneSpacing(float ASpacing)
{
  return std::isfinite(ASpacing) ? std::clamp(ASpacing, -kMaxFontSize, kMaxFontSize) : 0.0f;
}

int MeasureScale(float AFontSize)
{
  return std::clamp(int(4096 / std::max(AFontSize, 1.0f)), 1, 64);
}

// The family of a CSS family list for a text; Qt reaches its Debian stand-in through the
// substitutions installed at start.
QString MeasureFamilyFor(const QString& AFamily, QStringView AText)
{
  const QString Resolved = ResolveFontFamilyForText(AFamily, AText);
  return Resolved.trimmed().isEmpty() ? AFamily : Resolved;
}

QFont ScaledMeasureFont(const QString& AFamily, float AFontSize, bool ABold, bool AItalic, float ALetterSpacing,
                        int AScale)
{
  QFont Font;
  ApplyFamilyList(Font, AFamily);
  Font.setPixelSize(std::max(1, int(std::lround((AFontSize > 0 ? AFontSize : 16.0f) * AScale))));
  Font.setBold(ABold);
  Font.setItalic(AItalic);
  // Design advances, not grid-fitted ones, so widths follow the size as in a browser.
  Font.setHintingPreference(QFont::PreferNoHinting);
  Font.setStyleStrategy(QFont::PreferOutline);
  if (ALetterSpacing != 0) Font.setLetterSpacing(QFont::AbsoluteSpacing, qreal(ALetterSpacing) * AScale);
  return Font;
}

// Per-thread memos of finished widths and of the fonts built for them. Qt keeps neither the
// advance of a run nor the font engine of a font built anew, and the line layout, tab and
// split searches measure the same words again and again. Both forget everything when the set
// of fonts changes.
struct TWidthKey {
  QString Text;
  QString Family;
  float Size;
  float Spacing;
  THtmlFontStyles Styles;
  THtmlTextDirectionKind Direction;
  bool operator==(const TWidthKey& O) const
  {
    return Size == O.Size && Spacing == O.Spacing && Styles == O.Styles && Direction == O.Direction &&
           Text == O.Text && Family == O.Family;
  }
};

struct TWidthKeyHash {
  size_t operator()(const TWidthKey& K) const
  {
    size_t H = qHash(K.Text, 0x51ed);
    H ^= qHash(K.Family) + 0x9e3779b9 + (H << 6) + (H >> 2);
    return H ^ (std::hash<float>()(K.Size) * 31 + std::hash<float>()(K.Spacing) * 7 + (size_t(K.Styles) << 8) +
                size_t(K.Direction));
  }
};

struct TFontKey {
  QString Family;
  float Size;
  float Spacing;
  int Scale;
  bool Bold, Italic;
  bool operator==(const TFontKey& O) const
  {
    return Size == O.Size && Spacing == O.Spacing && Scale == O.Scale && Bold == O.Bold && Italic == O.Italic &&
           Family == O.Family;
  }
};

struct TFontKeyHash {
  size_t operator()(const TFontKey& K) const
  {
    return qHash(K.Family) ^ (std::hash<float>()(K.Size) * 31 + std::hash<float>()(K.Spacing) * 7 + size_t(K.Scale) * 3 +
                              (K.Bold ? 1 : 0) + (K.Italic ? 2 : 0));
  }
};

// Past these sizes a memo starts again (about a hundred bytes a width, a few hundred a font).
constexpr size_t kMaxMemoWidths = 200000;
// Words are kept; longer runs are measured each time, so the memo stays within some tens of MB.
constexpr qsizetype kMaxMemoTextLength = 64;
constexpr size_t kMaxMemoFonts = 512;

struct TMeasureMemo {
  unsigned Generation = 0;
  std::unordered_map<TWidthKey, float, TWidthKeyHash> Widths;
  std::unordered_map<TFontKey, QFont, TFontKeyHash> Fonts;
  const std::pair<const TFontKey, QFont>* Last = nullptr;  // an entry of Fonts (nodes stay put)
};

TMeasureMemo& MeasureMemo()
{
  thread_local TMeasureMemo Memo;
  const unsigned Generation = HtmlFontSetGeneration();
  if (Memo.Generation != Generation) {
    Memo.Widths.clear();
    Memo.Fonts.clear();
    Memo.Last = nullptr;
    Memo.Generation = Generation;
  }
  return Memo;
}

const QFont& MemoMeasureFont(TMeasureMemo& AMemo, const QString& AFamily, float AFontSize, bool ABold, bool AItalic,
                             float ALetterSpacing, int AScale)
{
  TFontKey Key{AFamily, AFontSize, ALetterSpacing, AScale, ABold, AItalic};
  // Runs come in long stretches of one font: the last one is checked before hashing.
  if (AMemo.Last && AMemo.Last->first == Key) return AMemo.Last->second;
  auto It = AMemo.Fonts.find(Key);
  if (It == AMemo.Fonts.end()) {
    if (AMemo.Fonts.size() >= kMaxMemoFonts) AMemo.Fonts.clear();
    QFont Font = ScaledMeasureFont(AFamily, AFontSize, ABold, AItalic, ALetterSpacing, AScale);
    It = AMemo.Fonts.emplace(std::move(Key), std::move(Font)).first;
  }
  AMemo.Last = &*It;
  return It->second;
}

}  // namespace

QString HtmlResolvedMeasureFamily(const QString& AFamily, bool ABold, bool AItalic, QStringView AText)
{
  if (!HaveGuiApplication()) return QString();
  QString Family = QFontInfo(ScaledMeasureFont(MeasureFamilyFor(AFamily, AText), 16, ABold, AItalic, 0, 1)).family();
  // Qt names the foundry when several provide a family ("Nimbus Sans [urw]"); fontconfig does not.
  if (Family.endsWith(u']')) {
    const qsizetype Open = Family.lastIndexOf(u" [");
    if (Open > 0) Family.truncate(Open);
  }
  return Family;
}

namespace {

// One measurement through Qt, AText as given (bidi controls are dropped here).
float MeasureRun(TMeasureMemo& AMemo, const QString& AText, float AFontSize, THtmlFontStyles AStyles,
                 const QString& AFontFamily, float ALetterSpacing, THtmlTextDirectionKind ADirection)
{
  // Most runs hold no bidi control: measure them without a copy.
  QString Stripped;
  const QString* Text = &AText;
  if (std::any_of(AText.begin(), AText.end(), [](QChar C) { return IsBidiControl(C.unicode()); })) {
    Stripped = WithoutBidiControls(AText);
    Text = &Stripped;
  }
  if (Text->isEmpty()) return 0;
  const float Size = SaneFontSize(AFontSize);
  const int Scale = MeasureScale(Size);
  const QFont& Font = MemoMeasureFont(AMemo, MeasureFamilyFor(AFontFamily, *Text), Size, (AStyles & hfsBold) != 0,
                                      (AStyles & hfsItalic) != 0, SaneSpacing(ALetterSpacing), Scale);
  QTextOption Option;
  Option.setWrapMode(QTextOption::NoWrap);
  if (ADirection == mtdLtr) Option.setTextDirection(Qt::LeftToRight);
  else if (ADirection == mtdRtl) Option.setTextDirection(Qt::RightToLeft);
  Option.setUseDesignMetrics(true);
  const float Width = float(QFontMetricsF(Font).horizontalAdvance(*Text, Option) / Scale);
  return std::isfinite(Width) ? Width : 0;
}

}  // namespace

float THtmlQtTextMeasure::MeasureShapedTextWidth(QStringView AText, float AFontSize, THtmlFontStyles AStyles,
                                                 const QString& AFontFamily, float ALetterSpacing,
                                                 THtmlTextDirectionKind ADirection) const
{
  if (AText.isEmpty() || !HaveGuiApplication()) return 0;
  TMeasureMemo& Memo = MeasureMemo();
  // Web fonts come and go with their documents: their widths are not kept.
  if (AText.size() > kMaxMemoTextLength || AFontFamily.contains(u"fvweb", Qt::CaseInsensitive))
    return MeasureRun(Memo, AText.toString(), AFontSize, AStyles, AFontFamily, ALetterSpacing, ADirection);
  // One hash and one probe: the new entry is made first and filled after measuring, and its
  // text is the one measured.
  const auto [It, Inserted] = Memo.Widths.try_emplace(
      TWidthKey{AText.toString(), AFontFamily, AFontSize, ALetterSpacing, AStyles, ADirection}, 0.0f);
  if (!Inserted) return It->second;
  auto& Entry = *It;
  const float Width = MeasureRun(Memo, Entry.first.Text, AFontSize, AStyles, AFontFamily, ALetterSpacing, ADirection);
  if (Memo.Widths.size() > kMaxMemoWidths) Memo.Widths.clear();
  else Entry.second = Width;
  return Width;
}

float THtmlQtTextMeasure::MeasureTextWidth(const QString& AText, float AFontSize, bool ABold, bool AItalic,
                                           const QString& AFamily, float ALetterSpacing) const
{
  const THtmlFontStyles Styles = THtmlFontStyles((ABold ? hfsBold : 0) | (AItalic ? hfsItalic : 0));
  return MeasureShapedTextWidth(AText, AFontSize, Styles, AFamily, ALetterSpacing, mtdAuto);
}

const THtmlQtTextMeasure& HtmlTextMeasure()
{
  static const THtmlQtTextMeasure Measure;
  return Measure;
}

void InstallHtmlTextServices()
{
  InstallHtmlFontServices();
  SetHtmlTextMeasurer(&HtmlTextMeasure());
  SetFormControlTextMeasure([](const QString& AText, float AFontSize, const QString& AFamily) {
    return HtmlTextMeasure().MeasureTextWidth(AText, AFontSize, false, false, AFamily, 0);
  });
}
