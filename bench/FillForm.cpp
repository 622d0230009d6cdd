// deps: fv_pdf_forms fv_pdf_write fv_pdf_core
// Fills the text fields of a form from an FDF file (its /T and /V strings) with generated
// appearances and saves the result in full.
// Usage: FillForm IN.pdf DATA.fdf OUT.pdf
//        FillForm --make N OUT.pdf OUT.fdf   (a blank form with N text fields and its data)
#include "pdf/forms/Folvane.FormFiller.h"
#include "pdf/write/Folvane.Writer.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <cstdio>
#include <cstring>

namespace {

// Writes two files that agree field by field: the form and the FDF data that main's fill path
// reads back. Only a failed FDF write returns 1; errors thrown while the PDF is built or saved
// reach main's handler.
int Make(int ACount, const QString& APdf, const QString& AFdf)
{
  TpdfDocument doc;
  auto form = std::make_unique<TpdfDict>();
  // A borrowed pointer: the loop still appends through it after the form dictionary has moved into
  // the catalog.
  TpdfArray* fields = form->Put(QStringLiteral("Fields"), std::make_unique<TpdfArray>());
  // Size 0 asks for automatic font sizing, and /Helv must match the key under DR's Font dictionary
  // below.
  form->PutText(QStringLiteral("DA"), QStringLiteral("/Helv 0 Tf 0 g"));
  auto helv = std::make_unique<TpdfDict>();
  helv->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
  helv->PutName(QStringLiteral("Subtype"), QStringLiteral("Type1"));
  helv->PutName(QStringLiteral("BaseFont"), QStringLiteral("Helvetica"));
  auto fonts = std::make_unique<TpdfDict>();
  fonts->Put(QStringLiteral("Helv"), PdfAddRef(doc, std::move(helv)));
  form->Put(QStringLiteral("DR"), std::make_unique<TpdfDict>())->Put(QStringLiteral("Font"), std::move(fonts));
  doc.Catalog()->Put(QStringLiteral("AcroForm"), std::move(form));
  QByteArray fdf = "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [\n";
  const int perPage = 25;
  for (int i = 0; i < ACount; ++i) {
    // A page is added when its first field comes up, at i = 0, 25, 50, so 60 fields give three
    // pages.
    if (i % perPage == 0) doc.InsertPage(i / perPage, TpdfRect{0, 0, 612, 792});
    // Rows run from y = 750 down to 750 - 24 * 28 = 78, leaving 8 units between boxes 20 high.
    const double y = 750 - (i % perPage) * 28;
    auto w = std::make_unique<TpdfDict>();
    w->PutName(QStringLiteral("Type"), QStringLiteral("Annot"));
    w->PutName(QStringLiteral("Subtype"), QStringLiteral("Widget"));
    w->PutName(QStringLiteral("FT"), QStringLiteral("Tx"));
    const QString name = QStringLiteral("Feld%1").arg(i + 1);
    w->PutText(QStringLiteral("T"), name);
    w->PutInt(QStringLiteral("F"), 4);
    w->Put(QStringLiteral("Rect"), TpdfArray::FromNumbers({72, y, 400, y + 20}));
    const int32_t num = doc.AddObject(std::move(w));
    // Field and widget are one object, referenced from both the page's annotations and the form's
    // Fields.
    doc.GetPage(i / perPage)->Annotations(true)->Add(std::make_unique<TpdfRef>(num, 0));
    fields->Add(std::make_unique<TpdfRef>(num, 0));
    // Keep this spacing and order: main's pattern expects /T and /V side by side with single
    // blanks.
    fdf += "<< /T (" + name.toLatin1() + ") /V (Wert " + QByteArray::number(i + 1) + " fuer das Formular) >>\n";
  }
  fdf += "] >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
  doc.SaveToFile(APdf);
  QFile f(AFdf);
  if (!f.open(QIODevice::WriteOnly) || f.write(fdf) != fdf.size()) return 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  try {
    if (argc == 5 && std::strcmp(argv[1], "--make") == 0)
      return Make(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    if (argc != 4) {
      std::fprintf(stderr, "usage: FillForm IN.pdf DATA.fdf OUT.pdf | FillForm --make N OUT.pdf OUT.fdf\n");
      return 2;
    }
    QFile f(QString::fromLocal8Bit(argv[2]));
    if (!f.open(QIODevice::ReadOnly)) return 1;
    // Latin-1 maps each byte to one character, so no input byte can fail to decode.
    const QString fdf = QString::fromLatin1(f.readAll());
    auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]));
    TpdfFormFiller filler(doc.get());
    // Captures end at the first closing parenthesis; "/T (Feld1) /V (Wert 1 fuer das Formular)"
    // yields the name Feld1 and its value.
    static const QRegularExpression kPair(QStringLiteral("/T \\(([^)]*)\\) /V \\(([^)]*)\\)"));
    int filled = 0;
    // Counts the pairs matched in the data, so a file without matches still saves and prints 0.
    for (auto it = kPair.globalMatch(fdf); it.hasNext(); ++filled) {
      const auto m = it.next();
      filler.SetText(m.captured(1), m.captured(2));
    }
    filler.Finish();
    doc->SaveToFile(QString::fromLocal8Bit(argv[3]));
    std::printf("%d fields\n", filled);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
