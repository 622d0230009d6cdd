#include "platform/rtl/FvRtl.Json.h"

#include "platform/rtl/FvRtl.Format.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <utility>

// ---------------------------------------------------------------------------------------------
// Values

namespace {

// JSON number grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
// Returns the length of the number at the start of [p, end), 0 when there is none.
size_t ScanNumber(const char* p, const char* end) noexcept
{
  const char* s = p;
  auto digit = [&](const char* q) { return q < end && *q >= '0' && *q <= '9'; };
  if (p < end && *p == '-') ++p;
  if (!digit(p)) return 0;
  if (*p == '0') {
    ++p;
  } else {
    while (digit(p)) ++p;
  }
  if (p < end && *p == '.') {
    ++p;
    if (!digit(p)) return 0;
    while (digit(p)) ++p;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (!digit(p)) return 0;
    while (digit(p)) ++p;
  }
  return size_t(p - s);
}

}  // namespace

TFvJsonValue TFvJsonValue::Bool(bool AValue)
{
  TFvJsonValue v;
  v.FKind = AValue ? TFvJsonKind::jkTrue : TFvJsonKind::jkFalse;
  return v;
}

TFvJsonValue TFvJsonValue::Number(int64_t AValue)
{
  TFvJsonValue v;
  v.FKind = TFvJsonKind::jkNumber;
  v.FText = QString::number(AValue);
  return v;
}

TFvJsonValue TFvJsonValue::Number(double AValue)
{
  if (!std::isfinite(AValue)) return TFvJsonValue();
  TFvJsonValue v;
  v.FKind = TFvJsonKind::jkNumber;
  v.FText = QString::number(AValue, 'g', QLocale::FloatingPointShortest);
  return v;
}

TFvJsonValue TFvJsonValue::NumberText(const QString& AText)
{
  const QByteArray t = AText.toLatin1();
  if (t.isEmpty() || ScanNumber(t.constData(), t.constData() + t.size()) != size_t(t.size()))
    throw EFvJsonError(FvFormat("„%s“ ist keine JSON-Zahl.", {AText}));
  TFvJsonValue v;
  v.FKind = TFvJsonKind::jkNumber;
  v.FText = AText;
  return v;
}

TFvJsonValue TFvJsonValue::String(const QString& AValue)
{
  TFvJsonValue v;
  v.FKind = TFvJsonKind::jkString;
  v.FText = AValue;
  return v;
}

TFvJsonValue TFvJsonValue::Array()
{
  TFvJsonValue v;
  v.FKind = TFvJsonKind::jkArray;
  return v;
}

TFvJsonValue TFvJsonValue::Object()
{
  TFvJsonValue v;
  v.FKind = TFvJsonKind::jkObject;
  return v;
}

bool TFvJsonValue::AsBool(bool ADefault) const noexcept
{
  if (FKind == TFvJsonKind::jkTrue) return true;
  if (FKind == TFvJsonKind::jkFalse) return false;
  return ADefault;
}

QString TFvJsonValue::AsString(const QString& ADefault) const
{
  return IsString() ? FText : ADefault;
}

double TFvJsonValue::AsDouble(double ADefault) const noexcept
{
  if (!IsNumber()) return ADefault;
  bool ok = false;
  const double d = FText.toDouble(&ok);
  return ok ? d : ADefault;
}

bool TFvJsonValue::TryAsInt64(int64_t& AResult) const noexcept
{
  if (!IsNumber()) return false;
  const QByteArray t = FText.toLatin1();
  const char* p = t.constData();
  const char* end = p + t.size();
  for (const char* q = (p < end && *p == '-') ? p + 1 : p; q < end; ++q)
    if (*q < '0' || *q > '9') return false;  // fraction or exponent: not a whole number
  int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(p, end, v);
  if (ec != std::errc() || ptr != end) return false;
  AResult = v;
  return true;
}

bool TFvJsonValue::TryAsInt32(int32_t& AResult) const noexcept
{
  int64_t v = 0;
  if (!TryAsInt64(v) || v < INT32_MIN || v > INT32_MAX) return false;
  AResult = int32_t(v);
  return true;
}

int TFvJsonValue::Count() const noexcept
{
  return IsArray() ? int(FItems.size()) : 0;
}

