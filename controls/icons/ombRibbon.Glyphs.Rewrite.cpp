// SVG text rewriting before drawing: colours, declarations, stroke widths, class and pattern
// fills. Patterns are matched ignoring case; "single-line" ones let the dot match line breaks.

#include "controls/icons/ombRibbon.Glyphs.h"

#include "platform/rtl/FvRtl.Format.h"

#include <QRegularExpression>

#include <utility>
#include <vector>

namespace {

QRegularExpression Rx(const QString& APattern, bool ASingleLine = false) {
  QRegularExpression::PatternOptions options = QRegularExpression::CaseInsensitiveOption;
  if (ASingleLine) options |= QRegularExpression::DotMatchesEverythingOption;
  return QRegularExpression(APattern, options);
}

// Replaces each match. AWith is a regex replacement, so \1 and \2 in it stand for captured groups.
QString Replaced(QString AText, const QString& APattern, const QString& AWith, bool ASingleLine = false) {
  return AText.replace(Rx(APattern, ASingleLine), AWith);
}

// A name-to-value table that ignores case, keeps first-seen order and lets a later entry win.
class TNoCaseTable {
public:
  // Overwriting keeps the first spelling and position: after "a", "b" and then "A", the table
  // still lists "a" first, with the last value.
  void Set(const QString& AName, const QString& AValue) {
    for (auto& [name, value] : FEntries)
      if (name.compare(AName, Qt::CaseInsensitive) == 0) {
        value = AValue;
        return;
      }
    FEntries.emplace_back(AName, AValue);
  }
  // The pointer refers into the vector and is good only until a Set call adds an entry.
  const QString* Find(const QString& AName) const {
    for (const auto& [name, value] : FEntries)
      if (name.compare(AName, Qt::CaseInsensitive) == 0) return &value;
    return nullptr;
  }
  const std::vector<std::pair<QString, QString>>& Entries() const { return FEntries; }

private:
  std::vector<std::pair<QString, QString>> FEntries;
};

// ClassFill maps a class to a hex colour or none, ClassPattern maps a class to a pattern id, and
// PatternColour maps that id to one flat colour.
struct TFillTables {
  TNoCaseTable ClassFill, ClassPattern, PatternColour;
};

void ReadClassRules(const QString& AText, TFillTables& ATables) {
  // The class name must stand directly before the brace, so from ".a,.b{...}" only b is picked up.
  static const QRegularExpression rule = Rx(QStringLiteral(R"~(\.([A-Za-z0-9_-]+)\s*\{([^}]*)\})~"));
  static const QRegularExpression plain = Rx(QStringLiteral(R"~(fill:\s*(#[0-9A-Fa-f]{3,8}|none))~"));
  static const QRegularExpression url = Rx(QStringLiteral(R"~(fill:\s*url\(#([^)]+)\))~"));
  for (auto it = rule.globalMatch(AText); it.hasNext();) {
    const auto m = it.next();
    const QString body = m.captured(2);
    // The two expressions exclude each other for a single declaration, because the plain one wants
    // # or none right after the colon. A later rule for the same class wins through Set.
    if (const auto f = plain.match(body); f.hasMatch()) ATables.ClassFill.Set(m.captured(1), f.captured(1));
    if (const auto f = url.match(body); f.hasMatch()) ATables.ClassPattern.Set(m.captured(1), f.captured(1));
  }
}

// Needs ClassFill to be filled already, so ReadClassRules has to run first. A pattern is reduced
// to the first hex fill found in its content, or else to the first class there with a hex colour.
// A pattern with neither is not recorded, and references to it stay as they are.
void ReadPatterns(const QString& AText, TFillTables& ATables) {
  static const QRegularExpression pattern =
      Rx(QStringLiteral(R"~(<pattern\b[^>]*id="([^"]+)"[^>]*>(.*?)</pattern>)~"), true);
  // Accepts both spellings, fill:#abc in a style and fill="#abc" as an attribute.
  static const QRegularExpression fill = Rx(QStringLiteral(R"~(fill\s*[:=]\s*"?\s*(#[0-9A-Fa-f]{3,8}))~"));
  static const QRegularExpression cls = Rx(QStringLiteral(R"~(class="([^"]+)")~"));
  for (auto it = pattern.globalMatch(AText); it.hasNext();) {
    const auto m = it.next();
    const QString content = m.captured(2);
    QString colour;
    if (const auto f = fill.match(content); f.hasMatch()) {
      colour = f.captured(1);
    } else {
      for (auto c = cls.globalMatch(content); c.hasNext() && colour.isEmpty();) {
        for (const QString& name : c.next().captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
          const QString* classFill = ATables.ClassFill.Find(name);
          // A class whose fill is none offers no colour to flatten to, so the search goes on with
          // the next name.
          if (classFill && classFill->startsWith(QLatin1Char('#'))) {
            colour = *classFill;
            break;
          }
        }
      }
    }
    if (!colour.isEmpty()) ATables.PatternColour.Set(m.captured(1), colour);
  }
}

QString ReplacePatternRefs(QString AText, const QString& AId, const QString& AColour, bool AAttributes) {
  // Ids may contain regex characters; unescaped, the id "a.b" would also match "axb".
  const QString id = QRegularExpression::escape(AId);
  AText = Replaced(AText, QStringLiteral(R"~(fill:\s*url\(#%1\))~").arg(id), QStringLiteral("fill:") + AColour);
  // Callers that pass only the content of a style block turn this off, since the attribute form
  // belongs to elements.
  if (AAttributes)
    AText = Replaced(AText, QStringLiteral(R"~(fill="url\(#%1\)")~").arg(id),
                     QStringLiteral("fill=\"%1\"").arg(AColour));
  return AText;
}

}  // namespace

// Drops the alpha byte, so 0x551264A3 becomes #1264A3. Each channel is padded to two digits, which
// keeps the text at seven characters.
QString SvgHexColor(TAlphaColor AColor) {
  return QStringLiteral("#%1%2%3")
      .arg((AColor >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((AColor >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
      .arg(AColor & 0xFF, 2, 16, QLatin1Char('0'))
      .toUpper();
}

QString ReplaceSvgBaseColor(const QString& ASvg, TAlphaColor AColor) {
  // A colour value of 0 means no recolouring. Opaque black is 0xFF000000 and still goes through.
  if (ASvg.isEmpty() || AColor == 0) return ASvg;
  const QString hex = SvgHexColor(AColor);
  QString text = Replaced(ASvg, QStringLiteral("#2F3B46"), hex);
  static const QRegularExpression hasFill = Rx(QStringLiteral(R"~(<svg\b[^>]*\bfill\s*=)~"));
  // SVG shapes without a fill of their own inherit it from the root and are black by default.
  // Setting it on the root gives them the requested colour, but a fill already present there is
  // respected.
  if (!hasFill.match(text).hasMatch())
    text = Replaced(text, QStringLiteral(R"~(<svg\b)~"), QStringLiteral("<svg fill=\"%1\"").arg(hex));
  return text;
}

QString ReplaceSvgCurrentColor(const QString& ASvg, TAlphaColor AColor) {
  if (ASvg.isEmpty() || AColor == 0) return ASvg;
  return Replaced(ASvg, QStringLiteral("currentColor"), SvgHexColor(AColor));
}

QString CleanSvgText(const QString& ASvg) {
  if (ASvg.isEmpty()) return ASvg;
  // The order of the first two steps matters: both are anchored to the start of the text, so a
  // DOCTYPE is reached only once the XML declaration before it is gone. The flag marks patterns
  // that may span lines.
  static const std::pair<const char*, bool> steps[] = {
      {R"~(^\s*<\?xml\b[^>]*\?>\s*)~", true},  {R"~(^\s*<!DOCTYPE\b.*?>\s*)~", true},
      {R"~(<title\b.*?</title>)~", true},      {R"~(<desc\b.*?</desc>)~", true},
      {R"~(\sxmlns:xlink="[^"]*")~", false},   {R"~(\sxml:space="[^"]*")~", false},
      {R"~(\sshape-rendering="[^"]*")~", false}, {R"~(\stext-rendering="[^"]*")~", false},
      {R"~(\simage-rendering="[^"]*")~", false}, {R"~(\sdata-name="[^"]*")~", false},
  };
  QString text = ASvg;
  for (const auto& [pattern, singleLine] : steps) text = Replaced(text, QLatin1String(pattern), {}, singleLine);
  return text;
}

// Scales the number after each stroke-width, in attribute or style form, and copies the rest
// unchanged. A factor within 0.001 of 1, or one that is not positive, returns the input. With
// factor 1.25, stroke-width="2" becomes stroke-width="2.5".
QString ScaleSvgStrokeWidths(const QString& ASvg, float AFactor) {
  if (ASvg.isEmpty() || std::abs(AFactor - 1.0f) < 0.001f || AFactor <= 0) return ASvg;
  static const QString needle = QStringLiteral("stroke-width");
  // The lower-case copy serves the search only; output is taken from ASvg so its letter case
  // survives.
  const QString lower = ASvg.toLower();
  QString out;
  out.reserve(ASvg.size());
  qsizetype copied = 0, from = 0;
  for (;;) {
    const qsizetype at = lower.indexOf(needle, from);
    if (at < 0) break;
    qsizetype p = at + needle.size();
    while (p < ASvg.size() && ASvg[p] == QLatin1Char(' ')) ++p;
    if (p < ASvg.size() && (ASvg[p] == QLatin1Char(':') || ASvg[p] == QLatin1Char('='))) ++p;
    while (p < ASvg.size() &&
           (ASvg[p] == QLatin1Char(' ') || ASvg[p] == QLatin1Char('"') || ASvg[p] == QLatin1Char('\'')))
      ++p;
    qsizetype end = p;
    // isDigit also accepts digits of other scripts, hence the limit to ASCII. A unit such as px
    // ends the number and is copied along later.
    while (end < ASvg.size() && ((ASvg[end].isDigit() && ASvg[end].unicode() < 128) || ASvg[end] == QLatin1Char('.')))
      ++end;
    bool ok = false;
    // A value like inherit has no digits here, so ok stays false and the text is left alone.
    const double value = end > p ? QStringView(ASvg).mid(p, end - p).toDouble(&ok) : 0;
    if (ok) {
      out += QStringView(ASvg).mid(copied, p - copied);
      QString scaled = FvFormatFixed(value * AFactor, 3);
      // Trims trailing zeros only after a decimal point: 2.500 becomes 2.5 and 3.000 becomes 3,
      // while 10 would keep its zero.
      if (scaled.contains(QLatin1Char('.'))) {
        while (scaled.endsWith(QLatin1Char('0'))) scaled.chop(1);
        if (scaled.endsWith(QLatin1Char('.'))) scaled.chop(1);
      }
      out += scaled;
      copied = end;
    }
    // p lies beyond the word just found, so the search moves forward even when nothing was
    // replaced.
    from = std::max(copied, p);
  }
  out += QStringView(ASvg).mid(copied);
  return out;
}

// Turns class-based fills into plain fill attributes so that the style block and the patterns can
// be dropped. The tables are read from the untouched input, before any of those elements are
// removed.
QString InlineClassFills(const QString& ASvg) {
  TFillTables tables;
  ReadClassRules(ASvg, tables);
  ReadPatterns(ASvg, tables);
  QString text = ASvg;
  // Matches an attribute that names exactly this one class; class="a b" is not matched for a or
  // for b.
  auto classAttr = [](const QString& AClass) {
    return QStringLiteral(R"~(class="%1")~").arg(QRegularExpression::escape(AClass));
  };
  for (const auto& [cls, fill] : tables.ClassFill.Entries())
    text = Replaced(text, classAttr(cls), QStringLiteral("fill=\"%1\"").arg(fill));
  // Runs after the plain fills, so a class that has both a colour and a pattern keeps the colour:
  // its class attribute is already gone by now.
  for (const auto& [cls, id] : tables.ClassPattern.Entries())
    if (const QString* colour = tables.PatternColour.Find(id))
      text = Replaced(text, classAttr(cls), QStringLiteral("fill=\"%1\"").arg(*colour));
  for (const auto& [id, colour] : tables.PatternColour.Entries()) text = ReplacePatternRefs(text, id, colour, true);
  text = Replaced(text, QStringLiteral(R"~(<style\b.*?</style>)~"), {}, true);
  text = Replaced(text, QStringLiteral(R"~(<pattern\b.*?</pattern>)~"), {}, true);
  text = Replaced(text, QStringLiteral(R"~(\sxmlns:xlink="[^"]*")~"), {});
  text = Replaced(text, QStringLiteral(R"~(\sdata-name="[^"]*")~"), {});
  // Comes last because a defs element is often empty only once the styles and patterns inside it
  // have been removed.
  text = Replaced(text, QStringLiteral(R"~(<defs>\s*</defs>)~"), {}, true);
  return text;
}

// Flattens patterns to single colours but, unlike InlineClassFills, keeps the classes and the
// style block. Only a style tag without attributes is read for class rules.
QString ResolvePatternFills(const QString& ASvg) {
  TFillTables tables;
  QString text = ASvg;
  static const QRegularExpression style = Rx(QStringLiteral(R"~(<style>(.*?)</style>)~"), true);
  const auto styleMatch = style.match(text);
  if (styleMatch.hasMatch()) ReadClassRules(styleMatch.captured(1), tables);
  ReadPatterns(text, tables);
  if (styleMatch.hasMatch()) {
    QString content = styleMatch.captured(1);
    for (const auto& [cls, id] : tables.ClassPattern.Entries())
      if (const QString* colour = tables.PatternColour.Find(id)) content = ReplacePatternRefs(content, id, *colour, false);
    // The captured offsets belong to the original text, so this splice must happen before any
    // other replacement shifts positions.
    text.replace(styleMatch.capturedStart(1), styleMatch.capturedLength(1), content);
  }
  for (const auto& [id, colour] : tables.PatternColour.Entries()) text = ReplacePatternRefs(text, id, colour, true);
  text = Replaced(text, QStringLiteral(R"~(<pattern\b.*?</pattern>)~"), {}, true);
  // Removes whatever stands between the end of the style block and the end of defs, keeping both
  // closing tags through the captured groups.
  text = Replaced(text, QStringLiteral(R"~((</style>).*?(</defs>))~"), QStringLiteral("\\1\\2"), true);
  return text;
}
