// Every declaration the style tests write (in style blocks, style attributes and declaration
// lists of their string literals) judged by npm css-tree's lexer: the declaration reader takes
// what css-tree calls valid and ignores what it calls invalid. Where it differs on purpose, the
// row says why.
#include "html/css/FvHtml.CssDeclarations.h"
#include "html/css/FvHtml.CssStyle.h"
#include "html/dom/FvHtml.StyleText.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// The string literals of a test source, adjacent ones joined, escapes read.
QStringList StringLiterals(const QString& ASource)
{
  static const QRegularExpression run(QStringLiteral(R"re((?:(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*"\s*)+)re"));
  static const QRegularExpression piece(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
  QStringList out;
  for (auto m = run.globalMatch(ASource); m.hasNext();) {
    QString text;
    for (auto p = piece.globalMatch(m.next().captured()); p.hasNext();) text += p.next().captured(1);
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i] != u'\\' || i + 1 >= text.size()) {
        plain += text[i];
        continue;
      }
      const QChar c = text[++i];
      plain += c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c;
    }
    out << plain;
  }
  return out;
}

// The declarations of one literal: its blocks, its style attributes, or itself when it starts
// like a declaration.
QStringList Declarations(const QString& ALiteral)
{
  static const QRegularExpression block(QStringLiteral(R"re(\{([^{}]*)\})re"));
  static const QRegularExpression attribute(QStringLiteral(R"re(style\s*=\s*(?:"([^"]*)"|'([^']*)'))re"));
  static const QRegularExpression start(QStringLiteral(R"re(^\s*[a-zA-Z-]+\s*:)re"));
  QStringList texts;
  for (auto m = block.globalMatch(ALiteral); m.hasNext();) texts << m.next().captured(1);
  for (auto m = attribute.globalMatch(ALiteral); m.hasNext();) {
    const QRegularExpressionMatch a = m.next();
    texts << a.captured(1) + a.captured(2);
  }
  if (texts.isEmpty() && start.match(ALiteral).hasMatch()) texts << ALiteral;
  static const QRegularExpression name(QStringLiteral(R"re(^[a-z][a-z-]*$)re"));
  QStringList out;
  for (const QString& text : texts)
    for (const QString& p : SplitStyleTextPieces(text, u';')) {
      const qsizetype colon = FindStyleTextColon(p);
      if (colon < 0) continue;
      const QString n = p.first(colon).trimmed().toLower(), v = p.sliced(colon + 1).simplified();
      if (name.match(n).hasMatch() && !v.isEmpty() && !v.contains(u'\n')) out << n + QStringLiteral(": ") + v;
    }
  return out;
}

// A record in which the properties the tests use hold other values than initially, so that a
// declaration of the initial value also shows in one of the two records.
THtmlResolvedStyle Contrast()
{
  THtmlResolvedStyle s = DefaultResolvedStyle();
  ApplyCssDeclarations(s,
                       u"display: inline-block; color: #123456; background-color: #654321; font-size: 33px; "
                       "font-weight: bold; font-style: italic; font-family: Contrast; line-height: 3; margin: 7px; "
                       "padding: 7px; border: 7px dotted #123456; width: 77px; height: 77px; text-align: right; "
                       "white-space: pre; text-decoration: underline; overflow: hidden; visibility: hidden; "
                       "position: absolute; float: left; vertical-align: middle; text-indent: 7px; "
                       "letter-spacing: 7px; word-spacing: 7px; text-transform: uppercase; list-style-type: square; "
                       "list-style-image: url(contrast.png); max-height: 7px; z-index: 7; overflow-y: hidden; border-collapse: collapse; "
                       "fill: #123456; stroke: #123456",
                       800, 600, cssPhaseAll);
  return s;
}

bool Accepted(const QString& ADeclaration)
{
  static const THtmlResolvedStyle bases[] = {DefaultResolvedStyle(), Contrast()};
  for (const THtmlResolvedStyle& base : bases) {
    THtmlResolvedStyle s = base;
    ApplyCssDeclarations(s, ADeclaration, 800, 600, cssPhaseAll);
    if (!(s == base)) return true;
  }
  return false;
}

// Declarations read differently from css-tree on purpose.
const char* const kFromParent = "inherit and unset of an inherited property (color: currentcolor and a padding's inherit too) "
                                "take the parent's value, and this record has no parent, so they leave it as it is";
const std::map<QString, const char*> kDiffers = {
    {"color: inherit", kFromParent},
    {"color: InHeRiT", kFromParent},
    {"color: unset", kFromParent},
    {"color: currentcolor", kFromParent},
    {"text-decoration: inherit", kFromParent},
    {"line-height: inherit", kFromParent},
    {"fill: inherit", kFromParent},
    {"padding: inherit", kFromParent},
    {"padding-left: inherit", kFromParent},
    {"overflow-y: visible", "the record has one clipping flag for both axes: a visible axis keeps the other axis's clipping"},
};

TEST(CssDeclarationsOracle, TestDeclarationsAreReadAsCssTreeJudgesThem)
{
  FV_REQUIRE_TOOL("node");
  std::set<QString> declarations;
  static const QRegularExpression placeholder(QStringLiteral("%[0-9]"));
  const QDir tests(QStringLiteral(FV_SOURCE_DIR "/html/css/tests"));
  int files = 0;
  for (const QString& f : tests.entryList({QStringLiteral("*.Test.cpp")}, QDir::Files, QDir::Name)) {
    if (f.contains(QLatin1String(".Oracle."))) continue;  // their literals are the peers' scripts
    ++files;
    for (const QString& literal : StringLiterals(QString::fromUtf8(FvTestReadFile(tests.filePath(f)))))
      for (const QString& d : Declarations(literal))
        // var() is read only when the cascade resolves it; custom properties have no grammar.
        // Texts with QString::arg() places are completed only when the test runs.
        if (!d.startsWith(QLatin1String("--")) && !d.contains(QLatin1String("var(")) && !d.contains(placeholder)) declarations.insert(d);
  }
  ASSERT_GT(files, 5);
  QStringList lines;
  for (const QString& d : declarations) lines << QString(d).remove(QRegularExpression(QStringLiteral(R"re(\s*!\s*important\s*$)re"),
                                                                                      QRegularExpression::CaseInsensitiveOption));
  qputenv("NODE_PATH", FvTestNpmRoot().toLocal8Bit());
  const TFvToolResult r = FvTestRunTool(QStringLiteral("node"), {QStringLiteral(FV_SOURCE_DIR "/html/css/tests/oracles/css-tree-lexer.js")},
                                        lines.join(u'\n').toUtf8());
  const QJsonObject oracle = QJsonDocument::fromJson(r.Stdout).object();
  if (oracle.isEmpty()) FV_TEST_MISSING("npm css-tree missing: " << r.Stderr.toStdString());
  int valid = 0, agree = 0, row = 0;
  for (const QString& d : declarations) {
    const QJsonValue verdict = oracle.value(lines[row++]);
    const bool isValid = verdict.isBool() && verdict.toBool();
    valid += isValid;
    const bool ours = Accepted(d);
    agree += ours == isValid;
    if (kDiffers.contains(d)) {
      EXPECT_NE(ours, isValid) << d.toStdString() << " now agrees: drop its row";
      continue;
    }
    EXPECT_EQ(ours, isValid) << d.toStdString() << (isValid ? " is valid CSS" : " is not valid CSS: ")
                             << (isValid ? "" : verdict.toString().toStdString());
  }
  std::printf("css-tree: %zu declarations from %d test files, %d valid; the reader agrees on %d; %zu differ on purpose\n",
              declarations.size(), files, valid, agree, kDiffers.size());
}

}  // namespace
