// The rich-text reader: a lenient small tag language fed to a paragraph builder.
#include "app/report/ombReport.Rendering.Skia.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace {

constexpr char16_t kReplacement = 0xFFFD;
// Sizes beyond this many pixels are held here; glyphs that big help nobody.
constexpr double kMaxPixelSize = 100000;

struct TNamedColor {
  const char* Name;
  TzrColor Color;
};

// Opaque ARGB values; gray and grey are both listed because lookup is by exact name.
constexpr std::array<TNamedColor, 17> kNamedColors = {{
  {"black", 0xFF000000}, {"white", 0xFFFFFFFF}, {"red", 0xFFFF0000}, {"green", 0xFF008000},
  {"blue", 0xFF0000FF}, {"gray", 0xFF808080}, {"grey", 0xFF808080}, {"yellow", 0xFFFFFF00},
  {"orange", 0xFFFFA500}, {"navy", 0xFF000080}, {"maroon", 0xFF800000}, {"purple", 0xFF800080},
  {"teal", 0xFF008080}, {"silver", 0xFFC0C0C0}, {"lime", 0xFF00FF00}, {"aqua", 0xFF00FFFF},
  {"fuchsia", 0xFFFF00FF},
}};

int HexDigit(char16_t c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A whole integer in decimal, or hexadecimal after "$"; optional sign. False when it does not
// parse or does not fit.
bool ParseInteger(QStringView AText, int64_t& AResult)
{
  qsizetype i = 0;
  bool negative = false;
  if (i < AText.size() && (AText[i] == u'-' || AText[i] == u'+')) negative = AText[i++] == u'-';
  int base = 10;
  if (i < AText.size() && AText[i] == u'$') {
    base = 16;
    ++i;
  }
  if (i >= AText.size()) return false;
  int64_t value = 0;
  for (; i < AText.size(); ++i) {
    const int d = HexDigit(AText[i].unicode());
    if (d < 0 || d >= base) return false;
    value = value * base + d;
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is;
    // 4294967295 is the largest magnitude accepted.
    if (value > 0xFFFFFFFFLL) return false;
  }
  AResult = negative ? -value : value;
  return true;
}

// The C locale makes the point the decimal sign whatever the user's settings, which is why callers
// turn commas into points first. AResult is written only on success.
bool ParseNumber(const QString& AText, double& AResult)
{
  bool ok = false;
  const double v = QLocale::c().toDouble(AText.trimmed(), &ok);
  if (!ok || !std::isfinite(v)) return false;
  AResult = v;
  return true;
}

float ClampSize(double APixels)
{
  return float(std::min(APixels, kMaxPixelSize));
}

// Searches the lowercase copy but cuts the value from the original text, so a font name keeps its
// case. A quoted value runs to the matching quote, or to the end if that is missing; an unquoted
// one stops at a blank, a slash or a closing bracket. Missing and empty attributes both come back
// empty.
QString AttributeOf(const QString& AContent, const QString& ALower, const QString& AName)
{
  const qsizetype at = ALower.indexOf(AName + u'=');
  if (at < 0) return {};
  qsizetype start = at + AName.size() + 1;
  if (start >= AContent.size()) return {};
  const QChar first = AContent.at(start);
  if (first == u'"' || first == u'\'') {
    ++start;
    const qsizetype end = AContent.indexOf(first, start);
    return end < 0 ? AContent.mid(start) : AContent.mid(start, end - start);
  }
  qsizetype end = start;
  while (end < AContent.size() && AContent.at(end) != u' ' && AContent.at(end) != u'/' && AContent.at(end) != u'>') ++end;
  return AContent.mid(start, end - start);
}

// Applies the declarations in order, so a later one overrides an earlier one. AFactor turns points
// into the builder's pixels: with 1200 / 72, "12pt" becomes 200. A colour or size that does not
// parse leaves the inherited value, while weight, slant and decoration are set either way, so
// "normal" or "none" switches them off.
void ApplySpanStyle(const QString& AStyle, double AFactor, TRichStyle& AStyleOut)
{
  for (const QString& declaration : AStyle.split(u';')) {
    const QString key = declaration.toLower().trimmed();
    const qsizetype colon = declaration.indexOf(u':');
    const QString value = colon < 0 ? QString() : declaration.mid(colon + 1).trimmed();
    if (key.startsWith(QLatin1String("color"))) {
      ZrParseCssColor(value, AStyleOut.Color);
    } else if (key.startsWith(QLatin1String("font-size"))) {
      QString number = value.toLower();
      const qsizetype pt = number.indexOf(QLatin1String("pt"));
      if (pt >= 0) number.remove(pt, 2);
      number.replace(u',', u'.');
      double size = 0;
      if (ParseNumber(number, size) && size > 0) AStyleOut.Size = ClampSize(size * AFactor);
    } else if (key.startsWith(QLatin1String("font-weight"))) {
      int64_t weight = 400;
      // The word "bold" is no integer and falls back to 400, so it is recognised by name; numeric
      // weights count as bold from 600.
      if (!ParseInteger(value, weight)) weight = 400;
      AStyleOut.Bold = value.toLower() == QLatin1String("bold") || weight >= 600;
    } else if (key.startsWith(QLatin1String("font-style"))) {
      AStyleOut.Italic = value.toLower() == QLatin1String("italic");
    } else if (key.startsWith(QLatin1String("font-family"))) {
      AStyleOut.Family = QString(value).remove(u'\'').trimmed();
    } else if (key.startsWith(QLatin1String("text-decoration"))) {
      const QString lower = value.toLower();
      AStyleOut.Underline = lower.contains(QLatin1String("underline"));
      AStyleOut.Strike = lower.contains(QLatin1String("line-through"));
    }
  }
}

void ApplyFontTag(const QString& AContent, const QString& ALower, double AFactor, TRichStyle& AStyle)
{
  const QString color = AttributeOf(AContent, ALower, QStringLiteral("color"));
  if (!color.isEmpty()) ZrParseCssColor(color, AStyle.Color);
  const QString face = AttributeOf(AContent, ALower, QStringLiteral("face"));
  if (!face.isEmpty()) AStyle.Family = face;
  QString size = AttributeOf(AContent, ALower, QStringLiteral("size"));
  if (!size.isEmpty()) {
    const qsizetype pt = size.indexOf(QLatin1String("pt"));
    if (pt >= 0) size.remove(pt, 2);
    size.replace(u',', u'.');
    double number = 0;
    if (ParseNumber(size, number) && number > 0) AStyle.Size = ClampSize(number * AFactor);
  }
}

// Only the builder sees the one-pixel minimum. The reader goes on with the unclamped size, so
// nested shrinking and growing tags stay relative to the real one: 1.2 under "small" is 0.84 there
// but 1 in the builder.
TRichStyle BuilderStyle(const TRichStyle& A)
{
  TRichStyle s = A;
  s.Size = std::max(1.0f, A.Size);
  return s;
}

}  // namespace

