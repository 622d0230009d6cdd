/*
 * Reads, checks and prints PDF/A flavours and turns validation findings into text. Flavours come
 * from free text through TryParse, from constants through Make, or from a document's XMP through
 * PdfAFlavourOfDocument. IsValid decides for both readers whether part and letter go together; it
 * compares capital letters, so each way in raises the case first. Code and Name turn a flavour
 * back into text with a lower-case letter.
 */
#include "pdf/pdfa/Folvane.PdfA.h"

#include "pdf/pdfa/Folvane.Metadata.h"

TpdfAFlavour TpdfAFlavour::Make(int32_t APart, QChar ALevel)
{
  TpdfAFlavour result;
  result.Part = APart;
  result.Level = (ALevel >= u'a' && ALevel <= u'z') ? QChar(ALevel.unicode() - u'a' + u'A') : ALevel;
  return result;
}

bool TpdfAFlavour::TryParse(const QString& AText, TpdfAFlavour& AFlavour)
{
  QString rest = AText.trimmed().toUpper();
  // The removals run one after the other over the whole text, so an inner dash goes too:
  // "PDF/A-3b" and "3-B" both end as "3B".
  for (const char* drop : {"PDF/A-", "PDFA-", "PDFA", "-"}) rest.remove(QLatin1String(drop));
  AFlavour = TpdfAFlavour();
  if (rest.isEmpty() || rest[0] < u'1' || rest[0] > u'4') return false;
  AFlavour.Part = rest[0].unicode() - u'0';
  if (rest.size() >= 2) AFlavour.Level = rest[1];
  // A third character fails although part and level are already stored: "3BX" gives false and
  // leaves 3 and B in AFlavour.
  return rest.size() <= 2 && AFlavour.IsValid();
}

bool TpdfAFlavour::IsValid() const
{
  switch (Part) {
  case 1: return Level == u'A' || Level == u'B';
  case 2:
  case 3: return Level == u'A' || Level == u'B' || Level == u'U';
  case 4: return Level.isNull() || Level == u'E' || Level == u'F';
  default: return false;
  }
}

QString TpdfAFlavour::Code() const
{
  QString result = QString::number(Part);
  if (!Level.isNull()) result += Level.toLower();
  return result;
}

QString TpdfAFlavour::Name() const { return QStringLiteral("PDF/A-") + Code(); }

QString TpdfAIssue::Rule() const
{
  return Test > 0 ? Clause + u'-' + QString::number(Test) : Clause;
}

TpdfAOptions TpdfAOptions::Default()
{
  TpdfAOptions result;
  result.Part = 3;
  result.Conformance = QStringLiteral("B");
  result.Producer = QStringLiteral("Folvane");
  return result;
}

std::vector<TpdfAFlavour> PdfAFlavours()
{
  return {TpdfAFlavour::Make(1, u'A'), TpdfAFlavour::Make(1, u'B'), TpdfAFlavour::Make(2, u'A'),
          TpdfAFlavour::Make(2, u'B'), TpdfAFlavour::Make(2, u'U'), TpdfAFlavour::Make(3, u'A'),
          TpdfAFlavour::Make(3, u'B'), TpdfAFlavour::Make(3, u'U'), TpdfAFlavour::Make(4, QChar()),
          TpdfAFlavour::Make(4, u'E'), TpdfAFlavour::Make(4, u'F')};
}

bool PdfAFlavourOfDocument(TpdfDocument& ADocument, TpdfAFlavour& AFlavour)
{
  const QString xmp = TpdfMetadata::XmpOf(ADocument);
  bool ok = false;
  int32_t part = TpdfMetadata::XmpValue(xmp, QStringLiteral("pdfaid:part")).trimmed().toInt(&ok);
  // A missing or unreadable part becomes 0, which IsValid refuses; AFlavour is filled either way.
  if (!ok) part = 0;
  const QString level = TpdfMetadata::XmpValue(xmp, QStringLiteral("pdfaid:conformance")).toUpper();
  AFlavour = TpdfAFlavour();
  AFlavour.Part = part;
  if (!level.isEmpty()) AFlavour.Level = level[0];
  return AFlavour.IsValid();
}

QString PdfAIssuesText(const std::vector<TpdfAIssue>& AIssues)
{
  QString result;
  for (const TpdfAIssue& issue : AIssues) result += issue.Clause + QStringLiteral(": ") + issue.Message + QStringLiteral("\r\n");
  return result;
}
