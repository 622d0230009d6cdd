#pragma once
// The root of a report definition: owns its pages (which own bands and objects), hands out
// unique element names, counts update brackets and reports changes through one callback, holds
// the report-wide settings as a property sheet, the run values of parameters, the base-report
// snapshot, the data sources a band can name (live, SQL through a registered connection, CSV)
// and embedded fonts. Checks raise EzrError (the id check EzrFormatError) before anything
// changes. One thread at a time; no locks.

#include "app/report/ombReport.Core.Data.h"
#include "app/report/ombReport.Core.Model.Elements.h"

#include <functional>

struct TzrSqlSource {
  QString Name;
  QString Connection;
  QString Sql;
};

struct TzrEmbeddedFont {
  QString FileName;  // without folder
  QString Family;
  QByteArray Data;
};

class TzrReport {
public:
  TzrReport();
  ~TzrReport();
  TzrReport(const TzrReport&) = delete;
  TzrReport& operator=(const TzrReport&) = delete;

  // One page with title, page header, master data and page footer bands and their objects.
  static std::unique_ptr<TzrReport> CreateDefault();
  // Frees every page and forgets the name counters; sources, fonts and settings stay.
  void Clear();

  // Change notification.
  std::function<void(TzrReport*)> OnChange;
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void Changed();

  // Identity.
  const QString& Id() const { return FId; }
  const QString& CreatedUtc() const { return FCreatedUtc; }
  const QString& ModifiedUtc() const { return FModifiedUtc; }
  // EzrFormatError for an id that is not a braced GUID; invalid times keep the old ones.
  void SetIdentity(const QString& AId, const QString& ACreatedUtc, const QString& AModifiedUtc);
  void NewIdentity();
  void Touch();

  // Plain settings (no check, no notification, except Title which notifies).
  const QString& Title() const { return FTitle; }
  void SetTitle(const QString& A);
  QString Author, Description, Script, PrinterName;
  QString PrintDuplex = QStringLiteral("none");
  int32_t PrintCopies = 1;
  QString PaperSourceFirst, PaperSourceOther;
  std::vector<TzrReportParameter> Parameters;
  const QString& BaseFile() const { return FBaseFile; }
  void SetBaseFile(const QString& A) { FBaseFile = A; }

  // Pages.
  int PageCount() const { return int(FPages.size()); }
  TzrPage* GetPage(int AIndex) const;  // EzrError outside 0..PageCount-1
  TzrPage* AddPage(const QString& AName = {});
  TzrPage* AddPageLike(const TzrPage* ATemplate);
  void RemovePage(TzrPage* APage);
  int IndexOf(const TzrPage* APage) const;
  bool MovePage(TzrPage* APage, int ADelta);

  // Names.
  QString NewName(const QString& ATypeKey);
  TzrElement* FindElement(const QString& AName) const;
  void RenameElement(TzrElement* AElement, const QString& ANewName);

  // The report's own sheet.
  void GetProperties(TzrPropertyList& AList) const;
  QString GetPropertyValue(const QString& AKey) const;
  bool SetProperty(const QString& AKey, const QString& AValue);
  QStringList StoredExtKeys() const { return {QStringLiteral("parameters")}; }

  // Parameters and their run values.
  bool FindParameter(const QString& AName, TzrReportParameter& AParam) const;
  void SetParameterValue(const QString& AName, const QString& AValue);
  void ClearParameterValues() { FParameterValues.clear(); }
  bool HasParameterValue(const QString& AName) const;
  QString ParameterText(const QString& AName) const;

  // Base report.
  void MarkAllInherited(const QString& ABaseFile);
  void DetachBase();
  bool IsBaseCsvSource(const QString& AName) const;
  bool IsBaseFont(const QString& AFileName) const;

  // A deep, independent copy for rendering; the caller owns it.
  std::unique_ptr<TzrReport> CreateRenderCopy() const;

  // Data sources.
  void RegisterDataSource(const TzrDataSourceRef& ASource);
  void UnregisterDataSource(const QString& AName);
  void AddCsvSource(const QString& AName, const QString& AFileName);
  void RemoveCsvSource(const QString& AName);
  QString CsvSourceFile(const QString& AName) const;
  QStringList CsvSourceNames() const;
  void RegisterConnection(const TzrSqlConnectionRef& AConnection);
  void UnregisterConnection(const QString& AName);
  TzrSqlConnectionRef FindConnection(const QString& AName) const;
  QStringList ConnectionNames() const;
  void AddSqlSource(const QString& AName, const QString& AConnection, const QString& ASql);
  void RemoveSqlSource(const QString& AName);
  QStringList SqlSourceNames() const;
  bool FindSqlSource(const QString& AName, TzrSqlSource& ASource) const;
  QStringList DataSourceNames() const;
  bool HasDataSource(const QString& AName) const;
  // Nil with a message for a missing connection or a failing query; nil without one otherwise.
  TzrDataSourceRef TryFindDataSource(const QString& AName, QString& AError) const;
  TzrDataSourceRef FindDataSource(const QString& AName) const;
  // The SQL parameters of a query, bound from the report's parameter values by type.
  std::vector<TzrSqlParam> SqlParamsFor(const QString& ASql) const;

  // Embedded fonts; the report owns them.
  const TzrEmbeddedFont* EmbedFont(const QString& AFileName, const QByteArray& AData);
  void RemoveEmbeddedFont(const QString& AFamily);
  int EmbeddedFontCount() const { return int(FFonts.size()); }
  const TzrEmbeddedFont* EmbeddedFont(int AIndex) const;  // EzrError outside the list

private:
  friend class TzrElement;
  friend class TzrPage;
  friend class TzrBand;
  void AssignName(TzrElement* AElement, const QString& AName);
  void NoteName(const QString& AName);
  void ForEachElement(const std::function<void(TzrElement*)>& AVisit) const;

  std::vector<std::unique_ptr<TzrEmbeddedFont>> FFonts;
  QString FBaseFile;
  QStringList FBaseCsv;
  QStringList FBaseFonts;
  QString FId;
  QString FTitle = QStringLiteral("Neuer Bericht");
  QString FCreatedUtc;
  QString FModifiedUtc;
  std::vector<std::unique_ptr<TzrPage>> FPages;
  std::map<QString, int32_t> FCounters;
  std::map<QString, TzrDataSourceRef> FDataSources;
  QStringList FCsvSources;
  std::map<QString, QString> FParameterValues;
  std::map<QString, TzrSqlConnectionRef> FConnections;
  std::vector<TzrSqlSource> FSqlSources;
  int32_t FUpdateCount = 0;
};