void TzrParagraphBuilder::Pop()
{
  // The bottom entry stays, so AddText can rely on FStack.back() even after surplus pops.
  if (FStack.size() > 1) FStack.pop_back();
}

void TzrParagraphBuilder::AddText(const QString& AText)
{
  if (AText.isEmpty()) return;
  // Text in an unchanged style extends the last run, so line breaks and dropped tags do not split
  // it into several format ranges.
  if (!FRuns.empty() && FRuns.back().Style == FStack.back()) {
    FRuns.back().Text += AText;
    return;
  }
  FRuns.push_back({AText, FStack.back()});
}

bool ZrParseCssColor(const QString& AText, TzrColor& AColor)
{
  const QString t = AText.trimmed().toLower();
  if (t.startsWith(u'#') && (t.size() == 7 || t.size() == 4)) {
    uint32_t rgb = 0;
    for (qsizetype i = 1; i < t.size(); ++i) {
      const int d = HexDigit(t.at(i).unicode());
      if (d < 0) return false;
      // The short form doubles each digit, as 0xF * 17 = 0xFF: "#f80" gives 0xFF8800. AColor is
      // not touched until all digits have parsed.
      rgb = t.size() == 7 ? (rgb << 4 | uint32_t(d)) : (rgb << 8 | uint32_t(d * 17));
    }
    AColor = 0xFF000000u | rgb;
    return true;
  }
  for (const TNamedColor& named : kNamedColors) {
    if (t == QLatin1String(named.Name)) {
      AColor = named.Color;
      return true;
    }
  }
  return false;
}