const TFvJsonValue& TFvJsonValue::At(int AIndex) const
{
  if (!IsArray() || AIndex < 0 || size_t(AIndex) >= FItems.size())
    throw EInternalError(FvFormat("JSON-Feldindex %d außerhalb des Bereichs.", {AIndex}));
  return FItems[size_t(AIndex)];
}

TFvJsonValue& TFvJsonValue::At(int AIndex)
{
  return const_cast<TFvJsonValue&>(std::as_const(*this).At(AIndex));
}

void TFvJsonValue::Append(TFvJsonValue AValue)
{
  if (IsArray()) FItems.push_back(std::move(AValue));
}

const TFvJsonValue* TFvJsonValue::Find(const QString& AKey) const noexcept
{
  for (const TFvJsonMember& m : FMembers)
    if (m.Key == AKey) return &m.Value;
  return nullptr;
}

TFvJsonValue* TFvJsonValue::Find(const QString& AKey) noexcept
{
  return const_cast<TFvJsonValue*>(std::as_const(*this).Find(AKey));
}

void TFvJsonValue::Add(const QString& AKey, TFvJsonValue AValue)
{
  if (IsObject()) FMembers.push_back(TFvJsonMember{AKey, std::move(AValue)});
}

bool TFvJsonValue::RemoveFirst(const QString& AKey)
{
  for (auto it = FMembers.begin(); it != FMembers.end(); ++it) {
    if (it->Key == AKey) {
      FMembers.erase(it);
      return true;
    }
  }
  return false;
}

void TFvJsonValue::Put(const QString& AKey, TFvJsonValue AValue)
{
  if (!IsObject()) return;
  RemoveFirst(AKey);
  Add(AKey, std::move(AValue));
}

bool TFvJsonValue::operator==(const TFvJsonValue& AOther) const
{
  return FKind == AOther.FKind && FText == AOther.FText && FItems == AOther.FItems &&
         FMembers == AOther.FMembers;
}

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

class TJsonWriter {
public:
  explicit TJsonWriter(const TFvJsonWriteOptions& AOptions) : FOptions(AOptions) {}

  void Value(const TFvJsonValue& AValue, int ALevel)
  {
    switch (AValue.Kind()) {
      case TFvJsonKind::jkNull: FOut += "null"; break;
      case TFvJsonKind::jkFalse: FOut += "false"; break;
      case TFvJsonKind::jkTrue: FOut += "true"; break;
      case TFvJsonKind::jkNumber: FOut += AValue.NumberText().toLatin1(); break;
      case TFvJsonKind::jkString: String(AValue.AsString()); break;
      case TFvJsonKind::jkArray: {
        if (AValue.Count() == 0) {
          FOut += "[]";
          break;
        }
        FOut += '[';
        for (int i = 0; i < AValue.Count(); ++i) {
          if (i > 0) FOut += ',';
          Break(ALevel + 1);
          Value(AValue.At(i), ALevel + 1);
        }
        Break(ALevel);
        FOut += ']';
        break;
      }
      case TFvJsonKind::jkObject: {
        if (AValue.Members().empty()) {
          FOut += "{}";
          break;
        }
        FOut += '{';
        bool first = true;
        for (const TFvJsonMember& m : AValue.Members()) {
          if (!first) FOut += ',';
          first = false;
          Break(ALevel + 1);
          String(m.Key);
          FOut += FOptions.Indent > 0 ? ": " : ":";
          Value(m.Value, ALevel + 1);
        }
        Break(ALevel);
        FOut += '}';
        break;
      }
    }
  }

  QByteArray Take() { return std::move(FOut); }

private:
  void Break(int ALevel)
  {
    if (FOptions.Indent <= 0) return;
    FOut += '\n';
    FOut.append(qsizetype(ALevel) * FOptions.Indent, ' ');
  }

  void Escape(char16_t c)
  {
    static const char kHex[] = "0123456789abcdef";
    FOut += "\\u";
    FOut += kHex[(c >> 12) & 0xF];
    FOut += kHex[(c >> 8) & 0xF];
    FOut += kHex[(c >> 4) & 0xF];
    FOut += kHex[c & 0xF];
  }

