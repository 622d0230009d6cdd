/*
 * Holds report rows in memory and hands them out through a cursor. Rows reach FRows by AddRow,
 * which converts each argument to its field's type, by AddValues as given, or from CSV text. The
 * CSV path splits the text into lines and cells, detects one type per column from all its cells
 * and only then builds the typed rows, so reading works the same for both kinds of source. The SQL
 * parameter scan at the end stands alone and shares no state with the sources.
 */
#include "app/report/ombReport.Core.Data.h"

#include "platform/rtl/FvRtl.Format.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString OutOfRange(int64_t AIndex, int64_t ACount)
{
  return FvFormat("Index %d außerhalb des Bereichs (0–%d).", {AIndex, ACount - 1});
}

bool IsInt64(const QString& AText)
{
  bool ok = false;
  AText.toLongLong(&ok);
  return ok;
}

// A currency value with the point as decimal separator, as it is written.
bool ReadsAsCurrency(const QString& AText)
{
  TzrCurrency ignored;
  return !AText.contains(u',') && ZrTryTextToCurrency(AText, ignored);
}

// The German form of a decimal: every "." removed, the first "," as the point.
QString FromGermanDecimal(QString AText)
{
  // "1.234,56" becomes "1234,56" and then "1234.56". Without a comma the points still go, so "1.5"
  // turns into "15"; ZrParseCsvCell therefore asks for a comma before it uses the result.
  AText.remove(u'.');
  const qsizetype comma = AText.indexOf(u',');
  if (comma >= 0) AText[comma] = u'.';
  return AText;
}

}  // namespace

// FNull is not looked at here: a null argument returns the untouched default FValue, and AddRow
// asks IsNullPointer() separately.
TzrValue TzrConst::Value() const
{
  if (FUnsupported) throw EzrDataError(QStringLiteral("Nicht unterstützter Werttyp."));  // fvtr
  if (FPointer) throw EzrDataError(QStringLiteral("Zeiger als Wert nicht möglich."));  // fvtr
  return FValue;
}

TzrValue ZrConvertToField(const TzrValue& AValue, TzrFieldType AType)
{
  const TzrValueKind k = AValue.Kind;
  switch (AType) {
    case TzrFieldType::zftText:
      return k == TzrValueKind::vkString ? AValue : TzrValue::FromString(AValue.AsText());
    case TzrFieldType::zftInteger: return k == TzrValueKind::vkInt ? AValue : TzrValue::FromInt(AValue.AsInt());
    case TzrFieldType::zftDecimal:
      // Kinds other than these three pass through unchanged, so a decimal field can still hold,
      // for example, a Boolean.
      if (k == TzrValueKind::vkInt || k == TzrValueKind::vkFloat || k == TzrValueKind::vkString)
        return TzrValue::FromDecimal(AValue.AsDecimal());
      return AValue;
    case TzrFieldType::zftFloat: return k == TzrValueKind::vkFloat ? AValue : TzrValue::FromFloat(AValue.AsFloat());
    case TzrFieldType::zftBoolean: return k == TzrValueKind::vkBool ? AValue : TzrValue::FromBool(AValue.AsBool());
    case TzrFieldType::zftDate:
      if (k == TzrValueKind::vkFloat) return TzrValue::FromDate(AValue.F);
      if (k == TzrValueKind::vkString) return TzrValue::FromDate(AValue.AsDate());
      // An integer is not taken as a date number: 45000.0 becomes a date, while the integer 45000
      // stays an integer.
      return AValue;
  }
  return AValue;
}

TzrMemoryDataSource& TzrMemoryDataSource::AddField(const QString& AName, TzrFieldType AType)
{
  FFields.push_back(TzrField{AName, AType});
  return *this;
}

void TzrMemoryDataSource::AddRow(std::initializer_list<TzrConst> AValues)
{
  if (AValues.size() != FFields.size())
    throw EzrDataError(FvFormat("%s: %d Werte für %d Felder.", {FName, int64_t(AValues.size()), int64_t(FFields.size())}));
  // The row is built aside and appended last, so a value that cannot be converted raises without
  // leaving a partial row in FRows.
  std::vector<TzrValue> row;
  row.reserve(AValues.size());
  size_t i = 0;
  for (const TzrConst& c : AValues) {
    const TzrValue value = c.Value();
    // A null argument skips the conversion, which would replace it by a value of the field's type,
    // such as a string in a text field.
    row.push_back(c.IsNullPointer() ? value : ZrConvertToField(value, FFields[i].FieldType));
    ++i;
  }
  FRows.push_back(std::move(row));
}

