// The PDF/A validator against the veraPDF corpus: each file's name says pass or fail and
// names the clause, its folder the flavour. For the clauses our groups judge, a fail file must
// give a finding of that clause and a pass file none. A fixed table must agree; the agreement
// over every file of those clauses is printed per part.
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/tests/Pdfa.Test.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace {

// Each corpus file takes the same path: ReadCorpusName turns its path into flavour, clause and
// expected verdict, Judged looks the clause up in kJudged, and Agrees loads the document, runs
// PdfAValidate and compares. The parameterised test finds a file by its stem and asserts each of
// these steps. The tally walks the whole tree instead, passes over files that the first two steps
// refuse, and prints its ratios without putting a threshold on them. Judged and Agrees rely on the
// fields that ReadCorpusName fills, so it has to succeed first.
QString VeraDir() { return FvTestCorpusDir() + QStringLiteral("/veraPDF-corpus"); }

// Clauses whose checks are built, per part.
const char* const kJudged[5] = {
    "",
    ",6.1.2,6.1.3,6.1.10,6.1.12,6.2.2,6.2.3.2,6.2.3.3,6.2.4,6.2.5,6.2.6,6.2.7,6.2.8,6.2.9,6.2.10,6.4,6.5.2,6.5.3,"
    "6.6.1,6.6.2,6.7.3,6.7.5,6.7.9,6.7.11,6.9,6.3.2,6.3.3.1,6.3.3.2,6.3.3.3,6.3.4,6.3.5,6.3.6,6.3.7,6.3.8,6.1.11,6.8.2.2,"
    "6.8.3.3,6.8.3.4,6.8.4,",
    ",6.1.2,6.1.3,6.1.7.2,6.1.10,6.1.12,6.1.13,6.2.2,6.2.3,6.2.4.2,6.2.4.3,6.2.4.4,6.2.5,6.2.6,6.2.8.1,6.2.9.1,"
    "6.2.9.2,6.2.9.3,6.2.10,6.3.1,6.3.2,6.3.3,6.4.1,6.4.2,6.5.1,6.5.2,6.10,6.11,6.6.2.1,6.6.2.3.1,6.6.4,"
    "6.2.11.2,6.2.11.3.1,6.2.11.3.2,6.2.11.4.1,6.2.11.4.2,6.2.11.5,6.2.11.6,6.2.11.7.2,6.2.11.8,6.2.8.3,6.8,6.9,6.7.2.2,"
    "6.7.3.3,6.7.3.4,6.7.4,",
    ",6.1.2,6.1.3,6.1.7.2,6.1.10,6.1.12,6.1.13,6.2.2,6.2.3,6.2.4.2,6.2.4.3,6.2.4.4,6.2.5,6.2.6,6.2.8.1,6.2.9.1,"
    "6.2.9.2,6.2.9.3,6.2.10,6.3.1,6.3.2,6.3.3,6.4.1,6.4.2,6.5.1,6.5.2,6.10,6.11,6.6.2.1,6.6.2.3.1,6.6.4,"
    "6.2.11.2,6.2.11.3.1,6.2.11.3.2,6.2.11.4.1,6.2.11.4.2,6.2.11.5,6.2.11.6,6.2.11.7.2,6.2.11.8,6.2.8.3,6.8,6.9,6.7.2.2,"
    "6.7.3.3,6.7.3.4,6.7.4,",
    ",6.1.2,6.1.3,6.1.6.2,6.1.9,6.1.11,6.1.12,6.2.2,6.2.3,6.2.4.2,6.2.4.3,6.2.4.4,6.2.5,6.2.7.1,6.2.8.1,6.2.8.2,"
    "6.2.9,6.3.1,6.3.2,6.3.3,6.4.1,6.4.2,6.6.1,6.6.3,6.11,6.12,6.7.2.1,6.7.3,6.2.10.2,6.2.10.3.1,6.2.10.3.2,"
    "6.2.10.4.1,6.2.10.5,6.2.10.6,6.2.10.7,6.2.10.9,6.2.7.3,6.9,6.10,",
};

// Meaningful only after ReadCorpusName has returned true. Clause is in the dotted form "6.1.2", as
// in kJudged and in the validator's findings, and Fail is the verdict expected from the name, not
// one that was computed.
struct TCorpusFile {
  QString Path;
  TpdfAFlavour Flavour;
  QString Clause;
  bool Fail = false;
};

// Flavour from the folder (PDF_A-2b), clause and verdict from the name (...6-1-2-t01-fail-a).
bool ReadCorpusName(const QString& APath, TCorpusFile& AFile)
{
  // The slashes on both sides make the whole folder name count: "/PDF_A-2b/" yields "2b" and
  // "/PDF_A-4/" yields "4", the letter being optional.
  static const QRegularExpression folder(QStringLiteral("/PDF_A-(\\d[a-z]?)/"));
  // Anchored at the end but not at the start, so any text may precede the clause.
  // "6-1-2-t01-fail-a.pdf" gives "6-1-2" and "fail"; the test number is matched but not kept.
  static const QRegularExpression name(QStringLiteral("(\\d+(?:-\\d+)*)-t\\d+-(pass|fail)-[a-z]+\\.pdf$"));
  const auto f = folder.match(APath);
  const auto n = name.match(APath);
  // The match checks stand before TryParse, so captured(1) is read only from a successful match.
  // Path, Clause and Fail stay untouched when this returns false.
  if (!f.hasMatch() || !n.hasMatch() || !TpdfAFlavour::TryParse(f.captured(1), AFile.Flavour)) return false;
  AFile.Path = APath;
  AFile.Clause = n.captured(1).replace(u'-', u'.');
  AFile.Fail = n.captured(2) == u"fail";
  return true;
}

bool Judged(const TCorpusFile& AFile)
{
  // The commas around the clause force a whole entry to match: a bare "6.1.1" would also be found
  // inside "6.1.10". Part is used directly as the index, so it must lie between 0 and 4.
  return QString::fromLatin1(kJudged[AFile.Flavour.Part]).contains(u',' + AFile.Clause + u',');
}

// Whether our verdict on the file's clause matches its name; ANote tells what we found.
bool Agrees(const TCorpusFile& AFile, QString& ANote)
{
  bool found = false;
  try {
    auto doc = TpdfDocument::LoadFromFile(AFile.Path);
    // The corpus names some rules by a sub-clause of their own: 6.2.9.1 for test 1 of 6.2.9;
    // the images of 6.2.8.1 are every test of 6.2.8.
    for (const TpdfAIssue& issue : PdfAValidate(*doc, AFile.Flavour))
      if (issue.Clause == AFile.Clause || issue.Clause + QStringLiteral(".%1").arg(issue.Test) == AFile.Clause ||
          (AFile.Clause == u"6.2.8.1" && issue.Clause == u"6.2.8")) {
        // The loop goes on after a hit, so ANote ends up with the last matching finding. If
        // nothing matches it stays as the caller passed it, which is why a fail file that we miss
        // has an empty note.
        found = true;
        ANote = issue.Rule() + QStringLiteral(" ") + issue.Message;
      }
  } catch (const Exception& e) {
    // A file that raises counts as disagreeing whatever its name says; a fail file does not pass
    // merely because loading it broke.
    ANote = QStringLiteral("raised: ") + e.Message();
    return false;
  }
  // A pass file agrees when found is false, a fail file when it is true. Findings of other clauses
  // do not enter into it, so a pass file for 6.1.2 may still break another rule.
  return found == AFile.Fail;
}

// Name becomes part of the test's name, Folder is the flavour folder below VeraDir, and Stem is
// the tail of the file name without ".pdf".
struct TCorpusCase { const char* Name; const char* Folder; const char* Stem; };
class PdfACorpusTest : public testing::TestWithParam<TCorpusCase> {};

// The file of the flavour folder whose name ends in the stem ("6-1-2-t01-fail-a").
QString FindCorpusFile(const char* AFolder, const char* AStem)
{
  const QString suffix = QString::fromLatin1(AStem) + QStringLiteral(".pdf");
  QDirIterator it(VeraDir() + u'/' + QLatin1String(AFolder), {QStringLiteral("*.pdf")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // The space in front keeps the stem from matching the tail of a longer clause:
    // "6-1-2-t01-fail-a" would otherwise also fit a name ending in "6-6-1-2-t01-fail-a.pdf".
    if (path.endsWith(u' ' + suffix)) return path;
  }
  return QString();
}

TEST_P(PdfACorpusTest, VerdictOnClauseMatchesName)
{
  const QString path = FindCorpusFile(GetParam().Folder, GetParam().Stem);
  if (path.isEmpty()) FV_TEST_MISSING("corpus file missing: " << GetParam().Stem);
  TCorpusFile file;
  // Has to stop the test on failure, because Judged indexes kJudged with the part that is parsed
  // here.
  ASSERT_TRUE(ReadCorpusName(path, file));
  ASSERT_TRUE(Judged(file)) << "clause not judged: " << file.Clause.toStdString();
  QString note;
  EXPECT_TRUE(Agrees(file, note)) << note.toStdString();
}

// Names must be unique and consist of letters, digits and underscores, since googletest builds the
// test names from them. A stem whose clause is not in kJudged fails the assertion in the test
// rather than being passed over.
const TCorpusCase kCorpusCases[] = {
    {"A1b_HeaderLine_Fail", "PDF_A-1b", "6-1-2-t01-fail-a"},
    {"A1b_HeaderLine_Pass", "PDF_A-1b", "6-1-2-t01-pass-a"},
    {"A1b_BinaryComment_Fail", "PDF_A-1b", "6-1-2-t02-fail-a"},
    {"A1b_TrailerId_Pass", "PDF_A-1b", "6-1-3-t01-pass-a"},
    {"A1b_LastTrailerWithoutId_Fail", "PDF_A-1b", "6-1-3-t01-fail-a"},
    {"A1b_LzwFilter_Fail", "PDF_A-1b", "6-1-10-t01-fail-a"},
    {"A1b_OutputIntent_Pass", "PDF_A-1b", "6-2-2-t01-pass-a"},
    {"A1b_OutputIntentProfile_Fail", "PDF_A-1b", "6-2-2-t03-fail-a"},
    {"A1b_InfoTitle_Fail", "PDF_A-1b", "6-7-3-t02-fail-a"},
    {"A1b_InfoTitle_Pass", "PDF_A-1b", "6-7-3-t02-pass-a"},
    {"A1b_Utf32Packet_Pass", "PDF_A-1b", "6-7-9-t04-pass-n"},
    {"A1b_PdfaidPart_Fail", "PDF_A-1b", "6-7-11-t02-fail-a"},
    {"A2b_HeaderLine_Fail", "PDF_A-2b", "6-1-2-t01-fail-a"},
    {"A2b_OutputIntents_Fail", "PDF_A-2b", "6-2-3-t02-fail-a"},
    {"A2b_XpacketBytes_Fail", "PDF_A-2b", "6-6-2-1-t01-fail-a"},
    {"A2b_PredefinedSchema_Pass", "PDF_A-2b", "6-6-2-3-1-t01-pass-f"},
    {"A2b_Pdfaid_Pass", "PDF_A-2b", "6-6-4-t01-pass-a"},
    {"A2b_IntegerLimit_Fail", "PDF_A-2b", "6-1-13-t01-fail-a"},
    {"A4_HeaderLine_Fail", "PDF_A-4", "6-1-2-t01-fail-a"},
    {"A4_DataAfterEof_Fail", "PDF_A-4", "6-1-3-t03-fail-a"},
    {"A4_DataAfterEof_Pass", "PDF_A-4", "6-1-3-t03-pass-a"},
    {"A4_InfoPieceInfo_Fail", "PDF_A-4", "6-1-3-t04-fail-a"},
    {"A4_Requirements_Fail", "PDF_A-4", "6-12-t01-fail-a"},
    {"A4f_Conformance_Fail", "PDF_A-4f", "6-7-3-t01-fail-a"},
    {"A1b_AnnotationFlags_Fail", "PDF_A-1b", "6-5-3-t01-fail-a"},
    {"A2b_UnknownOperator_Fail", "PDF_A-2b", "6-2-2-t01-fail-a"},
    {"A2b_ExtGState_Fail", "PDF_A-2b", "6-2-5-t01-fail-a"},
    {"A2b_FormXObjectPS_Fail", "PDF_A-2b", "6-2-9-1-t01-fail-a"},
    {"A2b_DeviceRgbOnPage_Fail", "PDF_A-2b", "6-2-4-3-t01-fail-a"},
    {"A2b_DeviceRgbOnPage_Pass", "PDF_A-2b", "6-2-4-3-t01-pass-a"},
    {"A2b_FontWidths_Fail", "PDF_A-2b", "6-2-11-5-t01-fail-a"},
    {"A2b_AnnotationFlags_Fail", "PDF_A-2b", "6-3-2-t01-fail-a"},
    {"A2b_AnnotationAppearance_Fail", "PDF_A-2b", "6-3-3-t01-fail-a"},
    {"A2b_Action_Fail", "PDF_A-2b", "6-5-1-t01-fail-a"},
    {"A4_MissingResource_Fail", "PDF_A-4", "6-2-2-t03-fail-a"},
    {"A4_AdditionalActions_Fail", "PDF_A-4", "6-6-3-t01-fail-a"},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfACorpusTest, testing::ValuesIn(kCorpusCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Prints the agreement per part over every file of the judged clauses; FV_PDFA_CORPUS_VERBOSE
// lists the files that disagree.
TEST(PdfACorpus, AgreementPerPart)
{
  if (!QDir(VeraDir()).exists()) FV_TEST_MISSING("no veraPDF corpus at " << VeraDir().toStdString());
  std::map<int32_t, std::pair<int32_t, int32_t>> tally;  // part -> agreeing, judged
  // Keeps the conformance levels apart, for example 1a from 1b, which the tally per part adds
  // together.
  std::map<QString, std::pair<int32_t, int32_t>> byFlavour;
  // Only the presence of the variable counts; setting it to an empty value turns the listing on
  // too.
  const bool verbose = qEnvironmentVariableIsSet("FV_PDFA_CORPUS_VERBOSE");
  QDirIterator it(VeraDir(), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    TCorpusFile file;
    // Short-circuiting matters here: Judged may look at the flavour only once the name has been
    // read. Skipped files enter neither number of the ratio.
    if (!ReadCorpusName(it.next(), file) || !Judged(file)) continue;
    QString note;
    const bool agrees = Agrees(file, note);
    // The bindings are references into the maps, so the increments below change the stored counts.
    // A key seen for the first time starts at zero for both.
    auto& [agreeing, judged] = tally[file.Flavour.Part];
    auto& [flavourAgreeing, flavourJudged] = byFlavour[file.Flavour.Name()];
    ++judged;
    ++flavourJudged;
    if (agrees) {
      ++agreeing;
      ++flavourAgreeing;
    } else if (verbose) {
      std::printf("disagree %s: %s\n", file.Path.mid(VeraDir().size() + 1).toUtf8().constData(), note.toUtf8().constData());
    }
  }
  for (int32_t part = 1; part <= 4; ++part) {
    const auto [agreeing, judged] = tally[part];
    // A part without judged files prints 0.0% instead of dividing by zero, and 100.0 makes the
    // division a floating-point one.
    std::printf("PDF/A-%d: %d of %d files of the judged clauses agree (%.1f%%)\n", part, agreeing, judged,
                judged ? 100.0 * agreeing / judged : 0.0);
  }
  for (const auto& [name, counts] : byFlavour)
    std::printf("  %s: %d of %d\n", name.toUtf8().constData(), counts.first, counts.second);
  ASSERT_FALSE(tally.empty());
}

}  // namespace
