/*
 * Sorts code points into sets, bidi classes, scripts and directions, by fixed ranges first and
 * Qt's Unicode tables after them. The functions over whole texts walk with ReadCodePointAt, which
 * joins surrogate pairs and says how many units to step. Since the fixed ranges are tested first,
 * they override what Qt would answer, and the order of the tests is part of the result. Direction
 * comes in two forms, by range in CodePointDirection and by bidi class in BidiClassOf, and they
 * differ on digits.
 */
#include "html/kernel/FvHtml.Kernel.TextClasses.h"

#include <QChar>

#include <algorithm>

namespace {

bool In(char32_t ACp, char32_t AFirst, char32_t ALast) { return ACp >= AFirst && ACp <= ALast; }

// The predicates drop characters of the BMP outside the surrogates only, so a text none of whose
// units they drop (most texts) is copied whole; a table solve strips every cell's text.
template <typename TPredicate>
QString CopyWithout(QStringView AText, TPredicate ADrop)
{
  if (!AText.isEmpty() &&
      std::none_of(AText.begin(), AText.end(), [&](QChar C) { return ADrop(char32_t(C.unicode())); }))
    return AText.toString();
  QString Out;
  Out.reserve(AText.size());
  for (qsizetype I = 0; I < AText.size();) {
    int Len = 1;
    const char32_t Cp = ReadCodePointAt(AText, I, Len);
    // Len units are appended or dropped together, so a surrogate pair is never split.
    if (!ADrop(Cp)) Out += AText.mid(I, Len);
    I += Len;
  }
  return Out;
}

template <typename TPredicate>
bool AllOf(QStringView AText, TPredicate AKeep)
{
  // Without this an empty text would fall through the loop and count as made up of controls only.
  if (AText.isEmpty()) return false;
  for (qsizetype I = 0; I < AText.size();) {
    int Len = 1;
    if (!AKeep(ReadCodePointAt(AText, I, Len))) return false;
    I += Len;
  }
  return true;
}

}  // namespace

char32_t ReadCodePointAt(QStringView AText, qsizetype AIndex, int& ALength)
{
  // AIndex must lie inside the text. The units D83D DE00 read as U+1F600 with length 2; a high
  // surrogate at the end of the text takes the one-unit path, so a caller's loop still moves on.
  const QChar C = AText[AIndex];
  if (C.isHighSurrogate() && AIndex + 1 < AText.size() && AText[AIndex + 1].isLowSurrogate()) {
    ALength = 2;
    return QChar::surrogateToUcs4(C, AText[AIndex + 1]);
  }
  ALength = 1;
  return C.unicode();
}

// Covers the general combining blocks only: the vowel points of Hebrew or Arabic are not in these
// ranges.
bool IsCombiningDiacritic(char32_t ACp)
{
  return In(ACp, 0x0300, 0x036F) || In(ACp, 0x1AB0, 0x1AFF) || In(ACp, 0x1DC0, 0x1DFF) ||
         In(ACp, 0x20D0, 0x20FF) || In(ACp, 0xFE20, 0xFE2F);
}
bool IsVariationSelector(char32_t ACp) { return In(ACp, 0xFE00, 0xFE0F) || In(ACp, 0xE0100, 0xE01EF); }
bool IsSkinToneModifier(char32_t ACp) { return In(ACp, 0x1F3FB, 0x1F3FF); }
bool IsJoinerControl(char32_t ACp) { return ACp == 0x200C || ACp == 0x200D; }
// The Arabic letter mark and the left-to-right and right-to-left marks. They carry a direction of
// their own, which is why they are kept apart from the embedding controls that the direction scans
// skip.
bool IsImplicitBidiControl(char32_t ACp) { return ACp == 0x061C || ACp == 0x200E || ACp == 0x200F; }
bool IsBidiEmbeddingControl(char32_t ACp) { return In(ACp, 0x202A, 0x202E) || In(ACp, 0x2066, 0x2069); }
bool IsBidiControl(char32_t ACp) { return IsImplicitBidiControl(ACp) || IsBidiEmbeddingControl(ACp); }
// A test by block, so plain symbols such as the check mark U+2713 count as well.
bool IsEmojiBlockCodePoint(char32_t ACp) { return In(ACp, 0x1F000, 0x1FAFF) || In(ACp, 0x2600, 0x27BF); }

