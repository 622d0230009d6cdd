#pragma once
// The PDF/UA-1 validator: reads the raw objects of an opened document (catalog, structure
// dictionaries, content streams, annotations and fields; not the structure tree classes) and
// returns findings keyed "clause-test" of the accessibility rules, merged with the findings of
// the PDF/A validator's accessibility mode. It only reads the document.
//
// Errors: a non-conforming document never raises; errors of the object layer propagate.
// Threads: one validator per run on the caller's thread; the document must not change meanwhile.

#include "pdf/pdfa/Folvane.PdfA.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TpdfDocument;
class TpdfObject;
class TpdfDict;

// The marked-content state in force at one content operator.
struct TUAMc {
  bool Tagged = false;
  bool Artifact = false;
  bool Lang = false;
  TpdfDict* Elem = nullptr;
};

class TUAValidator {
public:
  explicit TUAValidator(TpdfDocument& ADocument);
  TUAValidator(const TUAValidator&) = delete;
  TUAValidator& operator=(const TUAValidator&) = delete;

  // Every check group once, then the merge with the PDF/A findings; one run per object.
  std::vector<TpdfAIssue> Run();
  // The only way a finding is recorded: a known rule counts up, a new one is appended.
  void AddIssue(const QString& ARule, const QString& AMessage);
  // Appends findings of another validator, adding counts of rules already present.
  void MergeIssues(const std::vector<TpdfAIssue>& AIssues);
  const std::vector<TpdfAIssue>& Issues() const { return FIssues; }

  // Check groups, in the order Run calls them.
  void CheckFile();
  void CheckCatalog();
  void CheckXmp();
  void CheckOutlines();
  void LoadStructure();
  void CheckElements();
  void CheckHeadings();
  void ScanPages();
  void CheckAnnotations();
  void CheckFields();
  void CheckTable(TpdfDict* ATable);

  // Queries on the loaded structure.
  const std::vector<TpdfDict*>& Elements() const { return FElems; }
  TpdfDict* AsDict(TpdfObject* AObject);
  QString ElemType(TpdfDict* AElem);
  QString RoleMapTarget(const QString& AName);
  QString RoleStandardType(const QString& AName);
  QString ElemStandardType(TpdfDict* AElem) { return AElem ? RoleStandardType(ElemType(AElem)) : QString(); }
  QString RedefinedStandardType(TpdfDict* AElem);
  bool IsCircularRole(TpdfDict* AElem);
  std::vector<TpdfDict*> StructKids(TpdfDict* AElem);
  std::vector<TpdfDict*> EffectiveKids(TpdfDict* AElem);
  std::vector<QString> KidStandardTypes(TpdfDict* AElem);
  QString ParentStandardType(TpdfDict* AElem);
  bool IsInStructTree(TpdfDict* AElem);
  bool HasLangInChain(TpdfDict* AElem);
  TpdfObject* FindAttribute(TpdfDict* AElem, const QString& AOwner, const QString& AKey, int32_t AKind);
  TpdfDict* ParentTreeElem(int64_t AKey, int64_t AIndex);
  bool CatalogLang() const { return FCatalogLang; }

  static bool IsValidLangTag(const QString& AText);
  static bool IsStandardType(const QString& AName);
  static bool IsGroupingType(const QString& AName);
  static int32_t NumberedHeadingLevel(const QString& AType);

private:
  bool StringEntry(TpdfDict* ADict, const char16_t* AKey, QString& AText);
  bool HasStringEntry(TpdfDict* ADict, const char16_t* AKey);
  void CheckLang(TpdfObject* AValue);
  void CheckPdfuaidProperty(const QHash<QString, QString>& AMap, const QString& APrefix, const QString& ALocal,
                            const QString& AValue, bool& AFound);
  bool LacksLang(TpdfDict* AElem) { return !FCatalogLang && !HasLangInChain(AElem); }
  bool IsSingleWidgetObjr(TpdfDict* AElem);
  int64_t CellSpan(TpdfDict* ACell, const QString& AKey);
  void ScanContent(const QByteArray& AData, TpdfDict* AResources, TpdfDict* AOwner, TUAMc AState, int32_t ADepth);
  void ReportContent(const TUAMc& AState, bool AText);
  void CheckMediaClips(TpdfObject* AObject, int32_t ADepth);
  void CheckFieldTree(TpdfObject* AObject, int32_t ADepth);
  QString FieldTU(TpdfDict* AAnnot);
  TpdfObject* SearchAttribute(TpdfObject* AObject, const QString& AOwner, const QString& AKey, int32_t AKind,
                              int32_t ADepth);

  TpdfDocument& FDoc;
  std::vector<TpdfAIssue> FIssues;
  QHash<QString, int32_t> FIndex;
  bool FCatalogLang = false;
  TpdfDict* FRoleMap = nullptr;
  TpdfDict* FClassMap = nullptr;
  TpdfDict* FRootDict = nullptr;
  std::vector<TpdfDict*> FElems;
  std::unordered_map<int64_t, TpdfObject*> FParentTree;
  std::unordered_map<const TpdfObject*, int32_t> FFormUse;
  std::unordered_set<const TpdfObject*> FFormSeen;
  std::unordered_set<const TpdfObject*> FScanning;
  QHash<QString, QString> FStdCache;
};

// Validates the document; an empty result means no rule was violated.
std::vector<TpdfAIssue> PdfUAValidate(TpdfDocument& ADocument);
// The "pdfuaid:part" of the document's XMP (0 when absent or not a number); true when above 0.
bool PdfUAPartOf(TpdfDocument& ADocument, int32_t& APart);