// Works in one pass over the input, so an ampersand it produces is not read again as the start of
// another entity. An entity whose name is unknown or whose number does not parse stays as written.
QString ZrDecodeEntities(const QString& AText)
{
  if (!AText.contains(u'&')) return AText;
  QString out;
  out.reserve(AText.size());
  qsizetype i = 0;
  const qsizetype n = AText.size();
  while (i < n) {
    const QChar c = AText.at(i);
    if (c != u'&') {
      out += c;
      ++i;
      continue;
    }
    // The next ";" within 10 characters; looking no further keeps the scan linear.
    qsizetype semi = -1;
    for (qsizetype j = i + 1; j < n && j <= i + 10; ++j) {
      if (AText.at(j) == u';') {
        semi = j;
        break;
      }
    }
    if (semi < 0) {
      out += c;
      ++i;
      continue;
    }
    const QString name = AText.mid(i + 1, semi - i - 1).toLower();
    QString replacement;
    bool known = true;
    if (name == QLatin1String("amp")) replacement = QStringLiteral("&");
    else if (name == QLatin1String("lt")) replacement = QStringLiteral("<");
    else if (name == QLatin1String("gt")) replacement = QStringLiteral(">");
    else if (name == QLatin1String("quot")) replacement = QStringLiteral("\"");
    else if (name == QLatin1String("apos")) replacement = QStringLiteral("'");
    else if (name == QLatin1String("nbsp")) replacement = QString(QChar(0x00A0));
    else if (name == QLatin1String("euro")) replacement = QString(QChar(0x20AC));
    else if (name.startsWith(u'#')) {
      QString number = name.mid(1);
      const qsizetype x = number.indexOf(u'x');
      // ParseInteger marks hexadecimal by "$", so "x1f600" is rewritten to "$1f600" and yields
      // 128512. The name is already lowercase, so a capital X works too.
      if (x >= 0) number[x] = u'$';
      int64_t code = 0;
      if (ParseInteger(number, code)) {
        // Zero, negative values, surrogates and values above 0x10FFFF are not accepted as
        // characters; they become U+FFFD and count as decoded.
        if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) replacement = QString(QChar(kReplacement));
        else {
          const char32_t cp = char32_t(code);
          replacement = QString::fromUcs4(&cp, 1);
        }
      } else {
        known = false;
      }
    } else {
      known = false;
    }
    out += known ? replacement : AText.mid(i, semi - i + 1);
    i = semi + 1;
  }
  return out;
}

