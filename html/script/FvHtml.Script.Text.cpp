/*
 * Finds brackets and statement ends in script text and writes values back as script text, without
 * evaluating anything. The bracket and statement readers step through the text with
 * TScriptScanner, so that brackets and semicolons inside strings and comments do not count.
 * SubstituteScriptVariables has its own loop, which knows quotes but not comments, and asks the
 * environment for each candidate name. Positions passed in and out are 1-based while the loops
 * index from 0, which is where the small offsets in the length calculations come from.
 */
#include "html/script/FvHtml.Script.Text.h"

namespace {

// 0-based scanner state over code, comments and strings.
enum TScanState { ssCode, ssLineComment, ssBlockComment, ssString };

struct TScriptScanner {
  explicit TScriptScanner(QStringView AText) : Text(AText) {}
  QStringView Text;
  TScanState State = ssCode;
  QChar Quote;

  // Advances over index I (0-based) and returns true when Text[I] is plain code.
  // I may be moved forward over the second character of a comment opener or an escape.
  bool Step(qsizetype& I)
  {
    const QChar c = Text[I];
    switch (State) {
      case ssLineComment:
        if (c == u'\n' || c == u'\r') State = ssCode;
        return false;
      case ssBlockComment:
        if (c == u'*' && I + 1 < Text.size() && Text[I + 1] == u'/') {
          ++I;
          State = ssCode;
        }
        return false;
      case ssString:
        if (c == u'\\') ++I;
        else if (c == Quote) State = ssCode;
        return false;
      case ssCode:
        if (c == u'/' && I + 1 < Text.size()) {
          if (Text[I + 1] == u'/') { State = ssLineComment; ++I; return false; }
          if (Text[I + 1] == u'*') { State = ssBlockComment; ++I; return false; }
        }
        if (IsScriptQuote(c)) {
          State = ssString;
          // Only the same quote character ends the string, so an apostrophe inside double quotes
          // is plain content.
          Quote = c;
          return false;
        }
        return true;
    }
    return false;
  }
};

// Quotes and backslashes are escaped in either mode; with AEscapeBreaks false, CR, LF and TAB are
// copied raw.
void AppendEscaped(QString& AOut, const QString& AText, bool AEscapeBreaks)
{
  for (QChar c : AText) {
    switch (c.unicode()) {
      case u'\\': AOut += QStringLiteral("\\\\"); break;
      case u'"': AOut += QStringLiteral("\\\""); break;
      case u'\r': AOut += AEscapeBreaks ? QStringLiteral("\\r") : QStringLiteral("\r"); break;
      case u'\n': AOut += AEscapeBreaks ? QStringLiteral("\\n") : QStringLiteral("\n"); break;
      case u'\t': AOut += AEscapeBreaks ? QStringLiteral("\\t") : QStringLiteral("\t"); break;
      default: AOut += c;
    }
  }
}

}  // namespace

bool FindMatchingScriptBracket(QStringView AText, qsizetype AStart, QChar AOpen, QChar AClose,
                               qsizetype& AClosePosition)
{
  AClosePosition = 0;
  if (AStart < 1 || AStart > AText.size() || AText[AStart - 1] != AOpen) return false;
  TScriptScanner scan(AText);
  int depth = 0;
  // The scan starts on the opening bracket itself, so depth is 1 before any closing bracket is
  // met. In "(a(b))" from position 1 the inner ")" lowers depth from 2 to 1 and the outer one
  // gives position 6.
  for (qsizetype i = AStart - 1; i < AText.size(); ++i) {
    if (!scan.Step(i)) continue;
    const QChar c = AText[i];
    if (c == AOpen) {
      ++depth;
    } else if (c == AClose) {
      if (depth == 1) {
        AClosePosition = i + 1;
        return true;
      }
      --depth;
    }
  }
  return false;
}

qsizetype ScriptStatementTailStart(QStringView AText, qsizetype AFrom)
{
  qsizetype k = AText.size();
  while (k > AFrom && IsScriptRegexSpace(AText[k - 1])) --k;
  // One ";" at most is dropped: "x = 1 ; " gives 5, while "a;;" keeps its first semicolon.
  if (k > AFrom && AText[k - 1] == u';') --k;
  while (k > AFrom && IsScriptRegexSpace(AText[k - 1])) --k;
  return k;
}

void SkipScriptBlanks(QStringView AText, qsizetype& APosition)
{
  if (APosition < 1) APosition = 1;
  while (APosition <= AText.size() && IsScriptBlank(AText[APosition - 1])) ++APosition;
}

