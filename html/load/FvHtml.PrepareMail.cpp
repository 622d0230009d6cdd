#include "html/load/FvHtml.PrepareMail.h"

#include "html/dom/FvHtml.PoolTask.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.Text.h"
#include "html/load/FvHtml.BrowserResources.h"
#include "html/load/FvHtml.PrepareText.h"

#include <QStringDecoder>

#include <algorithm>
#include <bit>
#include <optional>
#include <string_view>

namespace {

// ASCII case-insensitive search from a 0-based offset; -1 when absent.
qsizetype FindText(const QString& AText, QStringView ASub, qsizetype AFrom = 0)
{
  if (AFrom < 0) AFrom = 0;
  const int P = FastPosText(ASub, AText, int(AFrom) + 1);
  return P > 0 ? qsizetype(P) - 1 : -1;
}

bool EndsText(const QString& AText, QStringView ASuffix) { return FastEndsText(ASuffix, AText); }

// Code points of Windows-1252 bytes 0x80 to 0x9F; 0xFFFD where the code page defines none.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

bool IsLineBreak(QChar C) { return C == u'\r' || C == u'\n'; }

// The length of the "=" + two hex digits group at AAt, or of a soft line break ("=" and its run
// of CR and LF) there; 0 for neither. ABreak tells which.
qsizetype EscapeAt(const QString& AText, qsizetype AAt, bool& ABreak)
{
  ABreak = false;
  const qsizetype N = AText.size();
  if (AAt >= N || AText[AAt] != u'=') return 0;
  if (AAt + 1 < N && IsLineBreak(AText[AAt + 1])) {
    qsizetype E = AAt + 1;
    while (E < N && IsLineBreak(AText[E])) ++E;
    ABreak = true;
    return E - AAt;
  }
  if (AAt + 2 < N && IsHexDigitChar(AText[AAt + 1]) && IsHexDigitChar(AText[AAt + 2])) return 3;
  return 0;
}

}  // namespace

bool IsHexDigitChar(QChar AChar)
{
  const char16_t C = AChar.unicode();
  return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'F') || (C >= u'a' && C <= u'f');
}

bool IsAttributeNameChar(QChar AChar)
{
  const char16_t C = AChar.unicode();
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') || C == u'-' ||
         C == u':' || C == u'_';
}

QString DecodeMailBytes(const QByteArray& ABytes)
{
  if (ABytes.isEmpty()) return QString();
  QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString R = Utf8.decode(ABytes);
  if (Utf8.hasError()) R = QString(QChar(0xFFFD));
  if (!R.contains(QChar(0xFFFD))) return R;
  R.clear();
  R.reserve(ABytes.size());
  for (const char B : ABytes) {
    const unsigned char U = static_cast<unsigned char>(B);
    R += U >= 0x80 && U <= 0x9F ? QChar(kCp1252High[U - 0x80]) : QChar(U);
  }
  return R;
}

QString CutAtSecondDoctype(const QString& AHtml)
{
  const qsizetype First = FindText(AHtml, u"<!doctype");
  if (First < 0) return AHtml;
  const qsizetype Second = FindText(AHtml, u"<!doctype", First + 9);
  if (Second < 0) return AHtml;
  int Breaks = 0;
  for (qsizetype P = FindText(AHtml, u"<br"); P >= 0 && P < Second; P = FindText(AHtml, u"<br", P + 3)) ++Breaks;
  if (Breaks < 16) return AHtml;

  QString T = AHtml.left(Second);
  static const char16_t* const kTrailing[] = {u"<br>", u"<br/>", u"<br />", u"</br>"};
  for (bool Changed = true; Changed;) {
    Changed = false;
    while (!T.isEmpty() && T.back().unicode() < 33) T.chop(1), Changed = true;
    for (const char16_t* Tail : kTrailing) {
      if (EndsText(T, Tail)) {
        T.chop(QStringView(Tail).size());
        Changed = true;
        break;
      }
    }
  }
  if (FindText(T, u"<body") >= 0 && FindText(T, u"</body") < 0) T += QLatin1String("</body>");
  if (FindText(T, u"<html") >= 0 && FindText(T, u"</html") < 0) T += QLatin1String("</html>");
  return T;
}