THtmlBidiTokenClass BidiClassOf(char32_t ACp)
{
  // Qt gives these controls classes of their own, which the default case below would turn into
  // neutral.
  if (IsBidiEmbeddingControl(ACp)) return hbtcBoundaryNeutral;
  // Values past the last Unicode code point must not reach Qt's table.
  if (ACp > 0x10FFFF) return hbtcNeutral;
  switch (QChar::direction(ACp)) {
    case QChar::DirL: return hbtcStrongLtr;
    case QChar::DirR: return hbtcStrongRtl;
    case QChar::DirAL: return hbtcArabicLetter;
    case QChar::DirEN: return hbtcEuropeanNumber;
    case QChar::DirAN: return hbtcArabicNumber;
    case QChar::DirES: return hbtcEuropeanSeparator;
    case QChar::DirET: return hbtcEuropeanTerminator;
    case QChar::DirCS: return hbtcCommonSeparator;
    case QChar::DirNSM: return hbtcNonSpacingMark;
    case QChar::DirWS: return hbtcWhitespace;
    case QChar::DirBN: return hbtcBoundaryNeutral;
    default: return hbtcNeutral;
  }
}

QString StripBidiControls(QStringView AText) { return CopyWithout(AText, IsBidiControl); }
QString StripEmbeddingControls(QStringView AText) { return CopyWithout(AText, IsBidiEmbeddingControl); }
bool IsOnlyBidiControls(QStringView AText) { return AllOf(AText, IsBidiControl); }
bool IsOnlyEmbeddingControls(QStringView AText) { return AllOf(AText, IsBidiEmbeddingControl); }

QString ScriptOfCodePoint(char32_t ACp)
{
  // Must come before the emoji test, since the skin tones U+1F3FB to U+1F3FF lie inside the emoji
  // range.
  if (IsCombiningDiacritic(ACp) || IsVariationSelector(ACp) || IsSkinToneModifier(ACp) ||
      IsJoinerControl(ACp) || IsBidiControl(ACp))
    return QStringLiteral("inherited");
  if (IsEmojiBlockCodePoint(ACp)) return QStringLiteral("emoji");
  // Fullwidth ASCII forms go with CJK text although their script is common.
  if (In(ACp, 0xFF01, 0xFF60)) return QStringLiteral("cjk");
  if (ACp > 0x10FFFF) return QStringLiteral("common");
  switch (QChar::script(ACp)) {
    case QChar::Script_Inherited: return QStringLiteral("inherited");
    case QChar::Script_Hebrew: return QStringLiteral("hebrew");
    case QChar::Script_Arabic: return QStringLiteral("arabic");
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam: return QStringLiteral("indic");
    case QChar::Script_Thai: return QStringLiteral("thai");
    case QChar::Script_Lao: return QStringLiteral("lao");
    case QChar::Script_Myanmar: return QStringLiteral("myanmar");
    case QChar::Script_Khmer: return QStringLiteral("khmer");
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo: return QStringLiteral("cjk");
    case QChar::Script_Latin: return QStringLiteral("latin");
    default: break;
  }
  // Unicode gives ASCII digits the common script; here they are latin, so a text of "12" followed
  // by Hebrew letters has the script latin.
  if (In(ACp, u'0', u'9')) return QStringLiteral("latin");
  return QStringLiteral("common");
}

bool IsNeutralScript(QStringView AScript)
{
  // By length first: the runs of every text ask this per character.
  return (AScript.size() == 6 && AScript.compare(u"common", Qt::CaseInsensitive) == 0) ||
         (AScript.size() == 9 && AScript.compare(u"inherited", Qt::CaseInsensitive) == 0);
}