  void String(const QString& AText)
  {
    FOut += '"';
    const char16_t* p = reinterpret_cast<const char16_t*>(AText.utf16());
    const qsizetype n = AText.size();
    for (qsizetype i = 0; i < n; ++i) {
      const char16_t c = p[i];
      switch (c) {
        case u'"': FOut += "\\\""; continue;
        case u'\\': FOut += "\\\\"; continue;
        case u'\b': FOut += "\\b"; continue;
        case u'\f': FOut += "\\f"; continue;
        case u'\n': FOut += "\\n"; continue;
        case u'\r': FOut += "\\r"; continue;
        case u'\t': FOut += "\\t"; continue;
        default: break;
      }
      if (c < 0x20) {
        Escape(c);
      } else if (c < 0x80) {
        FOut += char(c);
      } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
        if (FOptions.AsciiOnly) {
          Escape(c);
          Escape(p[i + 1]);
        } else {
          FOut += QString(reinterpret_cast<const QChar*>(p + i), 2).toUtf8();
        }
        ++i;
      } else if (FOptions.AsciiOnly || QChar::isSurrogate(c)) {
        // A lone surrogate has no UTF-8 form; the escape keeps it intact.
        Escape(c);
      } else {
        FOut += QString(QChar(c)).toUtf8();
      }
    }
    FOut += '"';
  }

  const TFvJsonWriteOptions& FOptions;
  QByteArray FOut;
};

}  // namespace

