/*
 * Maps a dialog caption to a help topic through a fixed table of German caption beginnings. A
 * lookup folds the caption, then walks the table from the top and compares each beginning in its
 * translated and in its German form. The table holds only German source text, and translation
 * happens during the lookup, so a change of interface language needs no reset here.
 */
#include "app/help/FolvaneApp.HelpCaption.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "platform/rtl/FvRtl.Format.h"

const std::vector<TfvHelpCaptionRow>& FvHelpCaptionTable()
{
  // Order matters where one beginning is the start of another: the longer one has to stand first,
  // as "Kennwortschutz" does before "Kennwort". Translations can overlap in this way even where
  // the German texts do not.
  static const std::vector<TfvHelpCaptionRow> kRows = {
      {"Rechnung (", "erechnung-erstellen"},
      {"Ordnerprüfung", "erechnung-erstellen"},
      {"Text erkennen (OCR)", "texterkennung"},
      {"Preflight", "druckvorstufe"},
      {"PDF/X erzeugen", "druckvorstufe"},
      {"In CMYK umwandeln", "druckvorstufe"},
      {"Endformat und Anschnitt", "druckvorstufe"},
      {"Druckmarken hinzufügen", "druckvorstufe"},
      {"Aktion ausführen", "aktionen"},
      {"Aktionen bearbeiten", "aktionen"},
      {"Aktion bearbeiten", "aktionen"},
      {"Dateigröße verringern", "optimieren"},
      {"Mit Zertifikat verschlüsseln", "kennwort"},
      {"Vergleich", "vergleichen"},
      {"Exportieren", "umwandeln"},
      {"PDF aus Bildern", "umwandeln"},
      {"PDF aus Scanner", "umwandeln"},
      {"Rechnung signieren", "erechnung-erstellen"},
      {"Signatur prüfen", "erechnung-erstellen"},
      {"Medium einfügen", "anhaenge"},
      {"Medien im Dokument", "anhaenge"},
      {"Signieren", "signaturen"},
      {"Zertifizieren", "signaturen"},
      {"Digitale ID erstellen", "signaturen"},
      {"Zertifikat vertrauen", "signaturen"},
      {"Zeitstempel hinzufügen", "signaturen"},
      {"Feld hinzufügen", "formulare"},
      {"Feld bearbeiten", "formulare"},
      {"Kennwortschutz", "kennwort"},
      {"Kennwort", "kennwort"},
      {"Stempel", "stempel"},
      {"In PDF/A umwandeln", "pdfa"},
      {"Kopie als PDF/A speichern", "pdfa"},
      {"Barrierefrei machen (PDF/UA)", "barrierefreiheit"},
      {"Alternativtexte für Abbildungen", "barrierefreiheit"},
      {"Dokument teilen", "seiten"},
      {"Seiten herausziehen", "seiten"},
      {"Bereich abdecken", "schwaerzen"},
      {"Text hinzufügen", "bearbeiten"},
      {"Textfeld", "formulare"},
      {"Notiz", "kommentieren"},
      {"Anmerkung", "kommentieren"},
      {"Lesezeichen", "lesezeichen"},
      {"Rechnung umwandeln", "erechnung"},
      {"Lizenzhinweise", "datenschutz"},
      {"%s aktualisieren", "updates"},
  };
  return kRows;
}

namespace {

// A Unicode case fold, the same under every locale: a Turkish locale must not turn "I" into
// a dotless "ı" and so miss every caption with a capital I.
QString Fold(const QString& AText) { return AText.toCaseFolded(); }

// The translation is looked up with "%s" still in the text, and the product name is put in
// afterwards; "%s aktualisieren" untranslated becomes "Folvane aktualisieren".
QString Filled(const QString& AFormat, bool ATranslate)
{
  const bool product = AFormat.contains(QLatin1StringView("%s"));
  if (ATranslate)
    return product ? FvTrFmt(AFormat, {QStringLiteral("Folvane")}) : FvTr(AFormat);
  return product ? FvFormat(AFormat, {QStringLiteral("Folvane")}) : AFormat;
}

}  // namespace

QString FvHelpTopicForCaption(const QString& ACaption)
{
  const QString caption = Fold(ACaption.trimmed());
  if (caption.isEmpty()) return {};
  for (const TfvHelpCaptionRow& row : FvHelpCaptionTable()) {
    // Captions hold umlauts and are decoded as UTF-8; the topic ids are plain ASCII, so Latin-1 is
    // enough for them.
    const QString beginning = QString::fromUtf8(row.Caption);
    const QString translated = Fold(Filled(beginning, true));
    // An empty translation must be skipped, because every string starts with the empty string and
    // that row would then win for any caption. "Kennwort eingeben" fails on "kennwortschutz" and
    // matches "kennwort".
    if ((!translated.isEmpty() && caption.startsWith(translated)) || caption.startsWith(Fold(Filled(beginning, false))))
      return QString::fromLatin1(row.Topic);
  }
  return {};
}