void TzrMemoryDataSource::AddValues(const std::vector<TzrValue>& AValues)
{
  if (AValues.size() != FFields.size())
    throw EzrDataError(FvFormat("%s: %d Werte für %d Felder.", {FName, int64_t(AValues.size()), int64_t(FFields.size())}));
  FRows.push_back(AValues);
}

TzrField TzrMemoryDataSource::GetField(int32_t AIndex) const
{
  if (AIndex < 0 || size_t(AIndex) >= FFields.size()) throw EzrDataError(OutOfRange(AIndex, int64_t(FFields.size())));
  return FFields[size_t(AIndex)];
}

TzrValue TzrMemoryDataSource::GetValue(int32_t AFieldIndex) const
{
  // The cursor starts at 0, so the first row can be read without calling First(). Behind the end
  // the message names the row: cursor 3 with 3 rows reports index 3 outside 0–2.
  if (Eof() || FIndex < 0) throw EzrDataError(OutOfRange(FIndex, int64_t(FRows.size())));
  const std::vector<TzrValue>& row = FRows[size_t(FIndex)];
  // The index is checked against the row's own length, not against FFields: rows added before a
  // later AddField are not widened, and reading the new field in them raises.
  if (AFieldIndex < 0 || size_t(AFieldIndex) >= row.size()) throw EzrDataError(OutOfRange(AFieldIndex, int64_t(row.size())));
  return row[size_t(AFieldIndex)];
}

std::shared_ptr<TzrCsvDataSource> TzrCsvDataSource::CreateFromFile(const QString& ASourceName, const QString& AFileName)
{
  const QFileInfo info(AFileName);
  if (!info.exists()) throw EzrDataError(FvFormat("CSV-Datei nicht gefunden: %s", {AFileName}));
  // Only a regular file: a FIFO or a device would block or never end.
  if (!info.isFile()) throw EzrDataError(FvFormat("CSV-Datei nicht lesbar: %s", {AFileName}));
  if (info.size() > kZrCsvMaxFileBytes)
    throw EzrDataError(FvFormat("CSV-Datei zu groß (höchstens %d MB): %s", {kZrCsvMaxFileBytes >> 20, AFileName}));
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly)) throw EzrDataError(FvFormat("CSV-Datei nicht lesbar: %s", {AFileName}));
  // One byte more than the bound is requested, so a file that grew after the size check, or whose
  // reported size was too small, is still noticed: 268,435,456 bytes pass, one more is refused.
  const QByteArray bytes = file.read(kZrCsvMaxFileBytes + 1);
  if (bytes.size() > kZrCsvMaxFileBytes)
    throw EzrDataError(FvFormat("CSV-Datei zu groß (höchstens %d MB): %s", {kZrCsvMaxFileBytes >> 20, AFileName}));
  // The constructor is private, so std::make_shared cannot reach it. If LoadText raises, the
  // pointer frees the source and the caller gets none.
  std::shared_ptr<TzrCsvDataSource> source(new TzrCsvDataSource(ASourceName));
  source->FFileName = AFileName;
  source->LoadText(QString::fromUtf8(bytes));
  return source;
}

std::shared_ptr<TzrCsvDataSource> TzrCsvDataSource::FromText(const QString& ASourceName, const QString& AText)
{
  std::shared_ptr<TzrCsvDataSource> source(new TzrCsvDataSource(ASourceName));
  source->LoadText(AText);
  return source;
}