bool ReadScriptBlockOrStatement(QStringView AText, qsizetype AStart, QString& ABody, qsizetype& ANextPosition)
{
  ABody.clear();
  // On failure the next position stays at AStart, so a caller that loops must move on by itself.
  ANextPosition = AStart;
  qsizetype p = AStart;
  SkipScriptBlanks(AText, p);
  if (p > AText.size()) return false;
  if (AText[p - 1] == u'{') {
    qsizetype close = 0;
    if (!FindMatchingScriptBracket(AText, p, u'{', u'}', close)) return false;
    // The 1-based position of the brace is also the 0-based index of the character after it. For
    // "{ab}", p is 1 and close is 4, so two characters are taken and the next position is 5.
    ABody = AText.mid(p, close - p - 1).toString();
    ANextPosition = close + 1;
    return true;
  }
  TScriptScanner scan(AText);
  int depth = 0;
  for (qsizetype i = p - 1; i < AText.size(); ++i) {
    if (!scan.Step(i)) continue;
    const QChar c = AText[i];
    // Counting parentheses keeps the two semicolons of a for header from ending the statement.
    if (c == u'(') ++depth;
    else if (c == u')') --depth;
    else if (c == u';' && depth == 0) {
      ABody = AText.mid(p - 1, i - p + 2).toString();
      ANextPosition = i + 2;
      return true;
    }
  }
  return false;
}

bool IsForHeaderPosition(QStringView AText, qsizetype APosition)
{
  qsizetype i = APosition - 2;  // 0-based index of the character before the position
  if (i >= AText.size()) i = AText.size() - 1;
  while (i >= 0 && IsScriptBlank(AText[i])) --i;
  if (i < 0 || AText[i] != u'(') return false;
  --i;
  while (i >= 0 && IsScriptBlank(AText[i])) --i;
  const qsizetype end = i + 1;
  while (i >= 0 && IsScriptIdentifierChar(AText[i])) --i;
  // The whole identifier before the parenthesis is compared, so "xfor (" does not count, while
  // "For (" does.
  return AText.mid(i + 1, end - i - 1).compare(u"for", Qt::CaseInsensitive) == 0;
}

QString SimpleEventValueToScriptLiteral(const TSimpleEventValue& AValue)
{
  switch (AValue.Kind) {
    case sevUndefined: return QStringLiteral("undefined");
    case sevNull: return QStringLiteral("null");
    case sevBoolean:
    case sevNumber: return SimpleEventValueToString(AValue);
    case sevString: {
      QString out;
      out.reserve(AValue.StringValue.size() + 2);
      out += u'"';
      AppendEscaped(out, AValue.StringValue, true);
      out += u'"';
      return out;
    }
    case sevArray:
    // The stored text of an array or object is already script source, so it goes out without
    // quoting or escaping.
    case sevObject: return AValue.StringValue;
    case sevError: {
      QString out = QStringLiteral("new ") + AValue.TypeName + QStringLiteral("(\"");
      AppendEscaped(out, AValue.StringValue, false);
      out += QStringLiteral("\")");
      return out;
    }
    case sevSet: return QStringLiteral("new Set(") + AValue.StringValue + u')';
    case sevMap: return QStringLiteral("new Map(") + AValue.StringValue + u')';
    case sevIterator: return AValue.StringValue + QStringLiteral(".values()");
    case sevBuiltin: return AValue.TypeName;
  }
  return QString();
}

QString SubstituteScriptVariables(const QString& AText, TSimpleEventEnvironment* AVariables)
{
  if (AText.isEmpty() || !AVariables) return AText;
  QString out;
  out.reserve(AText.size());
  const qsizetype n = AText.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = AText[i];
    if (IsScriptQuote(c)) {
      out += c;
      ++i;
      while (i < n) {
        const QChar s = AText[i];
        out += s;
        ++i;
        if (s == u'\\') {
          // The escaped character is copied in the same step so that an escaped quote cannot end
          // the string early. An unterminated string is copied unchanged to the end of the text.
          if (i < n) out += AText[i++];
        } else if (s == c) {
          break;
        }
      }
      continue;
    }
    if (IsScriptIdentifierStart(c)) {
      qsizetype e = i + 1;
      while (e < n && IsScriptIdentifierChar(AText[e])) ++e;
      const QString name = AText.mid(i, e - i);
      // Blanks are skipped backwards so that "a . x" is still seen as a member access. With x
      // bound to 5, x + a.x becomes 5 + a.x.
      qsizetype back = i - 1;
      while (back >= 0 && IsScriptBlank(AText[back])) --back;
      TSimpleEventValue value;
      if (back >= 0 && AText[back] == u'.') out += name;
      else if (AVariables->TryGetValue(name, value)) out += SimpleEventValueToScriptLiteral(value);
      else out += name;
      i = e;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}