// Hebrew is not in the list, although it runs right to left.
bool IsComplexScript(QStringView AScript)
{
  for (const char16_t* S : {u"arabic", u"indic", u"thai", u"lao", u"myanmar", u"khmer"})
    if (AScript.compare(QStringView(S), Qt::CaseInsensitive) == 0) return true;
  return false;
}

QString TextScript(QStringView AText)
{
  // Bidi controls are all in the BMP, so a text without such a code unit is read as it is.
  const bool HasControl = std::any_of(AText.begin(), AText.end(), [](QChar C) { return IsBidiControl(C.unicode()); });
  const QString Stripped = HasControl ? StripBidiControls(AText) : QString();
  // S may point into Stripped, which therefore has to live until the loop is done.
  const QStringView S = HasControl ? QStringView(Stripped) : AText;
  for (qsizetype I = 0; I < S.size();) {
    int Len = 1;
    const QString Script = ScriptOfCodePoint(ReadCodePointAt(S, I, Len));
    // The first script that is not neutral decides for the whole text: "(a" gives latin because
    // the bracket is common, and a leading emoji gives emoji.
    if (!IsNeutralScript(Script)) return Script;
    I += Len;
  }
  return QStringLiteral("common");
}

THtmlTextDirectionKind CodePointDirection(char32_t ACp)
{
  if (ACp == 0x200E) return mtdLtr;
  if (ACp == 0x200F || ACp == 0x061C) return mtdRtl;
  // Must precede the right-to-left ranges: the Arabic digits U+0660 to U+0669 and U+06F0 to U+06F9
  // lie inside 0590 to 08FF and would come out as rtl.
  if (In(ACp, u'0', u'9') || In(ACp, 0x0660, 0x0669) || In(ACp, 0x06F0, 0x06F9)) return mtdLtr;
  // Whole blocks count, with their marks and punctuation, so the Arabic comma U+060C is rtl too.
  if (In(ACp, 0x0590, 0x08FF) || In(ACp, 0xFB1D, 0xFDFF) || In(ACp, 0xFE70, 0xFEFF)) return mtdRtl;
  if (In(ACp, u'A', u'Z') || In(ACp, u'a', u'z') || In(ACp, 0x00C0, 0x024F)) return mtdLtr;
  // Other BMP letters are ltr, CJK among them. Above U+FFFF the answer is mtdAuto, for letters
  // too.
  if (ACp <= 0xFFFF && QChar::isLetter(ACp)) return mtdLtr;
  return mtdAuto;
}

THtmlTextDirectionKind FirstStrongDirection(QStringView AText)
{
  for (qsizetype I = 0; I < AText.size();) {
    int Len = 1;
    const char32_t Cp = ReadCodePointAt(AText, I, Len);
    I += Len;
    if (IsBidiEmbeddingControl(Cp)) continue;
    // A digit ends the scan, so "12" followed by Hebrew letters gives ltr here.
    const THtmlTextDirectionKind D = CodePointDirection(Cp);
    if (D != mtdAuto) return D;
  }
  return mtdAuto;
}

THtmlTextDirectionKind FirstStrongTextDirection(QStringView AText)
{
  for (qsizetype I = 0; I < AText.size();) {
    int Len = 1;
    const char32_t Cp = ReadCodePointAt(AText, I, Len);
    I += Len;
    if (IsBidiEmbeddingControl(Cp)) continue;
    // Digits, separators and spaces take the default case and the scan goes on, so "12" followed
    // by Hebrew letters gives rtl.
    switch (BidiClassOf(Cp)) {
      case hbtcStrongLtr: return mtdLtr;
      case hbtcStrongRtl:
      case hbtcArabicLetter: return mtdRtl;
      default: break;
    }
  }
  return mtdAuto;
}
