/*
 * Style text is handled as a plain string, without building a property map. One small scanner
 * tracks quotes and parentheses, and the splitter and the colon finder both walk a text through
 * it, so a ";" or ":" inside a url or a quoted string does not cut anything. The getter and the
 * setter split the style at ";" and then each piece at its first colon; the setter joins the
 * pieces again as it goes. Lengths take a separate path: the unit is stripped, the number is
 * checked against a strict grammar and converted, and then scaled to pixels.
 */
#include "html/dom/FvHtml.StyleText.h"

#include "html/dom/FvHtml.Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

QStringView Trimmed(QStringView AText)
{
  // Cuts every unit up to U+0020, control characters included, but leaves a no-break space. The
  // result is a view into AText, so it lives no longer than that text does.
  qsizetype b = 0, e = AText.size();
  while (b < e && AText[b].unicode() <= 32) ++b;
  while (e > b && AText[e - 1].unicode() <= 32) --e;
  return AText.sliced(b, e - b);
}

}  // namespace

bool TStyleTextScanner::TopLevel(QChar AChar)
{
  const char16_t c = AChar.unicode();
  // Taken before the state changes, so an opening quote or "(" still counts as top level while the
  // closing one does not. The state is only right when every character is passed in, in order.
  const bool top = FQuote == 0 && FDepth == 0;
  if (FQuote != 0) {
    if (c == FQuote && FPrevious != u'\\') FQuote = 0;
  } else if (c == u'"' || c == u'\'') {
    FQuote = c;
  } else if (c == u'(') {
    ++FDepth;
  } else if (c == u')' && FDepth > 0) {
    --FDepth;
  }
  FPrevious = c;
  // A quote character itself opens a quoted section: it is not a separator either way.
  return top;
}

QStringList SplitStyleTextPieces(QStringView AText, QChar ASeparator)
{
  QStringList pieces;
  TStyleTextScanner scan;
  qsizetype start = 0;
  for (qsizetype i = 0; i < AText.size(); ++i) {
    // TopLevel has to stay the left operand: it must see each character, also those that are not
    // the separator. With ";" the text "a:url(x;y);b" gives "a:url(x;y)" and "b".
    if (scan.TopLevel(AText[i]) && AText[i] == ASeparator) {
      pieces << AText.sliced(start, i - start).toString();
      start = i + 1;
    }
  }
  // N separators thus give N + 1 pieces, and an empty text gives one empty piece.
  // SetStyleDeclaration relies on this to put each ";" back where it was.
  pieces << AText.sliced(start).toString();
  return pieces;
}

qsizetype FindStyleTextColon(QStringView APiece)
{
  TStyleTextScanner scan;
  for (qsizetype i = 0; i < APiece.size(); ++i)
    if (scan.TopLevel(APiece[i]) && APiece[i] == u':') return i;
  return -1;
}

bool GetStyleDeclaration(QStringView AStyle, QStringView AName, QString& AValue)
{
  AValue.clear();
  bool found = false;
  const QStringView name = Trimmed(AName);
  for (const QString& piece : SplitStyleTextPieces(AStyle, u';')) {
    const QStringView p = Trimmed(piece);
    const qsizetype colon = FindStyleTextColon(p);
    if (colon < 0) continue;
    if (FastSameText(Trimmed(p.first(colon)), name)) {
      // No early exit, because a later declaration overrides an earlier one:
      // "color:red;color:blue" gives "blue". A declaration with nothing after its colon counts as
      // found, with an empty value.
      AValue = Trimmed(p.sliced(colon + 1)).toString();
      found = true;
    }
  }
  return found;
}

// Setting color to "green" in "color:red; width:1px; color:blue" gives "color:green; width:1px;":
// the first piece keeps its text up to the colon, the second is copied, the third is dropped.
QString SetStyleDeclaration(QStringView AStyle, QStringView AName, QStringView AValue)
{
  const QStringList pieces = SplitStyleTextPieces(AStyle, u';');
  const QStringView name = Trimmed(AName);
  QString result;
  bool matched = false;
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    const QString& piece = pieces[i];
    const bool last = i + 1 == pieces.size();
    const qsizetype colon = FindStyleTextColon(piece);
    if (colon >= 0 && FastSameText(Trimmed(QStringView(piece).first(colon)), name)) {
      if (matched || AValue.isEmpty()) {
        matched = true;
        continue;  // dropped with its ";"
      }
      matched = true;
      result += QStringView(piece).first(colon + 1);
      result += AValue;
    } else {
      result += piece;
    }
    if (!last) result += u';';
  }
  if (!matched && !AValue.isEmpty()) {
    // The separator is added only when missing: "width:1px" needs one, while "width:1px;" already
    // ends with it because its last piece is empty.
    if (!result.isEmpty() && !result.endsWith(u';')) result += u';';
    result += AName;
    result += u':';
    result += AValue;
  }
  return result;
}