namespace {

// The bytes a Base64 text decodes to: six bits for each character of its alphabet, the line
// breaks and padding of mail bodies left out.
int64_t Base64DecodedBytes(QStringView AText)
{
  int64_t Sextets = 0;
  for (const QChar C : AText) {
    const char16_t U = C.unicode();
    Sextets += (U >= u'A' && U <= u'Z') || (U >= u'a' && U <= u'z') || (U >= u'0' && U <= u'9') || U == u'+' || U == u'/';
  }
  return Sextets * 6 / 8;
}

// Replaces the occurrences of AFind (case ignored) by AWith while what they add stays within
// ABudget characters; the occurrences past it stay as they are.
void ReplaceWithinBudget(QString& AText, const QString& AFind, const QString& AWith, int64_t& ABudget)
{
  qsizetype At = AText.indexOf(AFind, 0, Qt::CaseInsensitive);
  if (At < 0) return;
  const int64_t Growth = int64_t(AWith.size()) - int64_t(AFind.size());
  QString Out;
  qsizetype From = 0;
  for (; At >= 0; At = AText.indexOf(AFind, From, Qt::CaseInsensitive)) {
    if (Growth > ABudget) break;
    ABudget -= std::max<int64_t>(Growth, 0);
    Out += QStringView(AText).sliced(From, At - From);
    Out += AWith;
    From = At + AFind.size();
  }
  if (From == 0) return;
  Out += QStringView(AText).sliced(From);
  AText = std::move(Out);
}

}  // namespace

QString ResolveCidReferences(const QString& AHtml, const QVector<TMailViewerAttachmentDto>& AAttachments)
{
  QString T = AHtml;
  // The inlined parts together stay within what the viewer takes as one document.
  int64_t Budget = BrowserResourceMaxBytes(hbrkDocument);
  for (const TMailViewerAttachmentDto& A : AAttachments) {
    QString Id = TrimControlText(A.ContentId);
    if (Id.isEmpty()) continue;
    Id.remove(u'<').remove(u'>');
    QString With;
    // A part larger than the viewer decodes as an image could not show: its references stay.
    if (Base64DecodedBytes(A.ContentBase64) > BrowserResourceMaxBytes(hbrkImage)) continue;
    const QString Content = TrimControlText(A.ContentBase64);
    if (!Content.isEmpty())
      With = QLatin1String("data:") + TrimControlText(A.MimeType) + QLatin1String(";base64,") + Content;
    else if (!TrimControlText(A.FilePath).isEmpty())
      With = TrimControlText(A.FilePath);
    else
      continue;
    ReplaceWithinBudget(T, QLatin1String("cid:") + Id, With, Budget);
    ReplaceWithinBudget(T, QLatin1String("cid:<") + Id + u'>', With, Budget);
  }
  return T;
}

bool HasQuotedPrintableArtefacts(const QString& AHtml)
{
  // Two of the markers "=3D", "3D&quot;", "=E2=80", "?=\"\"" and "=C2=". Each holds a "=" or a
  // "&" at a fixed place: only the text around those is read.
  const QStringView T = AHtml;
  const auto At = [&](qsizetype APos, QStringView AMarker) {
    return APos >= 0 && APos + AMarker.size() <= T.size() && T.sliced(APos, AMarker.size()) == AMarker;
  };
  unsigned Found = 0;
  // The characters next to the "=" or "&" first: most pages have many of them in no marker.
  // The inline search: a page has an "=" in every attribute, and a library call for each cost
  // more than the look at it.
  for (qsizetype P = NextOfEither(T, 0, u'=', u'='); P >= 0; P = NextOfEither(T, P + 1, u'=', u'=')) {
    const char16_t Next = P + 1 < T.size() ? T[P + 1].unicode() : 0;
    if (Next == u'3' && At(P, u"=3D")) Found |= 1u;
    if (Next == u'E' && At(P, u"=E2=80")) Found |= 2u;
    if (Next == u'"' && P > 0 && T[P - 1] == u'?' && At(P - 1, u"?=\"\"")) Found |= 4u;
    if (Next == u'C' && At(P, u"=C2=")) Found |= 8u;
    if (std::popcount(Found) >= 2) return true;
  }
  for (qsizetype P = NextOfEither(T, 0, u'&', u'&'); P >= 0; P = NextOfEither(T, P + 1, u'&', u'&'))
    if (P >= 2 && T[P - 1] == u'D' && At(P - 2, u"3D&quot;")) return std::popcount(Found) >= 1;
  return false;
}

