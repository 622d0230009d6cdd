#include "pdf/core/Folvane.Objects.h"

#include <QIODevice>

// First cut: the interface links; the bodies follow.
static void NotYet() { throw EInternalError(QStringLiteral("Noch nicht verfügbar.")); }

QString TpdfObject::ToPdfString() const { NotYet(); return {}; }
QByteArray TpdfObject::ToPdfBytes() const { NotYet(); return {}; }

std::unique_ptr<TpdfObject> TpdfNull::Clone() const { return std::make_unique<TpdfNull>(); }
void TpdfNull::WriteTo(TpdfOutput&) const { NotYet(); }
std::unique_ptr<TpdfObject> TpdfBool::Clone() const { return std::make_unique<TpdfBool>(FValue); }
void TpdfBool::WriteTo(TpdfOutput&) const { NotYet(); }
std::unique_ptr<TpdfNumber> TpdfNumber::CreateInt(int64_t AValue) { return std::unique_ptr<TpdfNumber>(new TpdfNumber(true, AValue, 0)); }
std::unique_ptr<TpdfNumber> TpdfNumber::CreateReal(double AValue) { return std::unique_ptr<TpdfNumber>(new TpdfNumber(false, 0, AValue)); }
std::unique_ptr<TpdfObject> TpdfNumber::Clone() const { return std::unique_ptr<TpdfNumber>(new TpdfNumber(FIsInt, FInt, FReal)); }
void TpdfNumber::WriteTo(TpdfOutput&) const { NotYet(); }
std::unique_ptr<TpdfString> TpdfString::CreateText(const QString&) { NotYet(); return {}; }
std::unique_ptr<TpdfString> TpdfString::FromAscii(const QString&) { NotYet(); return {}; }
std::unique_ptr<TpdfObject> TpdfString::Clone() const { return std::make_unique<TpdfString>(FBytes, FHex); }
void TpdfString::WriteTo(TpdfOutput&) const { NotYet(); }
QString TpdfString::AsText() const { NotYet(); return {}; }
std::unique_ptr<TpdfObject> TpdfName::Clone() const { return std::make_unique<TpdfName>(FValue); }
void TpdfName::WriteTo(TpdfOutput&) const { NotYet(); }
std::unique_ptr<TpdfObject> TpdfArray::Clone() const { NotYet(); return {}; }
void TpdfArray::WriteTo(TpdfOutput&) const { NotYet(); }
TpdfObject* TpdfArray::GetItem(int32_t AIndex) { return FItems.at(AIndex).get(); }
const TpdfObject* TpdfArray::GetItem(int32_t AIndex) const { return FItems.at(AIndex).get(); }
void TpdfArray::Insert(int32_t, std::unique_ptr<TpdfObject>) { NotYet(); }
void TpdfArray::Delete(int32_t) { NotYet(); }
void TpdfArray::Put(int32_t, std::unique_ptr<TpdfObject>) { NotYet(); }
std::unique_ptr<TpdfObject> TpdfArray::Extract(int32_t) { NotYet(); return {}; }
TpdfArray& TpdfArray::AddInt(int64_t) { NotYet(); return *this; }
TpdfArray& TpdfArray::AddReal(double) { NotYet(); return *this; }
TpdfArray& TpdfArray::AddName(const QString&) { NotYet(); return *this; }
int32_t TpdfArray::IndexOf(const TpdfObject*) const { NotYet(); return -1; }
double TpdfArray::NumberAt(int32_t, double ADefault) const { NotYet(); return ADefault; }
std::unique_ptr<TpdfArray> TpdfArray::FromNumbers(std::span<const double>) { NotYet(); return {}; }
void TpdfArray::AddObject(std::unique_ptr<TpdfObject> AObject) { FItems.push_back(std::move(AObject)); }
std::unique_ptr<TpdfObject> TpdfDict::Clone() const { NotYet(); return {}; }
void TpdfDict::WriteTo(TpdfOutput&) const { NotYet(); }
int32_t TpdfDict::IndexOf(QAnyStringView) const { NotYet(); return -1; }
TpdfObject* TpdfDict::Get(QAnyStringView) { NotYet(); return nullptr; }
const TpdfObject* TpdfDict::Get(QAnyStringView) const { NotYet(); return nullptr; }
void TpdfDict::Remove(QAnyStringView) { NotYet(); }
std::unique_ptr<TpdfObject> TpdfDict::Extract(QAnyStringView) { NotYet(); return {}; }
void TpdfDict::PutInt(const QString&, int64_t) { NotYet(); }
void TpdfDict::PutReal(const QString&, double) { NotYet(); }
void TpdfDict::PutName(const QString&, const QString&) { NotYet(); }
void TpdfDict::PutBool(const QString&, bool) { NotYet(); }
void TpdfDict::PutText(const QString&, const QString&) { NotYet(); }
void TpdfDict::PutRef(const QString&, int32_t, int32_t) { NotYet(); }
QString TpdfDict::NameValue(QAnyStringView, const QString& ADefault) const { NotYet(); return ADefault; }
int64_t TpdfDict::IntValue(QAnyStringView, int64_t ADefault) const { NotYet(); return ADefault; }
double TpdfDict::NumberValue(QAnyStringView, double ADefault) const { NotYet(); return ADefault; }
bool TpdfDict::BoolValue(QAnyStringView, bool ADefault) const { NotYet(); return ADefault; }
QString TpdfDict::TextValue(QAnyStringView, const QString& ADefault) const { NotYet(); return ADefault; }
bool TpdfDict::IsType(QAnyStringView) const { NotYet(); return false; }
const QString& TpdfDict::GetKey(int32_t AIndex) const { return FEntries.at(AIndex).Key; }
TpdfObject* TpdfDict::GetValueAt(int32_t AIndex) { return FEntries.at(AIndex).Value.get(); }
const TpdfObject* TpdfDict::GetValueAt(int32_t AIndex) const { return FEntries.at(AIndex).Value.get(); }
void TpdfDict::PutObject(const QString& AKey, std::unique_ptr<TpdfObject> AValue) { FEntries.push_back({AKey, std::move(AValue)}); }
TpdfStream::TpdfStream(std::unique_ptr<TpdfDict> ADict, QByteArray AData)
  : FDict(ADict ? std::move(ADict) : std::make_unique<TpdfDict>()), FData(std::move(AData)) {}