bool TryParseCssFloatText(QStringView AText, double& AValue)
{
  // Only the grammar above: from_chars alone would also take "inf", "nan" and hex forms.
  qsizetype i = 0;
  const qsizetype n = AText.size();
  if (n == 0 || n > 400) return false;
  if (AText[i] == u'+' || AText[i] == u'-') ++i;
  qsizetype digits = 0;
  while (i < n && AText[i].isDigit() && AText[i].unicode() < 128) ++i, ++digits;
  if (i < n && AText[i] == u'.') {
    ++i;
    while (i < n && AText[i].unicode() >= '0' && AText[i].unicode() <= '9') ++i, ++digits;
  }
  // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "+"
  // fail.
  if (digits == 0) return false;
  if (i < n && (AText[i] == u'e' || AText[i] == u'E')) {
    ++i;
    if (i < n && (AText[i] == u'+' || AText[i] == u'-')) ++i;
    qsizetype exp = 0;
    while (i < n && AText[i].unicode() >= '0' && AText[i].unicode() <= '9') ++i, ++exp;
    if (exp == 0) return false;
  }
  if (i != n) return false;
  const QByteArray latin = AText.toLatin1();
  const char* b = latin.constData();
  const char* e = b + latin.size();
  // from_chars accepts a leading minus but no plus.
  if (*b == '+') ++b;
  double v = 0;
  const auto r = std::from_chars(b, e, v);
  // from_chars reports the same error for both directions and leaves v alone. For "1e400" the
  // order is 1 + 400 = 401, which fails; for "1e-400" it is 1 - 400 = -399, which yields zero.
  if (r.ec == std::errc::result_out_of_range) {
    // Too small gives zero, too large fails: the decimal order of the number decides.
    const QStringView t = AText.sliced(AText[0] == u'+' || AText[0] == u'-' ? 1 : 0);
    const qsizetype dot = t.indexOf(u'.'), ePos = t.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    const QStringView mantissa = ePos < 0 ? t : t.first(ePos);
    const QStringView whole = dot < 0 ? mantissa : mantissa.first(std::min(dot, mantissa.size()));
    qsizetype order = 0;
    qsizetype k = 0;
    while (k < whole.size() && whole[k] == u'0') ++k;
    if (k < whole.size()) {
      order = whole.size() - k;
    } else if (dot >= 0) {
      qsizetype z = dot + 1;
      while (z < mantissa.size() && mantissa[z] == u'0') ++z;
      order = -(z - dot - 1);
    }
    if (ePos >= 0) order += t.sliced(ePos + 1).left(7).toLongLong();
    if (order > 0) return false;
    v = 0;
  } else if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) {
    return false;
  }
  // Written only on success, so a caller's default survives a failed parse.
  AValue = v;
  return true;
}

bool ParseCssLengthPx(QStringView AText, double& APixels)
{
  const QString t = Trimmed(AText).toString().toLower();
  static const struct {
    const char16_t* Unit;
    double Factor;
  } kUnits[] = {{u"px", 1.0}, {u"pt", 4.0 / 3.0}, {u"pc", 16.0}, {u"in", 96.0}, {u"cm", 96.0 / 2.54}, {u"mm", 96.0 / 25.4}};
  QStringView number = t;
  double factor = 1.0;
  for (const auto& u : kUnits) {
    if (t.endsWith(QStringView(u.Unit))) {
      // Every unit in the table has two letters, hence the fixed cut. "12 pt" leaves "12" and
      // gives 12 × 4/3 = 16; "1em" matches no unit, stays whole and then fails as a number.
      number = Trimmed(QStringView(t).chopped(2));
      factor = u.Factor;
      break;
    }
  }
  double v = 0;
  if (number.isEmpty() || !TryParseCssFloatText(number, v)) return false;
  APixels = v * factor;
  return true;
}
