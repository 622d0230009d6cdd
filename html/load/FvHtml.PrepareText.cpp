#include "html/load/FvHtml.PrepareText.h"

#include "html/dom/FvHtml.Entities.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.Serializer.h"
#include "html/dom/FvHtml.Text.h"

#include <QStringList>

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsHigh(char16_t U) { return U >= 0xD800 && U <= 0xDBFF; }
bool IsLow(char16_t U) { return U >= 0xDC00 && U <= 0xDFFF; }

const QString& FlowingHead()
{
  static const QString S = QStringLiteral(
      "<html><head><meta charset=\"utf-8\"></head><body style=\"font-family:Segoe UI, Arial, "
      "sans-serif; font-size:14px; margin:16px;\">");
  return S;
}

QString Replace(const QString& AText, const QString& APattern, const QString& AWith, TRegExOptions AOptions = roNotEmpty)
{
  return CachedRegExReplace(AText, APattern, AWith, AOptions);
}

// The decoder runs twice: mail bodies often arrive with their entities escaped once more.
QString DecodeTwice(const QString& AText) { return HtmlDecodeCharRefs(HtmlDecodeCharRefs(AText)); }

// Every unpaired surrogate becomes "?"; without one the input itself comes back.
QString SanitizeUnknownUtf16Text(const QString& AText)
{
  const qsizetype N = AText.size();
  const QChar* D = AText.constData();
  qsizetype First = -1;
  // Most texts hold no surrogate at all: skip 64 units at a time while none is among them, a
  // loop without an early exit that compilers vectorise. A skipped block ends no pair.
  qsizetype Start = 0;
  for (; Start + 64 <= N; Start += 64) {
    unsigned Any = 0;
    for (int K = 0; K < 64; ++K) Any |= (D[Start + K].unicode() & 0xF800) == 0xD800;
    if (Any) break;
  }
  for (qsizetype I = Start; I < N; ++I) {
    const char16_t U = D[I].unicode();
    if (IsHigh(U)) {
      if (I + 1 < N && IsLow(D[I + 1].unicode())) { ++I; continue; }
      First = I;
      break;
    }
    if (IsLow(U)) { First = I; break; }
  }
  if (First < 0) return AText;
  QString R = AText;
  QChar* W = R.data();
  for (qsizetype I = First; I < N; ++I) {
    const char16_t U = W[I].unicode();
    if (IsHigh(U)) {
      if (I + 1 < N && IsLow(W[I + 1].unicode())) { ++I; continue; }
      W[I] = u'?';
    } else if (IsLow(U)) {
      W[I] = u'?';
    }
  }
  return R;
}

}  // namespace

namespace {

// A page's text passes SanitizeUtf16Text several times on its way through the preparation,
// mostly handed on unchanged: the last long text found clean is known by its block. The share
// held of it keeps that block from being freed or changed in place, so its address and length
// name exactly that text. Short texts and texts without a block of their own are scanned.
constexpr qsizetype kKnownMinLength = 4096;

bool MayBeKnownClean(const QString& AText) { return AText.size() >= kKnownMinLength && AText.data_ptr().d != nullptr; }

QString& LastCleanText()
{
  thread_local QString tClean;
  return tClean;
}

}  // namespace

QString SanitizeUtf16Text(const QString& AText)
{
  QString& Clean = LastCleanText();
  const bool Known = MayBeKnownClean(AText);
  if (Known && AText.constData() == Clean.constData() && AText.size() == Clean.size()) return AText;
  QString R = SanitizeUnknownUtf16Text(AText);
  if (Known) Clean = R;
  return R;
}

QString TrimSanitizedText(const QString& AText)
{
  QString T = TrimControlText(SanitizeUtf16Text(AText));
  // Trimming takes only units up to U+0020 off the ends, which ends no pair: a trimmed copy of a
  // clean text is clean, and known so its next sanitizing costs no walk.
  if (MayBeKnownClean(T)) LastCleanText() = T;
  return T;
}