void TzrCsvDataSource::LoadText(const QString& AText)
{
  // Lines blank after trimming at the end are dropped: the text ends with the line holding the
  // last character that is not a blank.
  qsizetype last = AText.size() - 1;
  while (last >= 0 && AText[last].isSpace()) --last;
  if (last < 0) throw EzrDataError(QStringLiteral("CSV ohne Kopfzeile."));  // fvtr
  // Runs on to the end of that last line, because trailing blanks can be separators: in "a<tab>b",
  // "1<tab>" the last non-blank is the 1, and cutting there would leave the row with one cell
  // instead of two.
  qsizetype end = last + 1;
  while (end < AText.size() && AText[end] != u'\r' && AText[end] != u'\n') ++end;
  const QStringView text = QStringView(AText).left(end);

  // Lines end at CR LF, CR or LF.
  qsizetype pos = 0;
  // Returns the next line and moves pos behind its line end, taking CR LF as one. Lines are cut
  // before quotes are looked at, so a quoted cell cannot reach into the next line.
  auto nextLine = [&]() {
    qsizetype i = pos;
    while (i < text.size() && text[i] != u'\r' && text[i] != u'\n') ++i;
    const QStringView line = text.mid(pos, i - pos);
    if (i < text.size() && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    pos = i + 1;
    return line.toString();
  };
  // Counts by the same rule as nextLine, which is then called exactly this many times: "a", CR LF,
  // "b", CR, "c" gives 3. The count is needed before any row is split, for the cell limit below.
  int64_t lineCount = 1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n') ++lineCount;
    else if (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')) ++lineCount;
  }

  const QString header = nextLine();
  // The header alone decides, semicolon before tab before comma: "Name;Preis, netto" has two
  // columns, not three.
  const QChar separator = header.contains(u';') ? u';' : header.contains(u'\t') ? u'\t' : u',';
  QStringList names = ZrSplitCsvLine(header, separator);
  // ZrSplitCsvLine gives up at 10,001 cells, which is just enough to trip this test.
  if (names.size() > kZrCsvMaxColumns)
    throw EzrDataError(FvFormat("CSV mit mehr als %d Spalten.", {kZrCsvMaxColumns}));
  const int64_t columns = names.size();
  // Tested before the rows are split, so oversized input is refused before its cells take memory.
  // Ten columns allow 500,000 data rows.
  if (columns * (lineCount - 1) > kZrCsvMaxCells)
    throw EzrDataError(FvFormat("CSV mit zu vielen Werten: höchstens %d möglich.", {kZrCsvMaxCells}));
  for (qsizetype i = 0; i < names.size(); ++i) {
    names[i] = names[i].trimmed();
    if (names[i].isEmpty()) names[i] = QStringLiteral("Feld%1").arg(i + 1);
  }

  std::vector<QStringList> columnCells(static_cast<size_t>(columns));
  std::vector<QStringList> rows;
  rows.reserve(size_t(lineCount - 1));
  for (int64_t n = 2; n <= lineCount; ++n) {
    QStringList cells = ZrSplitCsvLine(nextLine(), separator);
    // Each line must match the header's cell count. A blank line in the middle counts as one empty
    // cell, so it raises unless the file has a single column. Line numbers start at 1 with the
    // header.
    if (cells.size() != columns)
      throw EzrDataError(FvFormat("CSV Zeile %d: %d Werte, erwartet %d.", {n, int64_t(cells.size()), columns}));
    for (qsizetype c = 0; c < columns; ++c) columnCells[size_t(c)].append(cells[c]);
    rows.push_back(std::move(cells));
  }
  std::vector<TzrFieldType> types;
  // With a header and no data lines each column has no cells, becomes text, and the source is at
  // Eof at once.
  for (qsizetype c = 0; c < columns; ++c) types.push_back(ZrDetectFieldType(columnCells[size_t(c)]));
  columnCells.clear();

  // The members change only from here on, after the checks that can refuse the text.
  FFields.clear();
  FRows.clear();
  for (qsizetype c = 0; c < columns; ++c) FFields.push_back(TzrField{names[c], types[size_t(c)]});
  FRows.reserve(rows.size());
  for (const QStringList& cells : rows) {
    std::vector<TzrValue> row;
    row.reserve(size_t(columns));
    for (qsizetype c = 0; c < columns; ++c) row.push_back(ZrParseCsvCell(cells[c], types[size_t(c)]));
    FRows.push_back(std::move(row));
  }
}

QStringList ZrSplitCsvLine(const QString& ALine, QChar ASeparator)
{
  QStringList cells;
  QString cell;
  bool quoted = false;
  for (qsizetype i = 0; i < ALine.size(); ++i) {
    const QChar c = ALine[i];
    if (quoted) {
      if (c == u'"') {
        // A doubled quote inside quotes stands for one quote: "x;""y""";2 split at the semicolon
        // gives the cells x;"y" and 2.
        if (i + 1 < ALine.size() && ALine[i + 1] == u'"') {
          cell += u'"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        cell += c;
      }
    } else if (c == u'"') {
      quoted = true;
    } else if (c == ASeparator) {
      cells.append(cell);
      cell.clear();
      // One line can hold no more cells than the bound; stop splitting early.
      if (cells.size() > kZrCsvMaxColumns) return cells;
    } else {
      cell += c;
    }
  }
  // The last cell has no separator behind it. An empty line therefore gives one empty cell, "a;"
  // gives two, and an unclosed quote takes the rest of the line.
  cells.append(cell);
  return cells;
}

TzrFieldType ZrDetectFieldType(const QStringList& ACells)
{
  bool any = false, allInteger = true, allDate = true, allDecimal = true;
  for (const QString& raw : ACells) {
    const QString cell = raw.trimmed();
    // Blank cells say nothing about the type; they become Null later in any column.
    if (cell.isEmpty()) continue;
    any = true;
    if (allInteger && !IsInt64(cell)) allInteger = false;
    if (allDecimal) {
      TzrCurrency ignored;
      if (!ZrTryTextToCurrency(FromGermanDecimal(cell), ignored) && !ReadsAsCurrency(cell)) allDecimal = false;
    }
    if (allDate) {
      double ignored = 0;
      if (!ZrTryParseCsvDate(cell, ignored)) allDate = false;
    }
    // Flags only ever fall, so once all three are down no later cell can change the result.
    if (!allInteger && !allDate && !allDecimal) break;
  }
  if (!any) return TzrFieldType::zftText;
  if (allInteger) return TzrFieldType::zftInteger;
  // Must come before the decimal test: without its points "01.02.2024" is the plain digits
  // 01022024, which can pass as a decimal too. A column with "12" and "3,50" fails as integer and
  // date and ends up decimal.
  if (allDate) return TzrFieldType::zftDate;
  if (allDecimal) return TzrFieldType::zftDecimal;
  return TzrFieldType::zftText;
}

TzrValue ZrParseCsvCell(const QString& ACell, TzrFieldType AType)
{
  const QString text = ACell.trimmed();
  if (text.isEmpty()) return TzrValue::Null();
  switch (AType) {
    case TzrFieldType::zftInteger: {
      bool ok = false;
      const qlonglong value = text.toLongLong(&ok);
      // A cell that does not fit the given type is kept as text instead of raising, here and in
      // the cases below. The untrimmed ACell is stored, so its outer blanks survive.
      return ok ? TzrValue::FromInt(value) : TzrValue::FromString(ACell);
    }
    case TzrFieldType::zftDecimal: {
      TzrCurrency value;
      // The comma test keeps "1.5" from being read as 15; without a comma the point is the decimal
      // separator.
      if (text.contains(u',') && ZrTryTextToCurrency(FromGermanDecimal(text), value)) return TzrValue::FromDecimal(value);
      if (ReadsAsCurrency(text) && ZrTryTextToCurrency(text, value)) return TzrValue::FromDecimal(value);
      return TzrValue::FromString(ACell);
    }
    case TzrFieldType::zftDate: {
      double value = 0;
      return ZrTryParseCsvDate(text, value) ? TzrValue::FromDate(value) : TzrValue::FromString(ACell);
    }
    default: return TzrValue::FromString(ACell);
  }
}

bool ZrTryParseCsvDate(const QString& AText, double& AResult)
{
  // The length test keeps short numbers such as "1.25" away from the date parser; "1.2.2024" has
  // exactly the 8 characters needed.
  return AText.size() >= 8 && ZrTryTextToDate(AText, AResult);
}

QStringList ZrSqlParamNames(const QString& ASql)
{
  QStringList names;
  const qsizetype n = ASql.size();
  qsizetype i = 0;
  auto nameChar = [](QChar C) { return C.isLetter() || C.isDigit() || C == u'_'; };
  while (i < n) {
    const QChar c = ASql[i];
    // Strings, quoted identifiers and comments hold no parameters.
    if (c == u'\'' || c == u'"') {
      // A doubled quote needs no case of its own: in 'it''s :x' the first string ends at the
      // second quote and the next one starts a new string at once, so :x stays hidden. An unclosed
      // string hides the rest of the text.
      const qsizetype end = ASql.indexOf(c, i + 1);
      i = end < 0 ? n : end + 1;
      continue;
    }
    if (c == u'-' && i + 1 < n && ASql[i + 1] == u'-') {
      const qsizetype end = ASql.indexOf(u'\n', i + 2);
      i = end < 0 ? n : end + 1;
      continue;
    }
    if (c == u'/' && i + 1 < n && ASql[i + 1] == u'*') {
      const qsizetype end = ASql.indexOf(QStringLiteral("*/"), i + 2);
      i = end < 0 ? n : end + 2;
      continue;
    }
    // In "b::date" the first colon fails because another follows, the second because one precedes
    // it. A name must start with a letter or underscore, so ":1" is no parameter.
    if (c == u':' && i + 1 < n && (i == 0 || ASql[i - 1] != u':') && ASql[i + 1] != u':' &&
        (ASql[i + 1].isLetter() || ASql[i + 1] == u'_')) {
      qsizetype end = i + 1;
      while (end < n && nameChar(ASql[end])) ++end;
      const QString name = ASql.mid(i + 1, end - i - 1);
      // The comparison is case-sensitive, so ":id" and ":ID" give two names.
      if (!names.contains(name)) names.append(name);
      i = end;
      continue;
    }
    ++i;
  }
  return names;
}
