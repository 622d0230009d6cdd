#pragma once
// Setting AcroForm field values with appearance streams that show them, and flattening the
// form into page content.
//
// A filler keeps the field list between calls (one read, one widget-to-page map) and updates
// its records as it changes values; it reads the list again when the document's object table
// changed behind its back, or after Invalidate (callers that add, remove or rename fields in
// place call it). Names are matched exactly first; the case of A to Z is ignored only when no
// field has the exact name.
//
// Ownership: the document is borrowed; the font set is owned only when the filler made it.
// Errors: EpdfError with the German messages below, raised before anything is written; errors
// of the object model pass through. Threads: as the document.

#include "pdf/forms/Folvane.Fields.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class TpdfWriterFonts;
class TpdfWriterFont;

// Font size (0 when absent) and RGB fill colour of a default appearance string.
struct TpdfDefaultAppearance {
  double Size = 0;
  double R = 0;
  double G = 0;
  double B = 0;
};

TpdfDefaultAppearance PdfParseDefaultAppearance(const QString& ADA);

class TpdfFormFiller {
public:
  // AFonts null: the filler makes and owns its own font set.
  explicit TpdfFormFiller(TpdfDocument* ADocument, TpdfWriterFonts* AFonts = nullptr);
  ~TpdfFormFiller();
  TpdfFormFiller(const TpdfFormFiller&) = delete;
  TpdfFormFiller& operator=(const TpdfFormFiller&) = delete;

  // Writes the fonts the appearances use; call once after the last setter.
  void Finish();

  void SetText(const QString& AName, const QString& AValue);
  void SetTextDisplay(const QString& AName, const QString& AValue, const QString& ADisplay);
  void SetChoice(const QString& AName, const QString& AValue);
  void SetChecked(const QString& AName, bool AChecked);
  void SetRadio(const QString& AName, const QString& AExportValue);
  // Draws every visible widget's appearance into its page (one new content stream per page),
  // removes the widgets from the pages and the AcroForm from the catalog.
  void Flatten();

  // Reads the field list again at the next call.
  void Invalidate() { FValid = false; }
  // The field by name (exact, then ignoring the case of A to Z); nullptr when none. The record
  // belongs to the filler and is valid until the next change of the list.
  const TpdfField* FindField(const QString& AName);
  // The password value a setter kept in memory (password fields store no V).
  QString PasswordValue(const QString& AName) const { return FPasswords.value(AName); }

private:
  TpdfField* Find(const QString& AName);
  TpdfField& Require(const QString& AName);
  void Reload();
  void Touched();
  void StoreText(TpdfField& AField, const QString& AValue);
  void BuildTextAppearance(const TpdfField& AField, TpdfWidget& AWidget, const QString& AText);
  void BuildCheckAppearance(TpdfWidget& AWidget, const QString& AOnState);
  void ClearNeedAppearances();
  TpdfWriterFont* FieldFont();

  TpdfDocument* FDocument;
  TpdfWriterFonts* FFonts;
  std::unique_ptr<TpdfWriterFonts> FOwnedFonts;
  TpdfWriterFont* FFont = nullptr;

  std::vector<TpdfField> FFields;
  QHash<QString, int32_t> FExact;   // first field of each full name
  QHash<QString, int32_t> FFolded;  // first field of each name with A to Z lowered
  QHash<QString, QString> FPasswords;
  bool FValid = false;
  uint64_t FEditSeen = 0;
};
