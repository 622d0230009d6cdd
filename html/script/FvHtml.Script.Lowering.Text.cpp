#include "html/script/FvHtml.Script.Lowering.Text.h"

#include "html/script/FvHtml.Script.Text.h"
#include "html/script/FvHtml.Script.Values.h"

namespace {

FV_REGEX(ReturnWithSemicolon, u"(?is)^\\s*return\\s+(.+?)\\s*;\\s*$");
FV_REGEX(ReturnWithoutSemicolon, u"(?is)^\\s*return\\s+(.+?)\\s*$");

char16_t LowerAscii(char16_t C) { return C >= u'A' && C <= u'Z' ? char16_t(C + 32) : C; }

}  // namespace

bool IsScriptObjectEntry(const TScriptEntryList& AList)
{
  return !AList.isEmpty() && AList.first() == kScriptObjectEntryTag;
}

bool IsScriptPipelineEntry(const TScriptEntryList& AList)
{
  return AList.size() == 2 && AList.first() == kScriptPipelineEntryTag;
}

bool IsScriptUnsupportedSentinel(QStringView AText)
{
  return SameScriptTextIgnoringCase(AText, kScriptUnsupportedSentinel);
}

bool ContainsScriptUnsupportedSentinel(QStringView AText)
{
  const qsizetype n = kScriptUnsupportedSentinel.size();
  for (qsizetype i = 0; i + n <= AText.size(); ++i)
    if (SameScriptTextIgnoringCase(AText.sliced(i, n), kScriptUnsupportedSentinel)) return true;
  return false;
}

QString TrimScriptText(QStringView AText)
{
  qsizetype b = 0, e = AText.size();
  while (b < e && AText[b].unicode() <= 32) ++b;
  while (e > b && AText[e - 1].unicode() <= 32) --e;
  return AText.sliced(b, e - b).toString();
}

bool SameScriptTextIgnoringCase(QStringView A, QStringView B)
{
  if (A.size() != B.size()) return false;
  for (qsizetype i = 0; i < A.size(); ++i)
    if (LowerAscii(A[i].unicode()) != LowerAscii(B[i].unicode())) return false;
  return true;
}

bool IsScriptIdentifierText(QStringView AText)
{
  if (AText.isEmpty() || !IsScriptIdentifierStart(AText[0])) return false;
  for (qsizetype i = 1; i < AText.size(); ++i)
    if (!IsScriptIdentifierChar(AText[i])) return false;
  return true;
}

bool SplitTopLevelCommaList(QStringView AText, QStringList& AItems)
{
  AItems.clear();
  int paren = 0, bracket = 0, brace = 0;
  QChar quote;
  bool inQuote = false;
  qsizetype start = 0;
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const QChar c = AText[i];
    if (inQuote) {
      if (c == u'\\') ++i;
      else if (c == quote) inQuote = false;
      continue;
    }
    switch (c.unicode()) {
    case u'"': case u'\'': case u'`': inQuote = true; quote = c; break;
    case u'(': ++paren; break;
    case u'[': ++bracket; break;
    case u'{': ++brace; break;
    case u')': if (--paren < 0) return false; break;
    case u']': if (--bracket < 0) return false; break;
    case u'}': if (--brace < 0) return false; break;
    case u',':
      if (paren == 0 && bracket == 0 && brace == 0) {
        AItems.append(TrimScriptText(AText.sliced(start, i - start)));
        start = i + 1;
      }
      break;
    default: break;
    }
  }
  if (inQuote || paren != 0 || bracket != 0 || brace != 0) {
    AItems.clear();
    return false;
  }
  AItems.append(TrimScriptText(AText.sliced(start)));
  return true;
}

namespace {

QString ReplaceIdentifier(const QString& AText, const QString& AName, const QString& AReplacement, bool AMembersStay)
{
  if (AText.isEmpty() || AName.isEmpty() || AName == AReplacement) return AText;
  QString out;
  out.reserve(AText.size());
  const qsizetype n = AText.size(), m = AName.size();
  std::vector<QChar> open;  // innermost bracket outside quotes, for object-literal keys
  auto prevNonBlank = [&](qsizetype i, qsizetype& at) {
    qsizetype j = i - 1;
    while (j >= 0 && IsScriptBlank(AText[j])) --j;
    at = j;
    return j >= 0 ? AText[j] : QChar();
  };
  auto nextNonBlank = [&](qsizetype i) {
    while (i < n && IsScriptBlank(AText[i])) ++i;
    return i < n ? AText[i] : QChar();
  };
  for (qsizetype i = 0; i < n;) {
    const QChar c = AText[i];
    if (IsScriptQuote(c)) {
      const qsizetype s = i++;
      while (i < n && AText[i] != c) i += AText[i] == u'\\' ? 2 : 1;
      i = std::min(n, i + 1);
      out += QStringView(AText).sliced(s, i - s);
      continue;
    }
    if (c == u'(' || c == u'[' || c == u'{') open.push_back(c);
    else if ((c == u')' || c == u']' || c == u'}') && !open.empty()) open.pop_back();
    const bool atName = QStringView(AText).sliced(i).startsWith(AName) && (i == 0 || !IsScriptIdentifierChar(AText[i - 1])) &&
                        (i + m >= n || !IsScriptIdentifierChar(AText[i + m]));
    if (!atName) {
      out += c;
      ++i;
      continue;
    }
    if (AMembersStay) {
      qsizetype at = -1;
      const QChar before = prevNonBlank(i, at);
      const bool member = before == u'.' && !(at > 0 && AText[at - 1] == u'.');
      const QChar after = nextNonBlank(i + m);
      const bool inObject = !open.empty() && open.back() == u'{' && (before == u'{' || before == u',');
      if (member || (inObject && after == u':')) {
        out += AName;
        i += m;
        continue;
      }
      if (inObject && (after == u',' || after == u'}')) {
        out += AName + QStringLiteral(": ") + AReplacement;  // shorthand property keeps its key
        i += m;
        continue;
      }
    }
    out += AReplacement;
    i += m;
  }
  return out;
}

}  // namespace

QString ReplaceScriptIdentifier(const QString& AText, const QString& AName, const QString& AReplacement)
{
  return ReplaceIdentifier(AText, AName, AReplacement, false);
}

QString ReplaceScriptBinding(const QString& AText, const QString& AName, const QString& AReplacement)
{
  return ReplaceIdentifier(AText, AName, AReplacement, true);
}

bool TryParseReturnExpression(const QString& AText, QString& AExpression)
{
  AExpression.clear();
  TFvRegexMatch m;
  if (!ReturnWithSemicolon().Match(AText, &m) && !ReturnWithoutSemicolon().Match(AText, &m)) return false;
  AExpression = TrimScriptText(MatchGroupText(m, 1));
  return !AExpression.isEmpty();
}

QString MatchGroupText(const TFvRegexMatch& AMatch, int AIndex)
{
  return AMatch.Captured(AIndex);
}
