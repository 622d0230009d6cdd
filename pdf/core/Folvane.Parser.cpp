#include "pdf/core/Folvane.Parser.h"

// First cut: the interface links; the bodies follow.
static void NotYet() { throw EInternalError(QStringLiteral("Noch nicht verfügbar.")); }

bool TpdfToken::IsKeyword(std::string_view AWord) const
{
  return Kind == tkKeyword && Text == QLatin1StringView(AWord.data(), qsizetype(AWord.size()));
}

TpdfLexer::TpdfLexer(QByteArray AData, int32_t AStart, int32_t ALimit)
  : FData(std::move(AData)), FBytes(FData.constData()), FPos(AStart), FLimit(ALimit)
{
  if (FLimit < 0 || FLimit > FData.size()) FLimit = int32_t(FData.size());
}
void TpdfLexer::SkipWhite() { NotYet(); }
TpdfToken TpdfLexer::NextToken() { TpdfToken t; NextToken(t); return t; }
void TpdfLexer::NextToken(TpdfToken& AToken) { ReadToken(AToken, true); }
TpdfToken TpdfLexer::PeekToken() { const int32_t p = FPos; TpdfToken t = NextToken(); FPos = p; return t; }
bool TpdfLexer::AtEnd() { SkipWhite(); return FPos >= FLimit; }
void TpdfLexer::ReadToken(TpdfToken&, bool) { NotYet(); }
void TpdfLexer::ReadLiteralString(TpdfToken&) { NotYet(); }
void TpdfLexer::ReadHexString(TpdfToken&) { NotYet(); }
void TpdfLexer::ReadName(TpdfToken&) { NotYet(); }
void TpdfLexer::ReadWord(TpdfToken&, bool) { NotYet(); }

TpdfParser::TpdfParser(QByteArray AData, int32_t AStart, int32_t ALimit)
  : FOwnedLexer(std::make_unique<TpdfLexer>(std::move(AData), AStart, ALimit)), FLexer(FOwnedLexer.get()) {}
TpdfParser::TpdfParser(TpdfLexer* ALexer) : FLexer(ALexer) {}
TpdfParser::~TpdfParser() = default;
std::unique_ptr<TpdfObject> TpdfParser::ParseObject() { NotYet(); return {}; }
std::unique_ptr<TpdfObject> TpdfParser::ParseIndirect(int32_t&, int32_t&) { NotYet(); return {}; }
std::unique_ptr<TpdfObject> TpdfParser::ParseValue(TpdfToken&, int) { NotYet(); return {}; }
std::unique_ptr<TpdfObject> TpdfParser::ParseArray(int) { NotYet(); return {}; }
std::unique_ptr<TpdfObject> TpdfParser::ParseDictOrStream(int) { NotYet(); return {}; }
std::unique_ptr<TpdfObject> TpdfParser::ParseNumberOrRef(TpdfToken&) { NotYet(); return {}; }
QByteArray TpdfParser::ReadStreamData(TpdfDict&) { NotYet(); return {}; }

int32_t PdfFindBytes(const QByteArray&, QByteArrayView, int32_t, int32_t) { NotYet(); return -1; }
int32_t PdfFindBytesBack(const QByteArray&, QByteArrayView, int32_t) { NotYet(); return -1; }
