/*
 * Supports the accessibility dialogs' data: it offers document languages, finds figures without
 * alternative text, stores texts for them and flattens forms. FvFiguresWithoutAlt and
 * FvSetFigureAlts each build their own structure tree and are linked only by position in the list
 * of figures. The document's structure must therefore not change between the two calls, or texts
 * land on other figures. Writing happens between BeginChange and EndChange, and the change is
 * closed on failure too.
 */
#include "app/commands/FolvaneApp.PdfUAFigures.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/forms/Folvane.FormFiller.h"
#include "pdf/structure/Folvane.StructTree.h"

namespace {

// Lists figures in the order of AllElements; an alternative text of blanks only counts as missing.
// The pointers come from ATree, so the tree has to outlive the list.
std::vector<TpdfStructElement*> FiguresWithoutAlt(TpdfStructTree& ATree)
{
  std::vector<TpdfStructElement*> list;
  for (TpdfStructElement* e : ATree.AllElements())
    if (e->StandardType() == u"Figure" && (!e->HasAlt() || e->Alt().trimmed().isEmpty())) list.push_back(e);
  return list;
}

}  // namespace

QStringList FvPdfUALanguageChoices()
{
  return {QStringLiteral("de-DE – Deutsch"),        QStringLiteral("de-AT – Deutsch (Österreich)"),
          QStringLiteral("de-CH – Deutsch (Schweiz)"), QStringLiteral("en-GB – English"),
          QStringLiteral("en-US – English (US)"),   QStringLiteral("fr-FR – Français"),
          QStringLiteral("it-IT – Italiano"),       QStringLiteral("es-ES – Español"),
          QStringLiteral("nl-NL – Nederlands"),     QStringLiteral("pl-PL – Polski"),
          QStringLiteral("cs-CZ – Čeština"),        QStringLiteral("da-DK – Dansk"),
          QStringLiteral("sv-SE – Svenska"),        QStringLiteral("nb-NO – Norsk"),
          QStringLiteral("fi-FI – Suomi"),          QStringLiteral("pt-PT – Português"),
          QStringLiteral("hu-HU – Magyar"),         QStringLiteral("ro-RO – Română"),
          QStringLiteral("el-GR – Ελληνικά"),       QStringLiteral("ru-RU – Русский"),
          QStringLiteral("uk-UA – Українська"),     QStringLiteral("tr-TR – Türkçe"),
          QStringLiteral("hr-HR – Hrvatski"),       QStringLiteral("sl-SI – Slovenščina")};
}

// The part before the first blank: "de-AT – Deutsch (Österreich)" gives "de-AT", and a bare tag
// comes back unchanged.
QString FvPdfUALanguageOf(const QString& AText) { return AText.trimmed().section(u' ', 0, 0); }

QString FvPdfUAPreselectedChoice(const QString& ADocLanguage)
{
  const QStringList choices = FvPdfUALanguageChoices();
  for (const QString& c : choices) {
    const QString tag = FvPdfUALanguageOf(c);
    // Matches the full tag or a bare two-letter language. The first hit wins, so the order of the
    // choices matters: "de" selects de-DE and "en" selects en-GB. Without a match the first choice
    // is returned.
    if (tag.compare(ADocLanguage, Qt::CaseInsensitive) == 0 ||
        tag.left(2).compare(ADocLanguage, Qt::CaseInsensitive) == 0)
      return c;
  }
  return choices.first();
}

std::vector<int32_t> FvFiguresWithoutAlt(TfvDocument& ADoc)
{
  TpdfStructTree tree(&FvPdfOf(ADoc));
  std::vector<int32_t> pages;
  for (TpdfStructElement* e : FiguresWithoutAlt(tree)) {
    const std::vector<int32_t> on = e->Pages();
    // Page numbers are one-based here; 0 marks a figure that has no page.
    pages.push_back(on.empty() ? 0 : on.front() + 1);
  }
  return pages;
}

void FvSetFigureAlts(TfvDocument& ADoc, const QStringList& AAlts)
{
  TpdfStructTree tree(&FvPdfOf(ADoc));
  const std::vector<TpdfStructElement*> figures = FiguresWithoutAlt(tree);
  bool any = false;
  // Texts are paired with figures by position, and surplus entries on either side are ignored. A
  // blank text skips its figure but still uses up its position, so later texts stay aligned.
  for (size_t i = 0; i < figures.size() && qsizetype(i) < AAlts.size(); ++i) {
    const QString text = AAlts[qsizetype(i)].trimmed();
    if (text.isEmpty()) continue;
    figures[i]->SetAlt(text);
    any = true;
  }
  // Without a single usable text no change is opened, so no empty undo step appears.
  if (!any) return;
  ADoc.BeginChange();
  try {
    tree.Save();
  } catch (...) {
    // EndChange is needed on this path as well, since the change would otherwise stay open after
    // the exception.
    ADoc.EndChange();
    throw;
  }
  ADoc.EndChange();
}

void FvFlattenForm(TfvDocument& ADoc)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  ADoc.BeginChange();
  try {
    // The filler lives inside the try block, so it is destroyed before EndChange whether
    // flattening succeeds or throws.
    TpdfFormFiller filler(&pdf);
    filler.Flatten();
    filler.Finish();
  } catch (...) {
    ADoc.EndChange();
    throw;
  }
  ADoc.EndChange();
}