QString HtmlEscapeText(const QString& AText) { return EscapeHtmlText(SanitizeUtf16Text(AText)); }

QString EscapeTextExpandingTabs(const QString& AText)
{
  QString T = AText;
  T.replace(u'\t', QLatin1String("    "));
  return HtmlEscapeText(T);
}

QString TrimControlText(const QString& AText)
{
  qsizetype B = 0, E = AText.size();
  while (B < E && AText[B].unicode() <= 0x20) ++B;
  while (E > B && AText[E - 1].unicode() <= 0x20) --E;
  if (B == 0 && E == AText.size()) return AText;
  return AText.mid(B, E - B);
}

QString PlainTextToHtmlDocument(const QString& AText)
{
  QString Body = HtmlEscapeText(AText);
  Body.replace(QLatin1String("\r\n"), QLatin1String("<br/>"));
  Body.replace(QLatin1String("\n"), QLatin1String("<br/>"));
  return FlowingHead() + Body + QLatin1String("</body></html>");
}

QString PlainTextToMailHtmlDocument(const QString& AText)
{
  QString T = SanitizeUtf16Text(AText);
  T.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  T.replace(QLatin1String("\n\r"), QLatin1String("\n"));
  T.replace(u'\r', u'\n');
  QStringList Lines = T.split(u'\n');
  if (!Lines.isEmpty() && T.endsWith(u'\n')) Lines.removeLast();

  QString Out;
  Out.reserve(AText.size() + 512);
  Out += QLatin1String("<html><head><meta charset=\"utf-8\"></head>");
  Out += QLatin1String("<body style=\"margin:10px; background:#ffffff; color:#000000; ");
  Out += QLatin1String("font-family:Calibri, 'Segoe UI', Arial, sans-serif; font-size:11pt; line-height:1.35;\">");
  int Empty = 0;
  for (const QString& Line : Lines) {
    if (!TrimControlText(Line).isEmpty()) {
      Empty = 0;
      Out += QLatin1String("<div style=\"margin:0; white-space:pre-wrap; overflow-wrap:break-word;\">");
      Out += EscapeTextExpandingTabs(Line);
      Out += QLatin1String("</div>");
    } else if (++Empty <= 2) {
      Out += QLatin1String("<div style=\"min-height:1.35em;\">&#160;</div>");
    }
  }
  Out += QLatin1String("</body></html>");
  return Out;
}

static QString HtmlTagPattern() { return QStringLiteral("<[a-z!/][^>]*>"); }

int CountHtmlTags(const QString& AText)
{
  return int(CachedRegExMatches(TrimControlText(AText), HtmlTagPattern(), roIgnoreCase).size());
}

bool IsPlainText(const QString& AText)
{
  const QString T = TrimControlText(SanitizeUtf16Text(AText));
  // No tag at all: the first search decides (a limit reached there counts as none, as in the count).
  return !T.isEmpty() && !CachedRegExIsMatch(T, HtmlTagPattern(), roIgnoreCase);
}

bool IsFlattenedTextFragment(const QString& AHtml)
{
  // The trimmed text read in place: a repaired page mostly starts with the space left for its
  // head, and a trimmed copy of it cost a copy of the page.
  qsizetype B = 0, E = AHtml.size();
  while (B < E && AHtml[B].unicode() <= 0x20) ++B;
  while (E > B && AHtml[E - 1].unicode() <= 0x20) --E;
  const QString T = QString::fromRawData(AHtml.constData() + B, E - B);
  if (T.isEmpty()) return false;
  if (CachedRegExIsMatch(T, QStringLiteral("(?is)<a\\b[^>]*\\bhref\\s*="))) return false;
  if (CountHtmlTags(T) > 2) return false;
  return FastContainsText(T, u"{behavior:url(#default#VML)}") || T.contains(QLatin1String("&#43;"))
         || FastContainsText(T, u"http://") || FastContainsText(T, u"https://");
}