// Walks the text tag by tag and keeps its own stack in step with the builder's: one PushStyle for
// each entry added, one Pop for each entry removed. Entities are decoded after the tags are cut
// out, so an escaped angle bracket never starts a tag.
void ZrAddRichText(TzrParagraphBuilder& ABuilder, const TRichStyle& ABase, const QString& AText, double AFactor)
{
  struct TEntry {
    QString Name;
    TRichStyle Saved;
  };
  std::vector<TEntry> stack;
  TRichStyle current = ABase;
  bool seenParagraph = false;

  const auto addPlain = [&](const QString& APiece) {
    QString t = APiece;
    // Line ends in the source are mere spacing here; break and paragraph tags make the new lines.
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(u'\n', u' ');
    ABuilder.AddText(ZrDecodeEntities(t));
  };

  const qsizetype n = AText.size();
  qsizetype pos = 0;
  while (pos < n) {
    const qsizetype lt = AText.indexOf(u'<', pos);
    if (lt < 0) {
      addPlain(AText.mid(pos));
      break;
    }
    if (lt > pos) addPlain(AText.mid(pos, lt - pos));
    const qsizetype gt = AText.indexOf(u'>', lt + 1);
    if (gt < 0) {
      // A bracket that is never closed starts no tag, so the rest of the text is shown with it.
      ABuilder.AddText(ZrDecodeEntities(AText.mid(lt)));
      break;
    }
    pos = gt + 1;
    QString content = AText.mid(lt + 1, gt - lt - 1).trimmed();
    bool closing = false;
    if (content.startsWith(u'/')) {
      closing = true;
      content = content.mid(1).trimmed();
    }
    const QString lower = content.toLower();
    QString name = lower;
    const qsizetype blank = name.indexOf(u' ');
    if (blank >= 0) name.truncate(blank);
    // Makes a self-closing "br/" read as "br".
    name.remove(u'/');

    if (name == QLatin1String("br")) {
      ABuilder.AddText(QStringLiteral("\n"));
      continue;
    }
    if (name == QLatin1String("p")) {
      // Breaks separate paragraphs, so the first tag adds none: two paragraphs "a" and "b" come
      // out as "a", newline, "b".
      if (seenParagraph && !closing) ABuilder.AddText(QStringLiteral("\n"));
      seenParagraph = true;
      continue;
    }
    if (closing) {
      // Opening tags are stored under one canonical name, so a closing synonym has to be mapped
      // the same way to be found.
      if (name == QLatin1String("strong")) name = QStringLiteral("b");
      else if (name == QLatin1String("em")) name = QStringLiteral("i");
      else if (name == QLatin1String("strike") || name == QLatin1String("del")) name = QStringLiteral("s");
      qsizetype found = -1;
      for (qsizetype k = qsizetype(stack.size()) - 1; k >= 0; --k) {
        if (stack[size_t(k)].Name == name) {
          found = k;
          break;
        }
      }
      // A closing tag without an open partner is ignored.
      if (found < 0) continue;
      // Closing an outer tag also closes what was opened inside it: with b and then i open,
      // closing b pops both and restores the style saved before b.
      current = stack[size_t(found)].Saved;
      while (qsizetype(stack.size()) > found) {
        ABuilder.Pop();
        stack.pop_back();
      }
      continue;
    }

    TRichStyle next = current;
    QString pushed;
    if (name == QLatin1String("b") || name == QLatin1String("strong")) {
      pushed = QStringLiteral("b");
      next.Bold = true;
    } else if (name == QLatin1String("i") || name == QLatin1String("em")) {
      pushed = QStringLiteral("i");
      next.Italic = true;
    } else if (name == QLatin1String("u")) {
      pushed = name;
      next.Underline = true;
    } else if (name == QLatin1String("s") || name == QLatin1String("strike") || name == QLatin1String("del")) {
      pushed = QStringLiteral("s");
      next.Strike = true;
    } else if (name == QLatin1String("sup") || name == QLatin1String("sub") || name == QLatin1String("small")) {
      pushed = name;
      next.Size = current.Size * 0.7f;
    } else if (name == QLatin1String("big")) {
      pushed = name;
      next.Size = ClampSize(double(current.Size) * 1.25);
    } else if (name == QLatin1String("span")) {
      pushed = name;
      ApplySpanStyle(AttributeOf(content, lower, QStringLiteral("style")), AFactor, next);
    } else if (name == QLatin1String("font")) {
      pushed = name;
      ApplyFontTag(content, lower, AFactor, next);
    } else {
      continue;  // unknown tags are dropped with their brackets
    }
    // Tested before either stack is pushed, so both stay in step.
    if (int(stack.size()) >= kZrRichTextMaxDepth) {
      // Too deep to be a real document: the tag shows as written.
      ABuilder.AddText(AText.mid(lt, gt - lt + 1));
      continue;
    }
    stack.push_back({pushed, current});
    current = next;
    ABuilder.PushStyle(BuilderStyle(current));
  }
  // Tags left open are popped, which returns the builder to the depth it had on entry.
  for (size_t k = 0; k < stack.size(); ++k) ABuilder.Pop();
}