QByteArray FvJsonWrite(const TFvJsonValue& AValue, const TFvJsonWriteOptions& AOptions)
{
  TJsonWriter w(AOptions);
  w.Value(AValue, 0);
  return w.Take();
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

class TJsonReader {
public:
  TJsonReader(QByteArrayView AText, int AMaxDepth)
      : FStart(AText.data()), FPos(AText.data()), FEnd(AText.data() + AText.size()), FMaxDepth(AMaxDepth)
  {
    if (FEnd - FPos >= 3 && uint8_t(FPos[0]) == 0xEF && uint8_t(FPos[1]) == 0xBB && uint8_t(FPos[2]) == 0xBF)
      FPos += 3;
  }

  TFvJsonValue Document()
  {
    SkipBlanks();
    TFvJsonValue v = Value(0);
    SkipBlanks();
    if (FPos != FEnd) Fail("Text nach dem Ende des Werts");
    return v;
  }

private:
  [[noreturn]] void Fail(const char* AWhat)
  {
    throw EFvJsonError(FvFormat("Ungültiges JSON an Position %d: %s.", {int64_t(FPos - FStart), AWhat}));
  }

  void SkipBlanks() noexcept
  {
    while (FPos < FEnd && (*FPos == ' ' || *FPos == '\t' || *FPos == '\n' || *FPos == '\r')) ++FPos;
  }

  void Literal(const char* AWord)
  {
    for (const char* w = AWord; *w; ++w, ++FPos)
      if (FPos >= FEnd || *FPos != *w) Fail("unbekanntes Wort");
  }

  TFvJsonValue Value(int ADepth)
  {
    if (FPos >= FEnd) Fail("unerwartetes Ende");
    switch (*FPos) {
      case '{': return ObjectValue(ADepth + 1);
      case '[': return ArrayValue(ADepth + 1);
      case '"': return TFvJsonValue::String(StringToken());
      case 't': Literal("true"); return TFvJsonValue::Bool(true);
      case 'f': Literal("false"); return TFvJsonValue::Bool(false);
      case 'n': Literal("null"); return TFvJsonValue::Null();
      default: break;
    }
    const size_t n = ScanNumber(FPos, FEnd);
    if (n == 0) Fail("unerwartetes Zeichen");
    const QString text = QString::fromLatin1(FPos, qsizetype(n));
    FPos += n;
    return TFvJsonValue::NumberText(text);
  }

  TFvJsonValue ArrayValue(int ADepth)
  {
    if (ADepth > FMaxDepth) Fail("zu tief verschachtelt");
    ++FPos;  // [
    TFvJsonValue v = TFvJsonValue::Array();
    SkipBlanks();
    if (FPos < FEnd && *FPos == ']') {
      ++FPos;
      return v;
    }
    for (;;) {
      SkipBlanks();
      v.Append(Value(ADepth));
      SkipBlanks();
      if (FPos >= FEnd) Fail("unerwartetes Ende");
      if (*FPos == ',') {
        ++FPos;
        continue;
      }
      if (*FPos != ']') Fail("„,“ oder „]“ erwartet");
      ++FPos;
      return v;
    }
  }

  TFvJsonValue ObjectValue(int ADepth)
  {
    if (ADepth > FMaxDepth) Fail("zu tief verschachtelt");
    ++FPos;  // {
    TFvJsonValue v = TFvJsonValue::Object();
    SkipBlanks();
    if (FPos < FEnd && *FPos == '}') {
      ++FPos;
      return v;
    }
    for (;;) {
      SkipBlanks();
      if (FPos >= FEnd || *FPos != '"') Fail("Name in Anführungszeichen erwartet");
      QString key = StringToken();
      SkipBlanks();
      if (FPos >= FEnd || *FPos != ':') Fail("„:“ erwartet");
      ++FPos;
      SkipBlanks();
      v.Add(key, Value(ADepth));
      SkipBlanks();
      if (FPos >= FEnd) Fail("unerwartetes Ende");
      if (*FPos == ',') {
        ++FPos;
        continue;
      }
      if (*FPos != '}') Fail("„,“ oder „}“ erwartet");
      ++FPos;
      return v;
    }
  }

  int Hex4()
  {
    if (FEnd - FPos < 4) Fail("unvollständige \\u-Folge");
    int v = 0;
    for (int i = 0; i < 4; ++i, ++FPos) {
      const char c = *FPos;
      v <<= 4;
      if (c >= '0' && c <= '9') v |= c - '0';
      else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
      else Fail("ungültige \\u-Folge");
    }
    return v;
  }

  // One UTF-8 sequence starting at FPos (a byte >= 0x80), checked strictly.
  char32_t Utf8Char()
  {
    const auto b0 = uint8_t(*FPos);
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else Fail("ungültiges UTF-8");
    if (FEnd - FPos < len) Fail("ungültiges UTF-8");
    for (int i = 1; i < len; ++i) {
      const auto b = uint8_t(FPos[i]);
      if ((b & 0xC0) != 0x80) Fail("ungültiges UTF-8");
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) Fail("ungültiges UTF-8");
    FPos += len;
    return cp;
  }

  QString StringToken()
  {
    ++FPos;  // opening quote
    QString s;
    for (;;) {
      // A run of plain ASCII goes in one piece.
      const char* run = FPos;
      while (FPos < FEnd && uint8_t(*FPos) >= 0x20 && uint8_t(*FPos) < 0x80 && *FPos != '"' && *FPos != '\\') ++FPos;
      if (FPos > run) s.append(QLatin1StringView(run, FPos - run));
      if (FPos >= FEnd) Fail("Zeichenkette nicht abgeschlossen");
      const auto c = uint8_t(*FPos);
      if (c == '"') {
        ++FPos;
        return s;
      }
      if (c < 0x20) Fail("Steuerzeichen in Zeichenkette");
      if (c >= 0x80) {
        const char32_t cp = Utf8Char();
        s.append(QString::fromUcs4(&cp, 1));
        continue;
      }
      // Backslash escape.
      ++FPos;
      if (FPos >= FEnd) Fail("Zeichenkette nicht abgeschlossen");
      const char e = *FPos++;
      switch (e) {
        case '"': s.append(u'"'); break;
        case '\\': s.append(u'\\'); break;
        case '/': s.append(u'/'); break;
        case 'b': s.append(u'\b'); break;
        case 'f': s.append(u'\f'); break;
        case 'n': s.append(u'\n'); break;
        case 'r': s.append(u'\r'); break;
        case 't': s.append(u'\t'); break;
        case 'u': s.append(QChar(char16_t(Hex4()))); break;  // surrogate halves kept as written
        default: --FPos; Fail("ungültige Escape-Folge");
      }
    }
  }

  const char* FStart;
  const char* FPos;
  const char* FEnd;
  int FMaxDepth;
};

}  // namespace

TFvJsonValue FvJsonParse(QByteArrayView AText, int AMaxDepth)
{
  TJsonReader r(AText, AMaxDepth);
  return r.Document();
}