QString RepairQuotedPrintableArtefacts(const QString& AHtml)
{
  if (!HasQuotedPrintableArtefacts(AHtml)) return AHtml;
  const qsizetype N = AHtml.size();
  QString Out;
  Out.reserve(N);
  bool InTag = false;
  for (qsizetype I = 0; I < N;) {
    if (AHtml[I] != u'=') {
      // Up to the next "=" in one piece; the tag flag follows the last bracket in it.
      qsizetype E = AHtml.indexOf(u'=', I);
      if (E < 0) E = N;
      const QStringView Piece = QStringView(AHtml).mid(I, E - I);
      const qsizetype Open = Piece.lastIndexOf(u'<'), Close = Piece.lastIndexOf(u'>');
      if (Open != Close) InTag = Open > Close;
      Out += Piece;
      I = E;
      continue;
    }
    bool Break = false;
    const qsizetype L = EscapeAt(AHtml, I, Break);
    if (Break) {
      I += L;
      continue;
    }
    if (!(InTag && I > 0 && IsAttributeNameChar(AHtml[I - 1]))) {
      // A run of escaped bytes; soft line breaks inside it are dropped too, so that a
      // character whose bytes the encoder wrapped across lines stays whole.
      QByteArray Bytes;
      qsizetype E = I;
      for (;;) {
        const qsizetype G = EscapeAt(AHtml, E, Break);
        if (G == 0) break;
        if (Break) {
          bool Next = false;
          if (EscapeAt(AHtml, E + G, Next) != 3 || Next) break;
        } else {
          Bytes += QByteArray::fromPercentEncoding(AHtml.mid(E, 3).toLatin1(), '=');
        }
        E += G;
      }
      if (!Bytes.isEmpty()) {
        Out += DecodeMailBytes(Bytes);
        I = E;
        continue;
      }
    }
    Out += u'=';
    ++I;
  }

  const TRegExOptions Ci = roIgnoreCase | roSingleLine | roNotEmpty;
  Out = CachedRegExReplace(Out, QStringLiteral("=\\s*\"3D&quot;([^<>\"\\r\\n]*?)&quot;\"=?"), QStringLiteral("=\"$1\""), Ci);
  Out = CachedRegExReplace(Out, QStringLiteral("\\b([a-z_:][a-z0-9_:-]*)\\s*=\\s*3D&quot;([^<>\"\\r\\n]*?)&quot;"),
                           QStringLiteral("$1=\"$2\""), Ci);
  Out = CachedRegExReplace(Out, QStringLiteral("\\?=\"\""), QString(), Ci);
  return FoldWhiteSpaceOutsidePreformatted(Out);
}

namespace {

const QString& Utf32Marker()
{
  static const QString kMarker = QStringLiteral("__OMBMAIL_UTF32_");
  return kMarker;
}

bool HoldsUtf32Placeholder(const QString& AHtml) { return AHtml.contains(Utf32Marker()); }

}  // namespace

QString RestoreUtf32Placeholders(const QString& AHtml)
{
  const QString& kMarker = Utf32Marker();
  if (!HoldsUtf32Placeholder(AHtml)) return AHtml;
  QString Out;
  Out.reserve(AHtml.size());
  qsizetype I = 0;
  for (qsizetype P = AHtml.indexOf(kMarker); P >= 0; P = AHtml.indexOf(kMarker, I)) {
    Out += QStringView(AHtml).mid(I, P - I);
    const qsizetype D = P + kMarker.size();
    bool Valid = D + 8 <= AHtml.size() && AHtml.mid(D + 6, 2) == QLatin1String("__");
    uint Value = 0;
    for (qsizetype K = D; Valid && K < D + 6; ++K) Valid = IsHexDigitChar(AHtml[K]);
    if (Valid) Value = AHtml.mid(D, 6).toUInt(nullptr, 16);
    Valid = Valid && Value <= 0x10FFFF && !(Value >= 0xD800 && Value <= 0xDFFF);
    if (Valid) {
      const char32_t Cp = Value;
      Out += QString::fromUcs4(&Cp, 1);
      I = P + 24;
    } else {
      Out += kMarker;
      I = D;
    }
  }
  Out += QStringView(AHtml).mid(I);
  return Out;
}

