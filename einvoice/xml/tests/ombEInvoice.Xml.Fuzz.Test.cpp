// The inputs kept from fuzzing, each with the outcome it must have: the parser's own error or
// a document that writes back into something it parses again.
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <gtest/gtest.h>

static QString KeptPath(const char* AName)
{
  return QStringLiteral(FV_SOURCE_DIR "/einvoice/xml/tests/fuzz/kept/") + QLatin1StringView(AName);
}

struct TKeptCase { const char* Name; const char* File; QString Outcome; };

// What the harness does, with the outcome as text: "ok: <root text>" or the error message.
static QString Replay(const QByteArray& AData)
{
  try {
    const auto doc = TeiXmlDocument::Parse(AData);
    EiDetectSyntax(doc.get());
    const QString text = doc->Root()->Text();
    const auto again = TeiXmlDocument::Parse(doc->SaveToBytes(true));
    EXPECT_EQ(again->Root()->Text(), text);
    return QStringLiteral("ok: ") + text;
  } catch (const EeiXmlError& e) {
    return e.Message();
  }
}

class EiXmlKeptFuzzTest : public testing::TestWithParam<TKeptCase> {};
TEST_P(EiXmlKeptFuzzTest, Replays)
{
  const QByteArray data = FvTestReadFile(KeptPath(GetParam().File));
  ASSERT_FALSE(data.isEmpty()) << GetParam().File;
  EXPECT_EQ(Replay(data), GetParam().Outcome);
}

static const QString kTooDeep = QStringLiteral("XML-Fehler in Zeile 1: Elemente zu tief verschachtelt (mehr als 256 Ebenen)");

const TKeptCase kKeptCases[] = {
    {"DeepNesting", "deep-nesting.xml", kTooDeep},
    {"DeepNestingClosed", "deep-nesting-closed.xml", kTooDeep},
    {"DeepEmptyLeaf", "deep-empty-leaf.xml", kTooDeep},
    {"Utf16OddLength", "utf16-odd-length.xml", "XML-Fehler in Zeile 1: unerwarteter Text außerhalb des Wurzelelements"},
    {"Utf16DeclaredWithoutMark", "utf16-declared-no-mark.xml", QStringLiteral("ok: \u00E4\uFFFD")},
    {"Latin9HighBytes", "latin9-high-bytes.xml", QStringLiteral("ok: \u0080\u009F\u20AC\u0178")},
    {"Cp1252UndefinedBytes", "cp1252-undefined-bytes.xml", QStringLiteral("ok: \u0081\u008D\u008F\u0090\u009D")},
    {"BrokenUtf8", "broken-utf8.xml", "XML-Fehler in Zeile 1: unerwarteter Text außerhalb des Wurzelelements"},
    {"DeclarationUnterminated", "declaration-unterminated.xml", "XML-Fehler in Zeile 1: \"?>\" erwartet"},
    {"LoneSurrogateReference", "lone-surrogate-reference.xml", "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#xDFFF;"},
    {"EntityBomb", "entity-bomb.xml", "XML-Fehler in Zeile 1: unbekannte Entität &c;"},
    // Names are delimiter runs, so an empty local name parses but cannot be written back.
    {"EmptyQualifiedNames", "empty-qualified-names.xml", "XML-Fehler in Zeile 2: Name erwartet"},
};
INSTANTIATE_TEST_SUITE_P(Xml, EiXmlKeptFuzzTest, testing::ValuesIn(kKeptCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiXmlKeptFuzz, EveryKeptInputHasARow)
{
  const QStringList files = QDir(QStringLiteral(FV_SOURCE_DIR "/einvoice/xml/tests/fuzz/kept")).entryList(QDir::Files);
  QStringList listed;
  for (const auto& c : kKeptCases) listed << QString::fromLatin1(c.File);
  for (const QString& f : files) EXPECT_TRUE(listed.contains(f)) << f.toStdString();
}
