#pragma once
// Runs the JavaScript of an interactive form against one document: the document-level scripts
// once, and the Calculate, Format, Keystroke and Validate scripts of the fields. Scripts see the
// form through host objects (Doc, app, util, event, one object per field name) and a prelude of
// the standard form functions. Values scripts produce are written through a form filler, so
// appearances follow every change. A host serves one operation and is then freed.
//
// Every public operation runs on one step budget, script errors become messages, and the
// JavaScript name tree is walked breadth first with each node once (bounded).
// Threads: one at a time, as the document.
#include "pdf/core/Folvane.Document.h"
#include "pdf/forms/Folvane.Fields.h"
#include "pdf/forms/Folvane.FormFiller.h"
#include "pdf/script/Folvane.Script.Engine.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Most JavaScript name tree nodes visited.
constexpr int kPdfMaxScriptNameNodes = 10000;
// Event scripts nested at least this deep no longer format the values they store.
constexpr int kPdfFormatDepth = 4;

// The form functions every host evaluates after its host objects exist.
extern const char* const kPdfFormPrelude;

class TpdfFormScript {
public:
  explicit TpdfFormScript(TpdfDocument* ADocument);
  // Writes the fonts of appearances built by scripts into the document.
  ~TpdfFormScript();
  TpdfFormScript(const TpdfFormScript&) = delete;
  TpdfFormScript& operator=(const TpdfFormScript&) = delete;

  const QStringList& Messages() const { return FMessages; }
  TjsEngine& Engine() { return *FEngine; }

  QString FieldScript(const QString& AName, const QString& AKey);
  // The number of field values changed.
  int32_t Calculate();
  QString FormatValue(const QString& AName, const QString& AValue);
  bool CheckValue(const QString& AName, const QString& AValue, QString& AMessage);
  bool CheckValue(const QString& AName, const QString& AValue, QString& AMessage, QString& ANewValue);
  bool SetValue(const QString& AName, const QString& AValue, QString& AMessage);

private:
  class TOperation;
  void ReloadFields();
  const TpdfField* FindField(const QString& AName) const;
  QString ActionScript(TpdfObject* AAction);
  TjsValue FieldValue(const TpdfField& AField) const;
  void SetFieldValue(const QString& AName, const TjsValue& AValue);
  bool RunEvent(const QString& ACode, const QString& AName, const QString& AEvent, const TjsValue& AValue,
                TjsValue& ANewValue);
  void RunDocumentScripts();
  void InitHost();
  TjsValue FieldObject(const QString& AName);
  bool FieldGet(const QString& AName, const QString& AProp, TjsValue& AValue);
  bool FieldSet(const QString& AName, const QString& AProp, const TjsValue& AValue);
  int32_t CalculateNow();

  TpdfDocument* FDoc;
  std::unique_ptr<TjsEngine> FEngine;
  std::unique_ptr<TpdfFormFiller> FFiller;
  std::vector<TpdfField> FFields;
  QHash<QString, TjsObject*> FFieldObjs;
  QStringList FMessages;
  TjsObject* FDocObj = nullptr;
  TjsObject* FEvent = nullptr;
  int32_t FDepth = 0;
  bool FCalculating = false;
  int32_t FChanged = 0;
};

// Sets a text field's value the way a viewer would: keystroke and validate scripts may refuse
// it (false, with their messages), an accepted value is stored with its formatted appearance
// and the form recalculated.
bool PdfSetFieldValueScripted(TpdfDocument& ADocument, const QString& AName, const QString& AValue,
                              QString& AMessage);
