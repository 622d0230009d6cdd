/*
 * Reads legal texts through one replaceable reader, derives a versions string and digests from
 * them, and compares that string with the one kept in the settings. Nothing read is cached, so a
 * new reader takes effect on the next call. Recording stores exactly what the version builder
 * returns, which lets the acceptance check be a plain text comparison.
 */
#include "app/shell/FolvaneApp.Legal.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Modules.h"
#include "app/shell/FolvaneApp.Settings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

TfvLegalReader& Reader()
{
  static TfvLegalReader reader;
  return reader;
}

QString ReadEntry(const QString& AName)
{
  return Reader() ? Reader()(AName) : FvResourceText(AName);
}

QString EntryName(TfvLegalDoc ADoc, const QString& ALang)
{
  // For example, ldTerms with "de" gives "LEGAL_AGB_DE".
  return QStringLiteral("LEGAL_") + FvLegalDocKey(ADoc).toUpper() + u'_' + ALang.toUpper();
}

QString Sha256Hex(const QString& AText)
{
  return QString::fromLatin1(QCryptographicHash::hash(AText.toUtf8(), QCryptographicHash::Sha256).toHex());
}

}  // namespace

void FvLegalSetReader(TfvLegalReader AReader) { Reader() = std::move(AReader); }

QString FvLegalDocKey(TfvLegalDoc ADoc)
{
  // The key is part of entry names, the lookup in "LEGAL_INFO" and the stored versions, so
  // changing it asks every user again.
  return ADoc == ldLicense ? QStringLiteral("lizenzbedingungen") : QStringLiteral("agb");
}

QString FvLegalVersions()
{
  const QJsonDocument info = QJsonDocument::fromJson(ReadEntry(QStringLiteral("LEGAL_INFO")).toUtf8());
  // Missing or malformed JSON ends here with empty text, which FvLegalNeedsAcceptance takes as
  // nothing to accept.
  if (!info.isObject()) return {};
  const QJsonObject root = info.object();
  QStringList parts;
  for (TfvLegalDoc doc : {ldLicense, ldTerms}) {
    const QString key = FvLegalDocKey(doc);
    if (!root.value(key).isObject()) continue;
    const QJsonValue version = root.value(key).toObject().value(QStringLiteral("version"));
    parts.append(key + u'=' + (version.isString() ? version.toString() : QString()));
  }
  return parts.join(u';');
}

QString FvLegalLanguage(const QString& ACode)
{
  const QString code = (ACode.isEmpty() ? FvLanguageCurrent() : ACode).toLower();
  if (code == u"de") return code;
  // Only the licence decides, so both documents are always shown in one language.
  if (ReadEntry(EntryName(ldLicense, code)).isEmpty()) return QStringLiteral("en");
  return code;
}

QString FvLegalHtml(TfvLegalDoc ADoc, const QString& ACode)
{
  // A language with a licence but no terms still passes FvLegalLanguage; its terms then come out
  // in German.
  const QString text = ReadEntry(EntryName(ADoc, FvLegalLanguage(ACode)));
  return text.isEmpty() ? ReadEntry(EntryName(ADoc, QStringLiteral("de"))) : text;
}

QString FvLegalDigests()
{
  const QString lang = FvLegalLanguage(QString());
  QString result;
  for (TfvLegalDoc doc : {ldLicense, ldTerms})
    result += FvLegalDocKey(doc) + u'=' + Sha256Hex(ReadEntry(EntryName(doc, QStringLiteral("de")))) + u'/' +
              lang + u':' + Sha256Hex(FvLegalHtml(doc, lang)) + u';';
  return result;
}

QString FvLegalAcceptedVersions()
{
  return FvSettings().GetString(QStringLiteral("rechtliches.akzeptiert"), QString());
}

bool FvLegalNeedsAcceptance()
{
  const QString versions = FvLegalVersions();
  // Any difference counts, even an older version: accepted "lizenzbedingungen=2;agb=1" against
  // shipped "lizenzbedingungen=1;agb=1" asks again.
  return !versions.isEmpty() && versions != FvLegalAcceptedVersions();
}

void FvLegalRecordAcceptance()
{
  TfvSettings& s = FvSettings();
  s.SetString(QStringLiteral("rechtliches.akzeptiert"), FvLegalVersions());
  s.SetString(QStringLiteral("rechtliches.akzeptiert.zeit"),
              QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  // The digests follow the interface language at this moment, so record before that language
  // changes.
  s.SetString(QStringLiteral("rechtliches.akzeptiert.sha256"), FvLegalDigests());
}