namespace {

// Whether AHtml may hold what the conditional-comment passes remove: each of their matches holds a
// "[", white space and "if" or "endif". One search for "[" in place of five passes over a page
// that has none (most have none); the passes only remove, so none can make one. Spaces and
// letters are taken widely (any unit past ASCII may be either).
bool MayHoldConditionalComment(QStringView AHtml)
{
  const auto Space = [](char16_t C) { return (C >= 0x09 && C <= 0x0D) || C == 0x20 || C >= 0x80; };
  const auto Word = [&](qsizetype AAt, std::u16string_view AWord) {
    if (AAt + qsizetype(AWord.size()) > AHtml.size()) return false;
    for (size_t I = 0; I < AWord.size(); ++I) {
      const char16_t C = AHtml[AAt + qsizetype(I)].unicode();
      if (C < 0x80 && char16_t(C | 0x20) != AWord[I]) return false;
    }
    return true;
  };
  for (qsizetype P = AHtml.indexOf(u'['); P >= 0; P = AHtml.indexOf(u'[', P + 1)) {
    // Past each run of possible spaces (a unit past ASCII may also be the word's first letter).
    for (qsizetype I = P + 1;; ++I) {
      if (Word(I, u"if") || Word(I, u"endif")) return true;
      if (I >= AHtml.size() || !Space(AHtml[I].unicode())) break;
    }
  }
  return false;
}

}  // namespace

QString RemoveConditionalComments(const QString& AHtml)
{
  if (!MayHoldConditionalComment(AHtml)) return AHtml;
  static const char16_t* const kPatterns[] = {
      u"(?is)<!--\\s*\\[if\\s+(?!\\!)[^\\]]+\\]\\s*>.*?<!\\[\\s*endif\\s*\\]\\s*-->",
      u"(?is)<!--\\s*\\[if\\s+![^\\]]+\\]\\s*>\\s*(?:<!-->|<!---->)",
      u"(?is)<!--\\s*<!\\[endif\\]\\s*-->",
      u"(?is)<!\\[\\s*if\\s+![^\\]]+\\]\\s*>",
      u"(?is)<!\\[\\s*endif\\s*\\]>",
  };
  QString T = AHtml;
  for (const char16_t* P : kPatterns) T = CachedRegExReplace(T, QString::fromUtf16(P), QString());
  return T;
}

namespace {

// A pass's test of whether it has anything to do, run on the default pool while the passes
// before it run (see THtmlPoolTask).
class TPassTestTask {
public:
  TPassTestTask(const QString& AText, bool (*ATest)(const QString&))
      : FText(AText), FTest(ATest), FTask([this] { FFound = FTest(FText); })
  {
  }
  // True when the test found nothing in AText, which is the text it ran on (the task holds that
  // text, so no other can have its address).
  bool FoundNothingIn(const QString& AText)
  {
    return FTask.Succeeded() && !FFound && AText.constData() == FText.constData() && AText.size() == FText.size();
  }

private:
  const QString FText;
  bool (*const FTest)(const QString&);
  bool FFound = true;
  THtmlPoolTask FTask;  // last: joined before what it reads and writes goes
};

constexpr qsizetype kPassTestTaskMinLength = 16384;

}  // namespace

QString PreprocessMailHtml(const QString& AHtml, const TMailViewerMessageDto& AMessage)
{
  // The last three passes find nothing to do in most mails, and the first three mostly hand the
  // text back as it came: for a long text the last three's tests run on the pool meanwhile, and
  // a pass is left out when its test found nothing in the very text it gets.
  std::optional<TPassTestTask> Qp, Utf32, Conditional;
  if (AHtml.size() >= kPassTestTaskMinLength) {
    Qp.emplace(AHtml, &HasQuotedPrintableArtefacts);
    Utf32.emplace(AHtml, &HoldsUtf32Placeholder);
    Conditional.emplace(AHtml, [](const QString& AText) { return MayHoldConditionalComment(AText); });
  }
  QString T = CutAtSecondDoctype(AHtml);
  T = SanitizeUtf16Text(T);
  T = ResolveCidReferences(T, AMessage.Attachments);
  if (!(Qp && Qp->FoundNothingIn(T))) T = RepairQuotedPrintableArtefacts(T);
  if (!(Utf32 && Utf32->FoundNothingIn(T))) T = RestoreUtf32Placeholders(T);
  if (!(Conditional && Conditional->FoundNothingIn(T))) T = RemoveConditionalComments(T);
  return SanitizeUtf16Text(T);
}

QString PrepareMailHtml(const QString& AHtml, const TMailViewerMessageDto& AMessage,
                        const THtmlViewerPrepareOptions& AOptions, THtmlViewerJavaScriptResult& AResult)
{
  return PrepareGenericHtml(PreprocessMailHtml(AHtml, AMessage), AOptions, AResult);
}

QString PrepareMailHtmlLenient(const QString& AHtml, const TMailViewerMessageDto& AMessage)
{
  return PrepareGenericHtmlLenient(PreprocessMailHtml(AHtml, AMessage), false);
}
