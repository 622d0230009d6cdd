#pragma once
// Supplier templates: what one confirmed capture taught about a supplier's invoices (markers
// that identify the supplier, where each field's value and label stand, the line-item
// columns, document-wide settings), their JSON file form and the reduced share form.
//
// Coordinates are normalised layout coordinates (fractions of the page from the top left).
// A template's Id names its file, so only GUID ids (36 lower-case hexadecimal characters with
// four hyphens) are accepted from outside: text with another id is not a template.

#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/model/ombEInvoice.Layout.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

enum TeiMarkerKind : uint8_t { mkVatId, mkIban, mkText };

struct TeiTemplateMarker {
  TeiMarkerKind Kind = mkText;
  QString Value;  // identifiers without blanks; for text the whole line text
  int32_t Page = 0;
  TeiRect R;
  bool operator==(const TeiTemplateMarker&) const = default;
};

struct TeiTemplateFieldRule {
  TeiFieldKey Key = fkDocumentType;
  bool Enabled = true;
  QString LabelText;  // normalised without accent folding; empty when none
  int32_t Page = 0;
  TeiRect Region;
  bool operator==(const TeiTemplateFieldRule&) const = default;
};

struct TeiTemplateColumn {
  TeiLineKey Key = lkPosition;
  double XFrom = 0;
  double XTo = 0;
  bool operator==(const TeiTemplateColumn&) const = default;
};

inline constexpr const char* EiTemplateSchema = "ombEInvoice-template/1";

class TeiTemplate {
public:
  // Empty lists, a new GUID, version 1, now, decimal comma, unknown table top.
  TeiTemplate();

  const std::vector<TeiTemplateMarker>& Markers() const noexcept { return FMarkers; }
  std::vector<TeiTemplateMarker>& Markers() noexcept { return FMarkers; }
  const std::vector<TeiTemplateFieldRule>& Rules() const noexcept { return FRules; }
  std::vector<TeiTemplateFieldRule>& Rules() noexcept { return FRules; }
  const std::vector<TeiTemplateColumn>& Columns() const noexcept { return FColumns; }
  std::vector<TeiTemplateColumn>& Columns() noexcept { return FColumns; }

  QString Id;
  QString Name;
  int32_t Version = 1;
  QDateTime Created;
  QDateTime Modified;
  bool DecimalComma = true;
  bool UsDates = false;
  QString Language;
  double TableTop = -1;
  int32_t TablePage = 0;
  QString TableBottomLabel;
  double FollowPageTop = -1;
  bool HasHeaderRow = false;
  QString DocumentType;
  QString VatCategory;
  QString VatExemptionReason;

  // The first rule of that key; false with an empty record when none.
  bool RuleFor(TeiFieldKey AKey, TeiTemplateFieldRule& ARule) const;
  // Replaces the first rule of the same key, or appends.
  void SetRule(const TeiTemplateFieldRule& ARule);

  TFvJsonValue ToJson() const;
  // Every field from the object; does not look at "schema". Raises EFvJsonError for a list
  // element that is not an object, and Exception for an id that is not a GUID.
  void FromJson(const TFvJsonValue& AJson);
  QString SaveToString() const;
  // Raises Exception "Keine gültige Lieferantenvorlage." for text that is no template.
  void LoadFromString(const QString& AText);
  // UTF-8 with a byte-order mark, written atomically.
  void SaveToFile(const QString& AFileName) const;
  void LoadFromFile(const QString& AFileName);

  // The share form, or nothing without a VAT-id marker (IBANs are never shared).
  std::optional<TFvJsonValue> ToShareJson() const;

private:
  std::vector<TeiTemplateMarker> FMarkers;
  std::vector<TeiTemplateFieldRule> FRules;
  std::vector<TeiTemplateColumn> FColumns;
};

struct TeiTemplateMatch {
  int32_t Found = 0;
  int32_t Total = 0;
  int32_t LabelsOk = 0;
  int32_t LabelsTotal = 0;
  bool Applicable = false;     // the template belongs to the document and its layout fits
  bool LayoutChanged = false;  // it belongs to the document but too few labels stand in place
};

// The template measured against a document's layout.
TeiTemplateMatch EiMatchTemplate(const TeiTemplate& ATemplate, const TeiDocumentLayout& ALayout);

// Key/text storage of templates supplied by the application.
class IeiTemplateStorage {
public:
  virtual ~IeiTemplateStorage() = default;
  virtual QStringList Keys() = 0;
  virtual bool Read(const QString& AKey, QString& AText) = 0;
  virtual void Write(const QString& AKey, const QString& AText) = 0;
  virtual void Delete(const QString& AKey) = 0;
};

// Templates in a folder (one "<id>.json" file each) or in a storage; ids that are not GUIDs
// are refused before any path is formed. No cache: every call reads anew.
class TeiTemplateStore {
public:
  TeiTemplateStore(const QString& ADirectory, std::shared_ptr<IeiTemplateStorage> AStorage);

  const QString& Directory() const noexcept { return FDirectory; }
  IeiTemplateStorage* Storage() const noexcept { return FStorage.get(); }

  // Raises Exception "Keine gültige Lieferantenvorlage." for an id that is not a GUID.
  QString FileNameOf(const QString& AId) const;
  // Template files of the folder moved into the storage; bad files stay.
  int32_t MigrateFiles();
  // Every readable template, sorted by name (A-Z case-insensitive).
  std::vector<std::unique_ptr<TeiTemplate>> List() const;
  // Stores it; Version goes up when it was stored before, Modified becomes now.
  void Save(TeiTemplate& ATemplate);
  void Delete(const QString& AId);
  std::unique_ptr<TeiTemplate> Load(const QString& AId) const;
  // The best applicable (or at least recognised) template as an independent copy; nothing
  // when no template has a marker in the document.
  std::unique_ptr<TeiTemplate> FindBest(const TeiDocumentLayout& ALayout, TeiTemplateMatch& AMatch) const;

private:
  QString FDirectory;
  std::shared_ptr<IeiTemplateStorage> FStorage;
};

// Whether AId is a GUID as template ids are written.
bool EiIsTemplateId(const QString& AId);
// SHA-256 (64 lower-case hex digits) of the upper-cased text's digits and letters A-Z.
QString EiMarkerHash(const QString& AText);
// The normalised label when it is a generic label of the label tables; empty otherwise.
QString EiShareLabel(const QString& AText);
// "sellerVatId" gives "seller_vat_id".
QString EiSnakeCaseName(const QString& AName);

class TeiExtractedInvoice;

// A template learned from a confirmed capture and the document's layout: identifier and
// characteristic-line markers, one rule per captured field with its label, the line-item
// columns and the table top. Raises Exception for a source page the layout lacks where the
// template cannot do without it (identifiers, table top, net total).
std::unique_ptr<TeiTemplate> EiTemplateFromExtraction(const TeiExtractedInvoice& AInvoice, const TeiDocumentLayout& ALayout,
                                                      const QString& AName);
// Appends the marker unless one of the same kind has exactly that value.
void EiAddMarkerOnce(TeiTemplate& ATemplate, const TeiTemplateMarker& AMarker);
// The normalised label printed beside (left of or above) a value on a page; empty when none.
QString EiFindFieldLabel(const TeiDocumentLayout& ALayout, int APage, const TeiRect& AValue);
bool EiIsLabelCandidate(const QString& AText);
bool EiIsKnownLabel(const QString& AText);