QString ReflowFlattenedText(const QString& AHtml)
{
  const TRegExOptions Ci = roIgnoreCase;
  const TRegExOptions CiS = roIgnoreCase | roSingleLine;
  QString T = TrimControlText(SanitizeUtf16Text(AHtml));
  T = Replace(T, QStringLiteral("^\\s*(?:[a-z\\\\\\.\\#\\:\\*\\s,_-]+\\{(?=[^{}]*:)[^{}]*\\}\\s*)+"), QString(), CiS);
  T = Replace(T, QStringLiteral("<[^>]+>"), QStringLiteral(" "), CiS);
  T = DecodeTwice(T);
  T.replace(QLatin1String(" -- "), QLatin1String("\r\n\r\n"));

  struct TBreak {
    const char16_t* Pattern;
    const char16_t* With;
    TRegExOptions Options;
  };
  static const TBreak Breaks[] = {
      {u"\\.\\s+([A-ZÄÖÜ][a-zäöüß]{3,})", u".\r\n\r\n$1", roNotEmpty},
      {u":\\s+([A-ZÄÖÜ][^:]{8,40}\\s+:)", u":\r\n$1", roIgnoreCase},
      {u"\\s+(https?://\\S+)", u"\r\n$1", roIgnoreCase},
      {u"\\s+([A-Z][a-z]+(?:\\s+[A-Z][a-z]+){0,3}\\s*/\\s*[A-Z][a-z]+)", u"\r\n$1", roNone},
      {u"\\s+(E-Mail:\\s*)", u"\r\n$1", roIgnoreCase},
      {u"\\s+(Tel\\.:\\s*)", u"\r\n$1", roIgnoreCase},
      {u"\\s+(P\\.S\\.:)", u"\r\n\r\n$1", roIgnoreCase},
      {u"\\s+(Sie möchten keine Mails mehr erhalten\\?)", u"\r\n\r\n$1", roIgnoreCase},
      {u"\\s+(Vier Gründe,\\s+warum.*?:)", u"\r\n\r\n$1", roIgnoreCase},
      {u"\\s+((?:Kundenvertrauen stärken|Top-Talente gewinnen|Wettbewerbsdifferenzierung|Digitale Sichtbarkeit "
       u"erhöhen)\\s*:)",
       u"\r\n$1", roIgnoreCase},
      {u"\\s+(Sehr geehrte [^,]+,)", u"$1\r\n\r\n", roIgnoreCase},
  };
  for (const TBreak& B : Breaks)
    T = Replace(T, QString::fromUtf16(B.Pattern), QString::fromUtf16(B.With), B.Options);

  T = Replace(T, QStringLiteral("[ \\t]{2,}"), QStringLiteral(" "));
  T = Replace(T, QStringLiteral("(\r\n\\s*){3,}"), QStringLiteral("\r\n\r\n"), Ci);
  return TrimControlText(T);
}

QString BuildFallbackTextDocument(const QString& AHtml)
{
  QString T = SanitizeUtf16Text(AHtml);
  if (IsPlainText(T)) return PlainTextToMailHtmlDocument(T);

  if (FastContainsText(T, u"<body")) {
    const std::vector<TFvRegexMatch> Bodies = CachedRegExMatches(T, QStringLiteral("(?is)<body\\b[^>]*>(.*?)</body>"));
    if (!Bodies.empty()) {
      QStringList Parts;
      for (const TFvRegexMatch& M : Bodies) Parts << M.Group(T, 1);
      T = Parts.join(QLatin1String("\r\n\r\n"));
    }
  }
  static const char16_t* const Dropped[] = {
      u"(?is)<style\\b[^>]*>.*?</style>",
      u"(?is)<script\\b[^>]*>.*?</script>",
      u"(?is)<noscript\\b[^>]*>.*?</noscript>",
      u"(?is)<head\\b[^>]*>.*?</head>",
      u"(?is)<!--.*?-->",
      u"(?is)<([a-z][\\w:-]*)\\b[^>]*aria-hidden\\s*=\\s*[\"']true[\"'][^>]*>.*?</\\1\\s*>",
  };
  for (const char16_t* P : Dropped) T = Replace(T, QString::fromUtf16(P), QStringLiteral(" "));
  T = Replace(T, QStringLiteral("(?is)<br\\s*/?>"), QStringLiteral("\r\n"));
  T = Replace(T, QStringLiteral("(?is)</(?:p|div|tr|table|section|article|li|h[1-6])\\s*>"), QStringLiteral("\r\n"));
  T = Replace(T, QStringLiteral("(?is)<[^>]+>"), QStringLiteral(" "));
  T = DecodeTwice(T);
  T = Replace(T, QStringLiteral("[ \\t]{2,}"), QStringLiteral(" "));
  T = Replace(T, QStringLiteral("(\\r?\\n\\s*){2,}"), QStringLiteral("\r\n"));
  T = TrimControlText(T);
  if (T.isEmpty()) T = QStringLiteral("HTML-Inhalt konnte nicht direkt dargestellt werden.");
  return PlainTextToHtmlDocument(T);
}