std::unique_ptr<TpdfObject> TpdfStream::Clone() const { NotYet(); return {}; }
void TpdfStream::WriteTo(TpdfOutput&) const { NotYet(); }
std::unique_ptr<TpdfObject> TpdfRef::Clone() const { return std::make_unique<TpdfRef>(FNum, FGen); }
void TpdfRef::WriteTo(TpdfOutput&) const { NotYet(); }

TpdfOutput::TpdfOutput(QIODevice* AStream) : FStream(AStream) {}
void TpdfOutput::WriteBytes(const QByteArray&) { NotYet(); }
void TpdfOutput::WriteBytes(const QByteArray&, int32_t, int32_t) { NotYet(); }
void TpdfOutput::WriteRaw(const QString&) { NotYet(); }
void TpdfOutput::WriteAscii(std::string_view) { NotYet(); }
int64_t TpdfOutput::Position() const { return FStream->pos(); }
void TpdfOutput::Write(const char*, int64_t) { NotYet(); }

QByteArray PdfAsciiBytes(const QString&) { NotYet(); return {}; }
QString PdfBytesToString(const QByteArray& ABytes) { return QString::fromLatin1(ABytes); }
QString PdfBytesToStringRange(const QByteArray& ABytes, int32_t AStart, int32_t ACount) { return QString::fromLatin1(ABytes.mid(AStart, ACount)); }
bool PdfBytesEqual(const QByteArray& A, const QByteArray& B) { return A == B; }
QString PdfFormatNumber(double) { NotYet(); return {}; }
QString PdfEscapeName(const QString&) { NotYet(); return {}; }
QString PdfDecodeDocText(const QByteArray&) { NotYet(); return {}; }
bool PdfDocEncodeChar(char16_t, uint8_t&) { NotYet(); return false; }
QByteArray PdfEncodeText(const QString&) { NotYet(); return {}; }
