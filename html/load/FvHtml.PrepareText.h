#pragma once
// The text-level steps of document preparation: safe UTF-16, escaping, plain text wrapped into
// whole HTML documents (a flowing one and a mail-like one), telling plain text from HTML, the
// reflow of flattened text fragments, the text fallback document, and the office and mail
// clean-ups that work on the text without parsing it. Pure functions: any thread.
//
// Every pattern runs through the HTML engine's regex pool; tags are never scanned by hand here,
// except to find the pre-formatted elements the white-space fold leaves alone.

#include <QString>

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Every unpaired surrogate becomes "?"; without one the input itself comes back (no copy).
QString SanitizeUtf16Text(const QString& AText);
// TrimControlText(SanitizeUtf16Text(AText)), the result known clean to the next sanitizing.
QString TrimSanitizedText(const QString& AText);
// SanitizeUtf16Text, then "&", "<" and ">" escaped (quotes stay as they are).
QString HtmlEscapeText(const QString& AText);
// Tabs become four spaces, then HtmlEscapeText.
QString EscapeTextExpandingTabs(const QString& AText);
// Removes every character up to U+0020 from both ends.
QString TrimControlText(const QString& AText);

QString PlainTextToHtmlDocument(const QString& AText);
QString PlainTextToMailHtmlDocument(const QString& AText);

int CountHtmlTags(const QString& AText);
bool IsPlainText(const QString& AText);
bool IsFlattenedTextFragment(const QString& AHtml);
QString ReflowFlattenedText(const QString& AHtml);
// The document shown when a text cannot be prepared: its readable text as a flowing document.
QString BuildFallbackTextDocument(const QString& AHtml);

// The style elements of a document, each followed by CR LF.
QString ExtractStyleBlocks(const QString& AHtml);
// Every run of two or more white-space characters becomes one space, except inside pre, textarea,
// listing, xmp and plaintext, whose text is their content. One pass; without a run the input
// itself comes back.
QString FoldWhiteSpaceOutsidePreformatted(const QString& AHtml);

// ASCII letters lowered, and the two other letters that match ASCII ones caselessly (long s,
// Kelvin sign) as those: how a tag name or a literal mark compares without case.
inline char16_t FoldMarkChar(char16_t C)
{
  if (C >= u'A' && C <= u'Z') return char16_t(C + 32);
  if (C == 0x017F) return u's';
  if (C == 0x212A) return u'k';
  return C;
}
// The first place at or after AFrom that holds A or B, or -1.
inline qsizetype NextOfEither(QStringView AText, qsizetype AFrom, char16_t A, char16_t B)
{
  const char16_t* S = reinterpret_cast<const char16_t*>(AText.utf16());
  const qsizetype N = AText.size();
  qsizetype I = AFrom;
#if defined(__SSE2__)
  // Sixteen units a step, one mask bit each.
  const __m128i VA = _mm_set1_epi16(short(A)), VB = _mm_set1_epi16(short(B));
  const auto Hits = [&](qsizetype AAt) {
    const __m128i X = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + AAt));
    return _mm_or_si128(_mm_cmpeq_epi16(X, VA), _mm_cmpeq_epi16(X, VB));
  };
  for (; I + 16 <= N; I += 16)
    if (const unsigned Mask = unsigned(_mm_movemask_epi8(_mm_packs_epi16(Hits(I), Hits(I + 8))))) return I + std::countr_zero(Mask);
#endif
  for (; I < N; ++I)
    if (S[I] == A || S[I] == B) return I;
  return -1;
}
// Whether AText holds ALiteral (lower case) at AAt, caselessly as FoldMarkChar folds.
inline bool FoldedMarkAt(QStringView AText, qsizetype AAt, QStringView ALiteral)
{
  if (AAt < 0 || AText.size() - AAt < ALiteral.size()) return false;
  for (qsizetype K = 0; K < ALiteral.size(); ++K)
    if (FoldMarkChar(AText[AAt + K].unicode()) != ALiteral[K].unicode()) return false;
  return true;
}

// Comments, noscript, XML islands and the o:, v: and w: tags of office and mail clients removed.
QString StripOfficeHtml(const QString& AHtml);
// The document's own head element, or a built one with a UTF-8 declaration and its styles.
QString HeadHtmlWithCharset(const QString& AHtml);
// The text between the body start tag and "</body>", found by plain search.
QString ExtractBodyInnerHtml(const QString& AHtml);