QString ExtractStyleBlocks(const QString& AHtml)
{
  const QString T = SanitizeUtf16Text(AHtml);
  QString Out;
  // A scan, not a lazy pattern: with many unclosed style tags the pattern searched on to the end
  // from each of them. Once no '>' or no closing tag follows, no later start can match either.
  int From = 1;
  for (;;) {
    const int Start = FastPosText(u"<style", T, From);
    if (Start == 0) break;
    const qsizetype NameEnd = Start - 1 + 6;
    if (NameEnd < T.size() && (T[NameEnd].isLetterOrNumber() || T[NameEnd] == u'_') && T[NameEnd].unicode() < 0x80) {
      From = Start + 1;  // "<styles…" is another tag
      continue;
    }
    const qsizetype Gt = T.indexOf(u'>', NameEnd);
    if (Gt < 0) break;
    const int Close = FastPosText(u"</style>", T, int(Gt) + 2);
    if (Close == 0) break;
    const qsizetype Stop = Close - 1 + 8;
    Out += QStringView(T).mid(Start - 1, Stop - (Start - 1));
    Out += QLatin1String("\r\n");
    From = int(Stop) + 1;
  }
  return Out;
}

namespace {

#if defined(__SSE2__)
// One bit for each of the sixteen units at AText that is a "<", the first unit's lowest.
unsigned LtMask16(const char16_t* AText)
{
  const __m128i Lt = _mm_set1_epi16(short(u'<'));
  const __m128i A = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(AText)), Lt);
  const __m128i B = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(AText + 8)), Lt);
  return unsigned(_mm_movemask_epi8(_mm_packs_epi16(A, B)));
}
#endif

// The white space the folding pattern's \s matched: ASCII only, so that no-break and other
// Unicode spaces stay as they are.
bool IsFoldSpace(QChar AChar)
{
  const char16_t C = AChar.unicode();
  return C == u' ' || (C >= u'\t' && C <= u'\r');
}

// The first I in [AFrom, ATo - 1) where T[I] and T[I + 1] are both such white space, or ATo.
qsizetype NextFoldSpacePair(QStringView AText, qsizetype AFrom, qsizetype ATo)
{
  const char16_t* S = reinterpret_cast<const char16_t*>(AText.utf16());
  qsizetype I = AFrom;
#if defined(__SSE2__)
  // Sixteen units a step, one mask bit each: most steps hold no pair. A step looks for pairs of
  // units up to U+0020 (the white space and the rare other controls), and only those are told
  // apart one by one.
  const __m128i Space = _mm_set1_epi16(0x20), Zero = _mm_setzero_si128();
  const auto Low = [&](qsizetype AAt) {
    return _mm_cmpeq_epi16(_mm_subs_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S + AAt)), Space), Zero);
  };
  for (; I + 17 <= ATo; I += 16) {
    const unsigned Mask = unsigned(_mm_movemask_epi8(_mm_packs_epi16(Low(I), Low(I + 8)))) | (S[I + 16] <= 0x20 ? 1u << 16 : 0u);
    for (unsigned Pairs = Mask & (Mask >> 1); Pairs; Pairs &= Pairs - 1) {
      const qsizetype K = I + std::countr_zero(Pairs);
      if (IsFoldSpace(QChar(S[K])) && IsFoldSpace(QChar(S[K + 1]))) return K;
    }
  }
