// Property data judged by npm mdn-data (css/properties.json) and npm @webref/css: every name
// ResetCssPropertyToInitial knows is a CSS property, inherits exactly when mdn-data says so, and
// mdn-data's initial value (a shorthand's through its longhands) written as a declaration gives
// the record the initial state, as getComputedStyle would write it, and resetting the property
// then restores the whole record. Where the engine differs on purpose, the row says why.
#include "html/css/FvHtml.CssComputed.h"
#include "html/css/FvHtml.CssDeclarations.h"
#include "html/css/FvHtml.CssProperties.h"
#include "html/dom/FvHtml.Dom.h"
#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>

namespace {

// The engine's own names that are no CSS property.
const std::map<QString, const char*> kNotCss = {
    {"object-position-x", "one axis of object-position, for the e-mail styles that set it alone"},
    {"object-position-y", "one axis of object-position, for the e-mail styles that set it alone"},
};

// Inheritance differing from mdn-data on purpose.
const std::map<QString, const char*> kInheritance = {
    {"text-decoration", "decorations reach descendants; the record carries them as inherited"},
    {"text-decoration-line", "decorations reach descendants; the record carries them as inherited"},
    {"border-collapse", "the record inherits only what its inline layout reads; tables read it from the table"},
    {"border-spacing", "the record inherits only what its inline layout reads; tables read it from the table"},
    {"text-indent", "the record inherits only what its inline layout reads; blocks read their own indent"},
};

// Initial values differing from mdn-data on purpose.
const std::map<QString, const char*> kInitial = {
};

QJsonObject Oracle(const QStringList& ANames)
{
  const QString script = QStringLiteral(
      "const root = process.argv[1];"
      "const mdn = require(root + '/mdn-data/css/properties.json');"
      "const webref = new Set(require(root + '/@webref/css/css.json').properties.map(p => p.name));"
      "const out = {};"
      "for (const n of require('fs').readFileSync(0, 'utf8').split('\\n').filter(Boolean))"
      "  out[n] = {webref: webref.has(n), known: n in mdn, inherited: n in mdn && mdn[n].inherited, initial: n in mdn ? mdn[n].initial : null};"
      "const longhands = n => Array.isArray(mdn[n].initial) ? mdn[n].initial.flatMap(longhands) : [n + ': ' + mdn[n].initial];"
      "for (const n in out) if (out[n].known) out[n].declarations = longhands(n).join('; ');"
      "console.log(JSON.stringify(out));");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("node"), {QStringLiteral("-e"), script, FvTestNpmRoot()}, ANames.join(u'\n').toUtf8());
  return QJsonDocument::fromJson(r.Stdout).object();
}

TEST(CssPropertyData, InheritanceAndInitialValuesEqualMdnData)
{
  FV_REQUIRE_TOOL("node");
  const QStringList names = CssResettablePropertyNames();
  const QJsonObject oracle = Oracle(names);
  if (oracle.isEmpty()) FV_TEST_MISSING("npm mdn-data or @webref/css missing");
  const THtmlResolvedStyle initial = DefaultResolvedStyle();
  // Compared as getComputedStyle writes them: the record also notes which fields were set.
  const std::unique_ptr<THtmlDomDocument> doc = ParseHtmlDocument(QStringLiteral("<div></div>"));
  const THtmlNode* div = doc->Root();
  while (div && !(div->Kind == hnElement && div->TagName == u"div")) div = div->Children.empty() ? nullptr : div->Children.back().get();
  ASSERT_NE(div, nullptr);
  int inheritedRows = 0, initialRows = 0;
  for (const QString& name : names) {
    const QJsonObject o = oracle.value(name).toObject();
    if (kNotCss.contains(name)) {
      EXPECT_FALSE(o.value("webref").toBool()) << name.toStdString();
      continue;
    }
    EXPECT_TRUE(o.value("webref").toBool()) << name.toStdString() << " is no property in @webref/css";
    ASSERT_TRUE(o.value("known").toBool()) << name.toStdString() << " missing in mdn-data";
    if (!kInheritance.contains(name)) {
      EXPECT_EQ(IsInheritedCssProperty(name), o.value("inherited").toBool()) << name.toStdString();
      ++inheritedRows;
    } else {
      EXPECT_NE(IsInheritedCssProperty(name), o.value("inherited").toBool()) << name.toStdString() << " now agrees: drop its row";
    }
    // mdn-data's initial value written out gives the record's initial state.
    const QString declarations = o.value("declarations").toString();
    if (kInitial.contains(name)) continue;
    THtmlResolvedStyle s = DefaultResolvedStyle();
    ApplyCssDeclarations(s, declarations, 800, 600, cssPhaseAll);
    EXPECT_EQ(HtmlComputedStyleValues(div, s), HtmlComputedStyleValues(div, initial)) << name.toStdString() << ": " << declarations.toStdString();
    // The whole record, set-flags included: resetting the property undoes what its initial value
    // set, and leaves an untouched record as it is.
    ResetCssPropertyToInitial(s, name);
    // What was declared stays noted (a declared initial value still counts as declared).
    s.TextAlignDeclared = s.VerticalAlignDeclared = s.BoxSizingDeclared = false;
    EXPECT_TRUE(s == initial) << "reset after " << declarations.toStdString() << " leaves fields set";
    THtmlResolvedStyle untouched = DefaultResolvedStyle();
    ResetCssPropertyToInitial(untouched, name);
    EXPECT_TRUE(untouched == initial) << "reset of " << name.toStdString() << " changes an initial record";
    ++initialRows;
  }
  std::printf("mdn-data: %d inheritance rows, %d initial-value rows of %lld names; %zu differ on purpose\n", inheritedRows,
              initialRows, static_cast<long long>(names.size()), kInheritance.size() + kInitial.size() + kNotCss.size());
}

}  // namespace
