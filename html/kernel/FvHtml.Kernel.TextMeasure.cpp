#include "html/kernel/FvHtml.Kernel.TextMeasure.h"

#include "html/css/FvHtml.CssDefaults.h"
#include "html/kernel/FvHtml.Kernel.Fonts.h"
#include "html/kernel/FvHtml.Kernel.Lines.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QFont>
#include <QFontMetricsF>
#include <QRawFont>
#include <QTextOption>

#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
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
// Glyphs are scaled as in Chromium, which keys its fonts by the size in whole hundredths of a
// pixel and hands FreeType that size in whole 1/64 px, both cut: a 13.51 px font measures as
// 13.5 px, not as the nearest 1/64.
constexpr float kMaxFontSize = 10000;
float SaneFontSize(float AFontSize)
{
  if (!std::isfinite(AFontSize) || AFontSize <= 0) return 16.0f;
  const float Size = std::min(AFontSize, kMaxFontSize);
  const float Cut = std::trunc(std::trunc(Size * 100.0f) / 100.0f * 64.0f) / 64.0f;
  return Cut > 0 ? Cut : Size;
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

// A key's fields over a borrowed text: the memo is asked for every word of every cell, and a
// found width needs no copy of the word.
struct TWidthKeyView {
  QStringView Text;
  const QString& Family;
  float Size;
  float Spacing;
  THtmlFontStyles Styles;
  THtmlTextDirectionKind Direction;
};

struct TWidthKeyHash {
  using is_transparent = void;
  static size_t Of(QStringView AText, const QString& AFamily, float ASize, float ASpacing, THtmlFontStyles AStyles,
                   THtmlTextDirectionKind ADirection)
  {
    size_t H = qHash(AText, 0x51ed);
    H ^= qHash(AFamily) + 0x9e3779b9 + (H << 6) + (H >> 2);
    return H ^ (std::hash<float>()(ASize) * 31 + std::hash<float>()(ASpacing) * 7 + (size_t(AStyles) << 8) +
                size_t(ADirection));
  }
  size_t operator()(const TWidthKey& K) const { return Of(K.Text, K.Family, K.Size, K.Spacing, K.Styles, K.Direction); }
  size_t operator()(const TWidthKeyView& K) const
  {
    return Of(K.Text, K.Family, K.Size, K.Spacing, K.Styles, K.Direction);
  }
};

struct TWidthKeyEqual {
  using is_transparent = void;
  bool operator()(const TWidthKey& A, const TWidthKey& B) const { return A == B; }
  bool operator()(const TWidthKeyView& A, const TWidthKey& B) const
  {
    return A.Size == B.Size && A.Spacing == B.Spacing && A.Styles == B.Styles && A.Direction == B.Direction &&
           A.Text == B.Text && A.Family == B.Family;
  }
  bool operator()(const TWidthKey& A, const TWidthKeyView& B) const { return (*this)(B, A); }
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

// HarfBuzz faces over Qt's font tables, one per font file and face whatever the size: the
// tables (and HarfBuzz's shaping plans) are read once. Each face keeps the font it reads from.
class TShapingFaces {
public:
  TShapingFaces() = default;
  TShapingFaces(const TShapingFaces&) = delete;
  TShapingFaces& operator=(const TShapingFaces&) = delete;
  ~TShapingFaces() { Clear(); }
  void Clear()
  {
    for (const auto& [Key, Face] : Faces) hb_face_destroy(Face);
    Faces.clear();
  }
  hb_face_t* FaceOf(const QRawFont& ARaw)
  {
    // Names, styles and the font header (dates and checksum) tell one face from another.
    QByteArray Key = ARaw.familyName().toUtf8() + '\n' + ARaw.styleName().toUtf8() + '\n' +
                     QByteArray::number(ARaw.weight()) + '\n' + QByteArray::number(int(ARaw.style())) + '\n' +
                     ARaw.fontTable("head");
    const auto [It, Inserted] = Faces.try_emplace(std::move(Key), nullptr);
    if (Inserted) {
      It->second = hb_face_create_for_tables(&ReferenceTable, new QRawFont(ARaw),
                                             [](void* P) { delete static_cast<QRawFont*>(P); });
      hb_face_set_upem(It->second, unsigned(ARaw.unitsPerEm()));
    }
    return It->second;
  }

private:
  static hb_blob_t* ReferenceTable(hb_face_t*, hb_tag_t ATag, void* AUser)
  {
    const char Tag[4] = {char(ATag >> 24), char(ATag >> 16), char(ATag >> 8), char(ATag)};
    auto* Data = new QByteArray(static_cast<const QRawFont*>(AUser)->fontTable(Tag));
    if (Data->isEmpty()) {
      delete Data;
      return hb_blob_get_empty();
    }
    return hb_blob_create(Data->constData(), unsigned(Data->size()), HB_MEMORY_MODE_READONLY, Data,
                          [](void* P) { delete static_cast<QByteArray*>(P); });
  }

  std::unordered_map<QByteArray, hb_face_t*> Faces;
};

// Qt loads every glyph of a run from FreeType again at our measuring sizes (it keeps no glyph
// metrics above a few hundred pixels). For runs Qt shapes as one item of one font, this shapes
// them with the same HarfBuzz over the same font tables, at Qt's scale, with Qt's own advance of
// each glyph asked once and kept; the sum is then Qt's, bit for bit. Anything else goes to Qt.
class TRunShaper {
public:
  TRunShaper(const QFont& AFont, TShapingFaces& AFaces) : Raw(QRawFont::fromFont(AFont))
  {
    // A font without spacing keeps Qt's default percentage type at 0 (none).
    const bool Absolute = AFont.letterSpacingType() == QFont::AbsoluteSpacing;
    if (!Raw.isValid() || Raw.pixelSize() < 1 || (!Absolute && AFont.letterSpacing() != 0)) return;
    Spacing = Absolute ? AFont.letterSpacing() : 0;
    hb_font_t* Parent = hb_font_create(AFaces.FaceOf(Raw));
    const int Ppem = int(Raw.pixelSize());
    hb_font_set_scale(Parent, Ppem * 64, -Ppem * 64);
    hb_font_set_ppem(Parent, unsigned(Ppem), unsigned(Ppem));
    Font = hb_font_create_sub_font(Parent);
    hb_font_destroy(Parent);
    static hb_font_funcs_t* Funcs = [] {
      hb_font_funcs_t* F = hb_font_funcs_create();
      hb_font_funcs_set_glyph_h_advance_func(F, &Advance, nullptr, nullptr);
      hb_font_funcs_make_immutable(F);
      return F;
    }();
    hb_font_set_funcs(Font, Funcs, this, nullptr);
    Buffer = hb_buffer_create();
  }
  ~TRunShaper()
  {
    if (Buffer) hb_buffer_destroy(Buffer);
    if (Font) hb_font_destroy(Font);
  }
  TRunShaper(const TRunShaper&) = delete;
  TRunShaper& operator=(const TRunShaper&) = delete;

  // The run's width at the font's size in 1/64 px, or none where Qt would shape it otherwise.
  std::optional<qint64> Width(const QString& AText, bool ARtl, QChar::Script AScript)
  {
    if (!Font) return std::nullopt;
    hb_buffer_clear_contents(Buffer);
    hb_buffer_add_utf16(Buffer, reinterpret_cast<const uint16_t*>(AText.utf16()), int(AText.size()), 0,
                        int(AText.size()));
    hb_buffer_set_direction(Buffer, ARtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (AScript == QChar::Script_Common) hb_buffer_set_script(Buffer, HB_SCRIPT_COMMON);
    hb_buffer_guess_segment_properties(Buffer);
    // Qt keeps ligatures under letter spacing only for the scripts that need them.
    const bool NeedsLigatures = (AScript >= QChar::Script_Syriac && AScript <= QChar::Script_Sinhala) ||
                                AScript == QChar::Script_Khmer || AScript == QChar::Script_Nko;
    static const hb_feature_t Features[] = {{HB_TAG('k', 'e', 'r', 'n'), 1, 0, unsigned(-1)},
                                            {HB_TAG('l', 'i', 'g', 'a'), 0, 0, unsigned(-1)},
                                            {HB_TAG('c', 'l', 'i', 'g'), 0, 0, unsigned(-1)},
                                            {HB_TAG('d', 'l', 'i', 'g'), 0, 0, unsigned(-1)},
                                            {HB_TAG('h', 'l', 'i', 'g'), 0, 0, unsigned(-1)}};
    hb_shape(Font, Buffer, Features, Spacing != 0 && !NeedsLigatures ? 5 : 1);
    unsigned Count = 0;
    const hb_glyph_info_t* Info = hb_buffer_get_glyph_infos(Buffer, &Count);
    const hb_glyph_position_t* Pos = hb_buffer_get_glyph_positions(Buffer, &Count);
    const qint64 SpacingFixed = qint64(Spacing * 64);  // Qt keeps the spacing in 1/64 px, truncated
    qint64 Sum = 0;
    for (unsigned I = 0; I < Count; ++I) {
      // A glyph the font lacks comes from a fallback font in Qt.
      if (Info[I].codepoint == 0) return std::nullopt;
      Sum += Pos[I].x_advance;
      if (I + 1 == Count || Info[I + 1].cluster != Info[I].cluster) Sum += SpacingFixed;
    }
    return Sum;
  }

  // Per script: how many runs agreed with Qt so far (kChecked: trusted), or kOff.
  static constexpr quint8 kChecked = 3, kOff = 255;
  std::array<quint8, QChar::ScriptCount> Checks{};

private:
  static hb_position_t Advance(hb_font_t*, void* AData, hb_codepoint_t AGlyph, void*)
  {
    auto* Self = static_cast<TRunShaper*>(AData);
    const auto [It, Inserted] = Self->Advances.try_emplace(AGlyph, 0);
    if (Inserted) {
      // Exact: Qt's advances are whole 1/64 px.
      const QList<QPointF> A = Self->Raw.advancesForGlyphIndexes(QList<quint32>{AGlyph}, QRawFont::UseDesignMetrics);
      It->second = A.isEmpty() ? 0 : hb_position_t(std::lround(A.front().x() * 64));
    }
    return It->second;
  }

  QRawFont Raw;
  qreal Spacing = 0;
  hb_font_t* Font = nullptr;
  hb_buffer_t* Buffer = nullptr;
  std::unordered_map<hb_codepoint_t, hb_position_t> Advances;
};

struct TMeasureFont {
  QFont Font;
  std::unique_ptr<TRunShaper> Shaper;  // made on first use
};

// Past these sizes a memo starts again (about a hundred bytes a width, a few hundred a font).
constexpr size_t kMaxMemoWidths = 200000;
// Words are kept; longer runs are measured each time, so the memo stays within some tens of MB.
constexpr qsizetype kMaxMemoTextLength = 64;
constexpr size_t kMaxMemoFonts = 512;

struct TMeasureMemo {
  unsigned Generation = 0;
  std::unordered_map<TWidthKey, float, TWidthKeyHash, TWidthKeyEqual> Widths;
  TShapingFaces Faces;
  std::unordered_map<TFontKey, TMeasureFont, TFontKeyHash> Fonts;
  std::pair<const TFontKey, TMeasureFont>* Last = nullptr;  // an entry of Fonts (nodes stay put)
};

TMeasureMemo& MeasureMemo()
{
  thread_local TMeasureMemo Memo;
  const unsigned Generation = HtmlFontSetGeneration();
  if (Memo.Generation != Generation) {
    Memo.Widths.clear();
    Memo.Fonts.clear();
    Memo.Faces.Clear();
    Memo.Last = nullptr;
    Memo.Generation = Generation;
  }
  return Memo;
}

TMeasureFont& MemoMeasureFont(TMeasureMemo& AMemo, const QString& AFamily, float AFontSize, bool ABold, bool AItalic,
                             float ALetterSpacing, int AScale)
{
  TFontKey Key{AFamily, AFontSize, ALetterSpacing, AScale, ABold, AItalic};
  // Runs come in long stretches of one font: the last one is checked before hashing.
  if (AMemo.Last && AMemo.Last->first == Key) return AMemo.Last->second;
  auto It = AMemo.Fonts.find(Key);
  if (It == AMemo.Fonts.end()) {
    if (AMemo.Fonts.size() >= kMaxMemoFonts) AMemo.Fonts.clear();
    TMeasureFont Font{ScaledMeasureFont(AFamily, AFontSize, ABold, AItalic, ALetterSpacing, AScale), nullptr};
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

// Whether Qt would shape AText as one item: one script besides common and inherited characters
// and one bidi level. The direction of that item (0 ltr, 1 rtl), or -1.
int SingleItemDirection(const QString& AText, THtmlTextDirectionKind ADirection, QChar::Script& AScript)
{
  bool Ltr = false, Rtl = false, Neutral = false;
  int FirstStrong = -1;
  AScript = QChar::Script_Common;
  for (qsizetype I = 0; I < AText.size(); ++I) {
    const QChar C = AText[I];
    const char16_t U = C.unicode();
    // Controls, tabs, separators, soft hyphens, variation selectors and surrogates Qt treats apart.
    if (U < 0x20 || (U >= 0x7F && U < 0xA0) || U == 0xAD || C.isSurrogate() || U == 0x2028 || U == 0x2029 ||
        U == 0xFFFC || (U >= 0xFE00 && U <= 0xFE0F))
      return -1;
    switch (C.direction()) {
    case QChar::DirL:
      Ltr = true;
      if (FirstStrong < 0) FirstStrong = 0;
      break;
    case QChar::DirR:
    case QChar::DirAL:
      Rtl = true;
      if (FirstStrong < 0) FirstStrong = 1;
      break;
    case QChar::DirNSM:
      if (I == 0) return -1;
      break;
    case QChar::DirWS:
    case QChar::DirON:
    case QChar::DirCS: Neutral = true; break;
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
      if (Rtl) return -1;
      Neutral = true;
      break;
    default: return -1;
    }
    const QChar::Script Script = C.script();
    if (Script != QChar::Script_Common && Script != QChar::Script_Inherited) {
      if (AScript == QChar::Script_Common) AScript = Script;
      else if (AScript != Script) return -1;
    }
  }
  if (Ltr && Rtl) return -1;
  if (!Neutral) return Ltr ? 0 : Rtl ? 1 : -1;
  // Neutrals and numbers take the paragraph's level only when it is the letters' one.
  const int Paragraph = ADirection == mtdLtr ? 0 : ADirection == mtdRtl ? 1 : std::max(FirstStrong, 0);
  const int Letters = Rtl ? 1 : 0;
  if (Rtl && std::any_of(AText.begin(), AText.end(), [](QChar C) {
        const QChar::Direction D = C.direction();
        return D == QChar::DirEN || D == QChar::DirES || D == QChar::DirET;
      }))
    return -1;
  return Paragraph == Letters ? Letters : -1;
}

float QtRunWidth(const QFont& AFont, const QString& AText, THtmlTextDirectionKind ADirection, int AScale)
{
  QTextOption Option;
  Option.setWrapMode(QTextOption::NoWrap);
  if (ADirection == mtdLtr) Option.setTextDirection(Qt::LeftToRight);
  else if (ADirection == mtdRtl) Option.setTextDirection(Qt::RightToLeft);
  Option.setUseDesignMetrics(true);
  return float(QFontMetricsF(AFont).horizontalAdvance(AText, Option) / AScale);
}

// One measurement, AText as given (bidi controls are dropped here).
float MeasureRun(TMeasureMemo& AMemo, const QString& AText, float AFontSize, THtmlFontStyles AStyles,
                 const QString& AFontFamily, float ALetterSpacing, THtmlTextDirectionKind ADirection,
                 bool AThroughQt = false)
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
  TMeasureFont& Font = MemoMeasureFont(AMemo, MeasureFamilyFor(AFontFamily, *Text), Size, (AStyles & hfsBold) != 0,
                                       (AStyles & hfsItalic) != 0, SaneSpacing(ALetterSpacing), Scale);
  std::optional<float> Width;
  QChar::Script Script;
  const int ItemDirection = AThroughQt ? -1 : SingleItemDirection(*Text, ADirection, Script);
  if (ItemDirection >= 0) {
    if (!Font.Shaper) Font.Shaper = std::make_unique<TRunShaper>(Font.Font, AMemo.Faces);
    quint8& Checks = Font.Shaper->Checks[size_t(Script)];
    const std::optional<qint64> Fixed =
      Checks == TRunShaper::kOff ? std::nullopt : Font.Shaper->Width(*Text, ItemDirection == 1, Script);
    if (Fixed) {
      Width = float((double(*Fixed) / 64) / Scale);
      // The first runs of each script in a font are checked against Qt: a font Qt picks
      // otherwise for that script is then left to Qt.
      if (Checks < TRunShaper::kChecked) {
        const float Qt = QtRunWidth(Font.Font, *Text, ADirection, Scale);
        if (std::memcmp(&Qt, &*Width, sizeof Qt) == 0) ++Checks;
        else {
          Checks = TRunShaper::kOff;
          Width = Qt;
        }
      }
    }
  }
  if (!Width) Width = QtRunWidth(Font.Font, *Text, ADirection, Scale);
  return std::isfinite(*Width) ? *Width : 0;
}

// AFamily.contains(u"fvweb", Qt::CaseInsensitive) without Qt's general search, which cost more
// than a memo hit: no other character folds to one of these ASCII letters.
bool NamesWebFont(const QString& AFamily)
{
  static constexpr char16_t kName[] = u"fvweb";
  const qsizetype n = AFamily.size();
  const char16_t* p = reinterpret_cast<const char16_t*>(AFamily.constData());
  for (qsizetype i = 0; i + 5 <= n; ++i) {
    if ((p[i] | 0x20) != u'f') continue;
    int k = 1;
    while (k < 5 && (p[i + k] | 0x20) == kName[k]) ++k;
    if (k == 5) return true;
  }
  return false;
}

}  // namespace

float THtmlQtTextMeasure::MeasureShapedTextWidth(QStringView AText, float AFontSize, THtmlFontStyles AStyles,
                                                 const QString& AFontFamily, float ALetterSpacing,
                                                 THtmlTextDirectionKind ADirection) const
{
  if (AText.isEmpty() || !HaveGuiApplication()) return 0;
  TMeasureMemo& Memo = MeasureMemo();
  // Web fonts come and go with their documents: their widths are not kept.
  if (AText.size() > kMaxMemoTextLength || NamesWebFont(AFontFamily))
    return MeasureRun(Memo, AText.toString(), AFontSize, AStyles, AFontFamily, ALetterSpacing, ADirection);
  const auto Found =
      Memo.Widths.find(TWidthKeyView{AText, AFontFamily, AFontSize, ALetterSpacing, AStyles, ADirection});
  if (Found != Memo.Widths.end()) return Found->second;
  // The new entry is made first and filled after measuring, and its text is the one measured.
  const auto [It, Inserted] = Memo.Widths.try_emplace(
      TWidthKey{AText.toString(), AFontFamily, AFontSize, ALetterSpacing, AStyles, ADirection}, 0.0f);
  if (!Inserted) return It->second;
  auto& Entry = *It;
  const float Width = MeasureRun(Memo, Entry.first.Text, AFontSize, AStyles, AFontFamily, ALetterSpacing, ADirection);
  if (Memo.Widths.size() > kMaxMemoWidths) Memo.Widths.clear();
  else Entry.second = Width;
  return Width;
}

float HtmlMeasureTextWidthThroughQt(QStringView AText, float AFontSize, THtmlFontStyles AStyles,
                                    const QString& AFontFamily, float ALetterSpacing, THtmlTextDirectionKind ADirection)
{
  if (AText.isEmpty() || !HaveGuiApplication()) return 0;
  return MeasureRun(MeasureMemo(), AText.toString(), AFontSize, AStyles, AFontFamily, ALetterSpacing, ADirection, true);
}

float THtmlQtTextMeasure::MeasureTextWidth(const QString& AText, float AFontSize, bool ABold, bool AItalic,
                                           const QString& AFamily, float ALetterSpacing) const
{
  const THtmlFontStyles Styles = THtmlFontStyles((ABold ? hfsBold : 0) | (AItalic ? hfsItalic : 0));
  return MeasureShapedTextWidth(AText, AFontSize, Styles, AFamily, ALetterSpacing, mtdAuto);
}

bool THtmlQtTextMeasure::MeasureFontExtent(float AFontSize, bool ABold, bool AItalic, const QString& AFamily, float& AAscent,
                                           float& ADescent, float& AGap) const
{
  const THtmlFontExtent E =
      HtmlFontExtent(QStringLiteral("Mg"), AFontSize, THtmlFontStyles((ABold ? hfsBold : 0) | (AItalic ? hfsItalic : 0)), AFamily);
  AAscent = E.Ascent;
  ADescent = E.Descent;
  AGap = E.Gap;
  return E.Ascent + E.Descent > 0;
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