#endif
  for (; I + 1 < ATo; ++I)
    if (IsFoldSpace(AText[I]) && IsFoldSpace(AText[I + 1])) return I;
  return ATo;
}

// Whether AText holds AName (lower-case ASCII letters) at AAt as a caseless compare of Qt finds
// it: the only units that fold to such a letter are its two ASCII forms, the long s (to "s") and
// the Kelvin sign (to "k"), as FoldMarkChar folds them. Asked at nearly every "<p" and "<t".
bool FoldedNameAt(QStringView AText, qsizetype AAt, QLatin1StringView AName)
{
  for (qsizetype K = 0; K < AName.size(); ++K)
    if (FoldMarkChar(AText[AAt + K].unicode()) != char16_t(AName[K].unicode())) return false;
  return true;
}

// The length of the pre-formatted element name starting at AFrom, or 0.
qsizetype PreformattedNameAt(QStringView AText, qsizetype AFrom)
{
  static const QLatin1StringView Names[] = {QLatin1StringView("plaintext"), QLatin1StringView("textarea"),
                                            QLatin1StringView("listing"), QLatin1StringView("pre"),
                                            QLatin1StringView("xmp")};
  // The first letter before any comparison: asked at every "<" of the document.
  if (AFrom >= AText.size()) return 0;
  const char16_t First = AText[AFrom].unicode() | 0x20;
  if (First != u'p' && First != u't' && First != u'l' && First != u'x') return 0;
  for (const QLatin1StringView Name : Names) {
    const qsizetype End = AFrom + Name.size();
    if (char16_t(Name.front().unicode()) != First) continue;
    if (End > AText.size() || !FoldedNameAt(AText, AFrom, Name)) continue;
    if (End == AText.size()) return Name.size();
    const QChar C = AText[End];
    if (C == u'>' || C == u'/' || IsFoldSpace(C)) return Name.size();
  }
  return 0;
}

// The first "<" at or after AFrom whose next character may start a pre-formatted element's name
// (p, t, l or x, as PreformattedNameAt takes them), or -1: most of a page's "<"s are passed over
// eight characters at a time instead of one search each.
qsizetype NextPreformattedOpen(QStringView AText, qsizetype AFrom)
{
  const char16_t* S = reinterpret_cast<const char16_t*>(AText.utf16());
  const qsizetype N = AText.size();
  const auto MayStartName = [&](qsizetype AAt) {
    if (AAt + 1 >= N) return false;
    const char16_t C = S[AAt + 1] | 0x20;
    return C == u'p' || C == u't' || C == u'l' || C == u'x';
  };
  qsizetype I = AFrom;
#if defined(__SSE2__)
  for (; I + 16 <= N; I += 16)
    for (unsigned Mask = LtMask16(S + I); Mask; Mask &= Mask - 1)
      if (MayStartName(I + std::countr_zero(Mask))) return I + std::countr_zero(Mask);
#endif
  for (; I < N; ++I)
    if (S[I] == u'<' && MayStartName(I)) return I;
  return -1;
}

// The first "</" at or after AFrom, or -1: eight pairs of characters a step, which in a listing
// full of highlighting spans is much cheaper than a search per "<".
qsizetype NextEndTagOpen(QStringView AText, qsizetype AFrom)
{
  const char16_t* S = reinterpret_cast<const char16_t*>(AText.utf16());
  const qsizetype N = AText.size();
  qsizetype I = std::max<qsizetype>(AFrom, 0);
#if defined(__SSE2__)
  const __m128i Lt = _mm_set1_epi16(short(u'<')), Slash = _mm_set1_epi16(short(u'/'));
  for (; I + 9 <= N; I += 8) {
    const __m128i X = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S + I)), Lt);
    const __m128i Y = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S + I + 1)), Slash);
    if (const unsigned Mask = unsigned(_mm_movemask_epi8(_mm_and_si128(X, Y)))) return I + std::countr_zero(Mask) / 2;
  }
#endif
  for (; I + 1 < N; ++I)
    if (S[I] == u'<' && S[I + 1] == u'/') return I;
  return -1;
}

} // namespace

QString FoldWhiteSpaceOutsidePreformatted(const QString& AHtml)
{
  const QStringView T(AHtml);
  const qsizetype N = T.size();
  // Folding only shortens the text: once a run is found the result is written into a buffer of
  // the text's length, without a library call per piece.
  QString Out;
  QChar* W = nullptr;
  bool Changed = false;
  qsizetype Copied = 0; // once Changed, T[0, Copied) is in Out, up to W
  const auto Put = [&](qsizetype AFrom, qsizetype ATo) {
    std::memcpy(W, T.data() + AFrom, size_t(ATo - AFrom) * sizeof(QChar));
    W += ATo - AFrom;
  };
  const auto Fold = [&](qsizetype AFrom, qsizetype ATo) {
    for (qsizetype I = NextFoldSpacePair(T, AFrom, ATo); I < ATo; I = NextFoldSpacePair(T, I + 1, ATo)) {
      qsizetype End = I + 2;
      while (End < ATo && IsFoldSpace(T[End])) ++End;
      if (!Changed) {
        Out.resize(N);
        W = Out.data();
        Changed = true;
      }
      Put(Copied, I);
      *W++ = QChar(u' ');
      Copied = End;
      I = End - 1;
    }
  };
  qsizetype From = 0; // start of the text still to fold
  qsizetype I = 0;
  while ((I = NextPreformattedOpen(T, I)) >= 0) {
    const qsizetype NameLength = PreformattedNameAt(T, I + 1);
    if (NameLength == 0) {
      ++I;
      continue;
    }
    const qsizetype Gt = T.indexOf(u'>', I + 1 + NameLength);
    if (Gt < 0) break;
    // The start tag folds like any other text; the content is kept up to the matching end tag.
    Fold(From, Gt + 1);
    const QStringView Name = T.mid(I + 1, NameLength);
    qsizetype K = Gt + 1;
    if (Name.compare(QLatin1StringView("plaintext"), Qt::CaseInsensitive) == 0) {
      K = N;
    } else {
      for (;; K += 2) {
        K = NextEndTagOpen(T, K);
        if (K < 0) {
          K = N;
          break;
        }
        const qsizetype After = K + 2 + NameLength;
        if (After <= N && T.mid(K + 2, NameLength).compare(Name, Qt::CaseInsensitive) == 0
            && (After == N || !T[After].isLetterOrNumber()))
          break;
      }
    }
    if (Changed) {
      Put(Copied, K);
      Copied = K;
    }
    From = I = K;
    if (K >= N) break;
  }
  Fold(From, N);
  if (!Changed) return AHtml;
  Put(Copied, N);
  Out.resize(W - Out.constData());
  return Out;
}

namespace {

// The office clean-up's passes, each with the text every match of it starts with (the second,
// where there is one, is another such start).
struct TOfficeStep {
  const char16_t* Pattern;
  const char16_t* With;
  const char16_t* Mark;
  const char16_t* OtherMark;
};

constexpr TOfficeStep kOfficeSteps[] = {
    {u"(?is)<!--.*?-->", u" ", u"<!--", nullptr},
    {u"(?is)<noscript\\b[^>]*>.*?</noscript>", u" ", u"<noscript", nullptr},
    {u"(?is)<\\?xml\\b.*?\\?>", u" ", u"<?xml", nullptr},
    {u"(?is)<xml\\b[^>]*>.*?</xml>", u" ", u"<xml", nullptr},
    {u"(?is)<o:p\\b[^>]*>(.*?)</o:p>", u"$1", u"<o:p", nullptr},
    {u"(?is)<o:[^>]+>.*?</o:[^>]+>", u" ", u"<o:", nullptr},
    {u"(?is)</?v:[^>]+>", u" ", u"<v:", u"</v:"},
    {u"(?is)</?w:[^>]+>", u" ", u"<w:", u"</w:"},
};

// Bit I set when AText holds the mark of step I or its other mark: a step without is skipped,
// as it would match nothing. One look at every "<" (eight characters a step where SSE2 is
// there), most of which start none of the marks.
unsigned OfficeMarks(QStringView AText)
{
  unsigned Found = 0;
  const auto At = [&](qsizetype I) {
    const auto Mark = [&](size_t K, bool AOther = false) {
      if (!(Found & (1u << K)) && FoldedMarkAt(AText, I, AOther ? kOfficeSteps[K].OtherMark : kOfficeSteps[K].Mark))
        Found |= 1u << K;
    };
    if (I + 1 >= AText.size()) return;
    switch (FoldMarkChar(AText[I + 1].unicode())) {
      case u'!': Mark(0); break;
      case u'n': Mark(1); break;
      case u'?': Mark(2); break;
      case u'x': Mark(3); break;
      case u'o': Mark(4), Mark(5); break;
      case u'v': Mark(6); break;
      case u'w': Mark(7); break;
      case u'/':
        if (I + 2 < AText.size()) {
          const char16_t C = FoldMarkChar(AText[I + 2].unicode());
          if (C == u'v') Mark(6, true);
          else if (C == u'w') Mark(7, true);
        }
        break;
      default: break;
    }
  };
  const char16_t* S = reinterpret_cast<const char16_t*>(AText.utf16());
  const qsizetype N = AText.size();
  qsizetype I = 0;
#if defined(__SSE2__)
  for (; I + 16 <= N; I += 16)
    for (unsigned M = LtMask16(S + I); M; M &= M - 1) At(I + std::countr_zero(M));
#endif
  for (; I < N; ++I)
    if (S[I] == u'<') At(I);
  return Found;
}

}  // namespace

QString StripOfficeHtml(const QString& AHtml)
{
  QString T = SanitizeUtf16Text(AHtml);
  unsigned Marks = OfficeMarks(T);
  for (size_t K = 0; K < std::size(kOfficeSteps); ++K) {
    if (!(Marks & (1u << K))) continue;
    const QString Before = T;
    T = Replace(T, QString::fromUtf16(kOfficeSteps[K].Pattern), QString::fromUtf16(kOfficeSteps[K].With));
    // A removal may join pieces into a later step's mark.
    if (T.constData() != Before.constData()) Marks = OfficeMarks(T);
  }
  return FoldWhiteSpaceOutsidePreformatted(T);
}

QString HeadHtmlWithCharset(const QString& AHtml)
{
  const TFvRegexMatch M = CachedRegExMatch(AHtml, QStringLiteral("(?is)<head\\b[^>]*>.*?</head>"));
  if (M.Start >= 0) return AHtml.mid(M.Start, M.Length);
  return QLatin1String("<head><meta charset=\"utf-8\">") + ExtractStyleBlocks(AHtml) + QLatin1String("</head>");
}

QString ExtractBodyInnerHtml(const QString& AHtml)
{
  const int Body = FastPosText(u"<body", AHtml, 1);
  if (Body == 0) return AHtml;
  const qsizetype Gt = AHtml.indexOf(u'>', Body - 1);
  if (Gt < 0) return AHtml;
  const int End = FastPosText(u"</body>", AHtml, int(Gt) + 2);
  if (End == 0) return AHtml.mid(Gt + 1);
  return AHtml.mid(Gt + 1, End - 1 - (Gt + 1));
}
