/*
 * Holds the PDF object tree and turns it into file syntax and back into plain values. Arrays and
 * dictionaries own their children through unique_ptr, so cloning and writing recurse from the
 * outer object down to the scalars. Every WriteTo sends its bytes to a TpdfOutput, which wraps a
 * QIODevice and carries optional hooks that renumber references and encrypt strings and stream
 * data on the way out. Dictionary keys are atoms, most of them pointing into one process-wide
 * table behind a mutex. Stream data sits in memory, in a spill file or in the source file, and the
 * stream methods hide which. The free routines at the end convert between QString and PDF bytes.
 */
#include "pdf/core/Folvane.Objects.h"

#include "pdf/core/Folvane.FileSource.h"
#include "pdf/core/Folvane.SpillFile.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QBuffer>
#include <QHashFunctions>
#include <QIODevice>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace {

// Callers test the signed index before casting it to size_t, because a negative value would turn
// into a huge one.
[[noreturn]] void RaiseIndex(int32_t AIndex)
{
  throw EArgumentOutOfRange(FvFormat("Listenindex außerhalb des gültigen Bereichs (%d).", {AIndex}));
}

// PDFDocEncoding of the bytes 0x18..0x1F and 0x80..0xA0; every other byte is its own code.
constexpr char16_t kDocLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by byte minus 0x80. Entry 31, byte 0x9F, has no character and holds U+FFFD; entry 32,
// byte 0xA0, is the euro sign.
constexpr char16_t kDocHigh[33] = {
  0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
  0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
  0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};

// Example: byte 0x85 gives kDocHigh[5], U+2013, while 0x41 falls through both ranges and stays
// U+0041.
char16_t DocChar(uint8_t AByte)
{
  if (AByte >= 0x18 && AByte <= 0x1F) return kDocLow[AByte - 0x18];
  if (AByte >= 0x80 && AByte <= 0xA0) return kDocHigh[AByte - 0x80];
  return AByte;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// These characters end a name token in PDF syntax, so inside a name they must be written as #XX.
bool IsNameDelimiter(uint8_t c)
{
  switch (c) {
  case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
    return true;
  default:
    return false;
  }
}

// Appends the escaped UTF-8 body of a name.
void AppendEscapedName(QByteArray& AOut, const QString& AName)
{
  auto put = [&AOut](uint8_t c) {
    // Below 33 covers the space and the control characters. '#' itself has to be escaped because
    // it introduces an escape: "A B" becomes A#20B and "A#" becomes A#23.
    if (c < 33 || c > 126 || c == '#' || IsNameDelimiter(c)) {
      const char esc[3] = {'#', kHexDigits[c >> 4], kHexDigits[c & 15]};
      AOut.append(esc, 3);
    } else {
      AOut.append(char(c));
    }
  };
  bool ascii = true;
  for (QChar ch : AName)
    if (ch.unicode() >= 0x80) { ascii = false; break; }
  if (ascii) {
    for (QChar ch : AName) put(uint8_t(ch.unicode()));
  } else {
    // The bytes of a non-ASCII character are all above 126, so put escapes each of them: U+00E4 is
    // C3 A4 in UTF-8 and comes out as #C3#A4.
    const QByteArray utf8 = AName.toUtf8();
    for (char c : utf8) put(uint8_t(c));
  }
}

// Number text into a buffer of at least 32 bytes for |AValue| < 9e12; returns the length.
int FormatSmallNumber(double AValue, char* ABuf)
{
  // The value is scaled to millionths and handled as an integer from here on, which limits the
  // text to six decimals and keeps locale and exponent notation out of it.
  int64_t r = 0;
  FvTryToInt(AValue * 1000000.0, r, true);  // |AValue| < 9e12 always fits
  // Catches tiny values before the sign is written: -0.0000001 gives "0" and not "-0".
  if (r == 0) {
    ABuf[0] = '0';
    return 1;
  }
  char* p = ABuf;
  if (r < 0) *p++ = '-';
  // Negating in unsigned arithmetic avoids signed overflow for the lowest int64_t.
  const uint64_t m = r < 0 ? uint64_t(0) - uint64_t(r) : uint64_t(r);
  p = std::to_chars(p, ABuf + 32, m / 1000000).ptr;
  uint64_t f = m % 1000000;
  if (f != 0) {
    *p++ = '.';
    // Filled from the right so that leading zeros of the fraction survive. Example: -12.0625 gives
    // m = 12062500, whole part 12, f = 62500, digits "062500", and after trimming "-12.0625".
    char digits[6];
    for (int i = 5; i >= 0; --i) {
      digits[i] = char('0' + f % 10);
      f /= 10;
    }
    // The trimming loop needs no lower bound: f was not zero, so at least one digit is not '0'.
    int n = 6;
    while (digits[n - 1] == '0') --n;
    std::memcpy(p, digits, size_t(n));
    p += n;
  }
  return int(p - ABuf);
}

QByteArray FormatNumberBytes(double AValue)
{
  // PDF has no notation for NaN or infinity, so both are written as 0.
  if (!std::isfinite(AValue)) return QByteArrayLiteral("0");
  // The limit belongs to FormatSmallNumber: 9e12 times 1000000 is 9e18, just under the int64_t
  // maximum of about 9.22e18.
  if (std::fabs(AValue) >= 9e12) {
    // Fixed notation without decimals; the value is whole after rounding, so %.0f is exact.
    char buf[400];
    // The largest double has 309 digits before the point, so the sign and the terminator still fit
    // into 400 bytes.
    const int n = std::snprintf(buf, sizeof buf, "%.0f", FvRoundHalfEven(AValue));
    return QByteArray(buf, n);
  }
  char buf[32];
  return QByteArray(buf, FormatSmallNumber(AValue, buf));
}

void WriteInt(TpdfOutput& AOut, int64_t AValue)
{
  // An int64_t needs at most 20 characters including the sign.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, AValue);
  AOut.WriteAscii(std::string_view(buf, size_t(res.ptr - buf)));
}

void WriteName(TpdfOutput& AOut, const QString& AName)
{
  // Short ASCII names, nearly all of them, are escaped on the stack without an allocation.
  if (AName.size() <= 64) {
    // Worst case: the slash plus three bytes for each of 64 characters, 193 bytes. The 64 must
    // match the size test above.
    char small[1 + 3 * 64];
    char* p = small;
    *p++ = '/';
    bool ascii = true;
    for (QChar ch : AName) {
      const uint16_t c = ch.unicode();
      // A character outside ASCII needs UTF-8, so the stack text is dropped unwritten and the
      // whole name goes through AppendEscapedName below.
      if (c >= 0x80) {
        ascii = false;
        break;
      }
      // The same condition as in AppendEscapedName. The two must stay alike, or one name would be
      // spelled differently depending on its length.
      if (c < 33 || c > 126 || c == '#' || IsNameDelimiter(uint8_t(c))) {
        *p++ = '#';
        *p++ = kHexDigits[c >> 4];
        *p++ = kHexDigits[c & 15];
      } else {
        *p++ = char(c);
      }
    }
    if (ascii) {
      AOut.WriteAscii(std::string_view(small, size_t(p - small)));
      return;
    }
  }
  QByteArray buf;
  // Exact only when nothing is escaped; each escape adds two bytes and may make the array grow.
  buf.reserve(AName.size() + 1);
  buf.append('/');
  AppendEscapedName(buf, AName);
  AOut.WriteBytes(buf);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TpdfAtom

namespace {

// is_transparent here and in TAtomEqual lets find take a QStringView, so looking up a known name
// builds no QString. Stored texts are hashed through the same QStringView operator, so both sides
// agree on the hash.
struct TAtomHash {
  using is_transparent = void;
  size_t operator()(QStringView AText) const noexcept { return qHash(AText); }
};

struct TAtomEqual {
  using is_transparent = void;
  bool operator()(QStringView A, QStringView B) const noexcept { return A == B; }
};

// Bounded, so that hostile files with endless distinct names cannot grow it without end.
constexpr qsizetype kMaxAtomLength = 64;
// Once the table is full, names already in it are still shared; new ones become owned copies
// inside their atoms.
constexpr size_t kMaxAtoms = 32768;

struct TAtomTable {
  // Guards Texts during lookup and insertion. Reading a text through a pointer handed out earlier
  // needs no lock, since entries are neither changed nor removed.
  std::mutex Lock;
  std::unordered_set<QString, TAtomHash, TAtomEqual> Texts;  // nodes never move
};

// Never freed: objects that outlive the static destructors still point into it.
TAtomTable& Atoms()
{
  // Initialisation of a function-local static is thread-safe, so the first calls may come from
  // several threads at once.
  static TAtomTable* table = new TAtomTable();
  return *table;
}

}  // namespace

// Returns the table's text equal to AText, adding it if needed, or null when the text is too long
// or the table is full. On null the constructor keeps an owned copy instead.
const QString* TpdfAtom::Shared(const QString& AText)
{
  if (AText.size() > kMaxAtomLength) return nullptr;
  TAtomTable& table = Atoms();
  // Held across find and insert, so that the size limit is checked against the state the insertion
  // then changes.
  const std::lock_guard<std::mutex> lock(table.Lock);
  if (const auto it = table.Texts.find(QStringView(AText)); it != table.Texts.end()) return &*it;
  // Tested after the lookup so that a full table still serves the names it knows.
  if (table.Texts.size() >= kMaxAtoms) return nullptr;
  // A copy of its own: the caller's text may borrow data that goes away.
  return &*table.Texts.insert(QString(AText.constData(), AText.size())).first;
}

// One empty text for the whole process, never freed. Its address carries no kOwned bit, so copying
// such an atom copies only the word.
uintptr_t TpdfAtom::EmptyBits()
{
  static const QString* empty = new QString();
  return reinterpret_cast<uintptr_t>(empty);
}

// FBits packs a QString pointer and the kOwned flag into one word, which works only while kOwned
// is a bit that QString addresses leave zero. With the flag set the text belongs to this atom
// alone; without it the text is shared and must not be deleted.
TpdfAtom::TpdfAtom(const QString& AText)
{
  const QString* shared = Shared(AText);
  // An owned text is a copy of its own too, so no atom borrows the caller's data.
  FBits = shared ? reinterpret_cast<uintptr_t>(shared)
                 : (reinterpret_cast<uintptr_t>(new QString(AText.constData(), AText.size())) | kOwned);
}

// An owned text is duplicated, otherwise two atoms would claim the same QString. A shared one
// needs only its pointer, with neither lock nor reference count.
TpdfAtom::TpdfAtom(const TpdfAtom& AOther)
  : FBits((AOther.FBits & kOwned) ? (reinterpret_cast<uintptr_t>(new QString(AOther.Text())) | kOwned) : AOther.FBits)
{
}

// ---------------------------------------------------------------------------------------------
// TpdfObject

QByteArray TpdfObject::ToPdfBytes() const
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // No encryptor or reference mapping is set on this output, so strings appear in plain form and
  // references with their own numbers.
  TpdfOutput out(&buffer);
  WriteTo(out);
  buffer.close();
  return bytes;
}

// Latin-1 maps each byte to one character, so binary stream data keeps its length and values.
QString TpdfObject::ToPdfString() const
{
  return PdfBytesToString(ToPdfBytes());
}

// ---------------------------------------------------------------------------------------------
// Scalars

std::unique_ptr<TpdfObject> TpdfNull::Clone() const { return std::make_unique<TpdfNull>(); }
void TpdfNull::WriteTo(TpdfOutput& AOut) const { AOut.WriteAscii("null"); }

std::unique_ptr<TpdfObject> TpdfBool::Clone() const { return std::make_unique<TpdfBool>(FValue); }
void TpdfBool::WriteTo(TpdfOutput& AOut) const { AOut.WriteAscii(FValue ? "true" : "false"); }

// Numbers are the most frequent objects of a file: kept to the smallest heap block.
static_assert(sizeof(TpdfNumber) <= 24);

std::unique_ptr<TpdfNumber> TpdfNumber::CreateInt(int64_t AValue)
{
  return std::unique_ptr<TpdfNumber>(new TpdfNumber(AValue));
}

// The argument type picks the constructor. A real with a whole value stays a real in memory but is
// written without a fraction: 2.0 gives "2".
std::unique_ptr<TpdfNumber> TpdfNumber::CreateReal(double AValue)
{
  return std::unique_ptr<TpdfNumber>(new TpdfNumber(AValue));
}

// FIsInt tells which of FInt and FReal holds the value, so just that one is read.
std::unique_ptr<TpdfObject> TpdfNumber::Clone() const
{
  return std::unique_ptr<TpdfNumber>(FIsInt ? new TpdfNumber(FInt) : new TpdfNumber(FReal));
}

void TpdfNumber::WriteTo(TpdfOutput& AOut) const
{
  // Integers bypass double, which would lose digits above 2^53.
  if (FIsInt) {
    WriteInt(AOut, FInt);
  } else if (std::isfinite(FReal) && std::fabs(FReal) < 9e12) {
    // The common range is formatted on the stack; very large and non-finite values take the
    // allocating route through FormatNumberBytes.
    char buf[32];
    AOut.WriteAscii(std::string_view(buf, size_t(FormatSmallNumber(FReal, buf))));
  } else {
    AOut.WriteBytes(FormatNumberBytes(FReal));
  }
}

std::unique_ptr<TpdfObject> TpdfName::Clone() const { return std::make_unique<TpdfName>(FValue); }
void TpdfName::WriteTo(TpdfOutput& AOut) const { WriteName(AOut, FValue.Text()); }

std::unique_ptr<TpdfObject> TpdfRef::Clone() const { return std::make_unique<TpdfRef>(FNum, FGen); }

void TpdfRef::WriteTo(TpdfOutput& AOut) const
{
  // The hook takes both numbers by reference and may change them. Working on locals leaves the
  // object as it was, so it can be written again with another mapping.
  int32_t num = FNum;
  int32_t gen = FGen;
  if (AOut.MapRef()) AOut.MapRef()(num, gen);
  // A reference to an object that is not written (missing or freed) reads as null; "0 0 R"
  // would make readers refuse the object that holds it.
  if (num <= 0) {
    AOut.WriteAscii("null");
    return;
  }
  // Two int32_t values take at most 11 characters each; with two spaces and the R that makes 25.
  char buf[32];
  char* p = std::to_chars(buf, buf + 12, num).ptr;
  *p++ = ' ';
  p = std::to_chars(p, p + 12, gen).ptr;
  *p++ = ' ';
  *p++ = 'R';
  AOut.WriteAscii(std::string_view(buf, size_t(p - buf)));
}

// ---------------------------------------------------------------------------------------------
// Strings

std::unique_ptr<TpdfString> TpdfString::CreateText(const QString& AText)
{
  // The false asks for the literal form in parentheses; WriteTo may still choose hex if many bytes
  // are unprintable.
  return std::make_unique<TpdfString>(PdfEncodeText(AText), false);
}

// Keeps just the low byte of each character, so it suits ASCII or Latin-1 content; text for
// display belongs in CreateText.
std::unique_ptr<TpdfString> TpdfString::FromAscii(const QString& AText)
{
  return std::make_unique<TpdfString>(PdfAsciiBytes(AText), false);
}

std::unique_ptr<TpdfObject> TpdfString::Clone() const { return std::make_unique<TpdfString>(FBytes, FHex); }

void TpdfString::WriteTo(TpdfOutput& AOut) const
{
  // Encryption comes first, because the choice of form and the escaping below must work on the
  // bytes that are really written.
  const QByteArray bytes = AOut.EncryptString() ? AOut.EncryptString()(FBytes) : FBytes;
  const qsizetype len = bytes.size();
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
  qsizetype unprintable = 0;
  for (qsizetype i = 0; i < len; ++i)
    if (b[i] < 32 || b[i] > 126) ++unprintable;

  QByteArray out;
  // Hex costs two characters a byte, an octal escape four. Hex is taken when more than a quarter
  // of the bytes is unprintable: of 10 bytes, 3 give hex (10 < 12) and 2 stay literal. An empty
  // string without FHex becomes "()".
  if (FHex || len < 4 * unprintable) {
    out.resize(2 * len + 2);
    char* p = out.data();
    *p++ = '<';
    for (qsizetype i = 0; i < len; ++i) {
      *p++ = kHexDigits[b[i] >> 4];
      *p++ = kHexDigits[b[i] & 15];
    }
    *p = '>';
  } else {
    out.reserve(len + 8);
    out.append('(');
    for (qsizetype i = 0; i < len; ++i) {
      const uint8_t c = b[i];
      switch (c) {
      case 8: out.append("\\b", 2); break;
      case 9: out.append("\\t", 2); break;
      case 10: out.append("\\n", 2); break;
      case 12: out.append("\\f", 2); break;
      case 13: out.append("\\r", 2); break;
      // PDF allows balanced parentheses unescaped; escaping all of them saves checking the
      // balance.
      case '(': case ')': case '\\': {
        const char esc[2] = {'\\', char(c)};
        out.append(esc, 2);
        break;
      }
      default:
        if (c < 32 || c > 126) {
          // Always three octal digits, so a digit that follows cannot be read as part of the
          // escape. Byte 0xE4 gives \344.
          const char esc[4] = {'\\', char('0' + (c >> 6)), char('0' + ((c >> 3) & 7)), char('0' + (c & 7))};
          out.append(esc, 4);
        } else {
          out.append(char(c));
        }
      }
    }
    out.append(')');
  }
  AOut.WriteBytes(out);
}

// The leading bytes decide the encoding: FE FF or FF FE means UTF-16, EF BB BF means UTF-8, and
// anything else is read as PDFDocEncoding. The marker is not part of the result.
QString TpdfString::AsText() const
{
  const qsizetype len = FBytes.size();
  const auto* b = reinterpret_cast<const uint8_t*>(FBytes.constData());
  if (len >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE))) {
    const bool bigEndian = b[0] == 0xFE;
    const qsizetype units = (len - 2) / 2;  // an odd last byte is no code unit
    QString s(units, Qt::Uninitialized);
    QChar* d = s.data();
    for (qsizetype i = 0; i < units; ++i) {
      const uint8_t hi = bigEndian ? b[2 + 2 * i] : b[3 + 2 * i];
      const uint8_t lo = bigEndian ? b[3 + 2 * i] : b[2 + 2 * i];
      // Example: FE FF 20 AC has one unit, hi 0x20 and lo 0xAC, giving U+20AC. Surrogate pairs are
      // copied as two units, which is how QString stores them.
      d[i] = QChar(char16_t((hi << 8) | lo));
    }
    return s;
  }
  if (len >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
    return QString::fromUtf8(FBytes.constData() + 3, len - 3);
  return PdfDecodeDocText(FBytes);
}

// ---------------------------------------------------------------------------------------------
// Arrays

std::unique_ptr<TpdfObject> TpdfArray::Clone() const
{
  auto copy = std::make_unique<TpdfArray>();
  copy->FItems.reserve(FItems.size());
  // No null check is needed: AddObject, Insert and Put refuse null, and the other adders create
  // their items.
  for (const auto& item : FItems) copy->FItems.push_back(item->Clone());
  return copy;
}

void TpdfArray::WriteTo(TpdfOutput& AOut) const
{
  AOut.WriteAscii("[");
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (i > 0) AOut.WriteAscii(" ");
    FItems[i]->WriteTo(AOut);
  }
  AOut.WriteAscii("]");
}

// The array keeps ownership. The pointer is valid until the item is replaced, deleted or
// extracted.
TpdfObject* TpdfArray::GetItem(int32_t AIndex)
{
  if (AIndex < 0 || AIndex >= Count()) RaiseIndex(AIndex);
  return FItems[size_t(AIndex)].get();
}

const TpdfObject* TpdfArray::GetItem(int32_t AIndex) const
{
  if (AIndex < 0 || AIndex >= Count()) RaiseIndex(AIndex);
  return FItems[size_t(AIndex)].get();
}

void TpdfArray::AddObject(std::unique_ptr<TpdfObject> AObject)
{
  if (!AObject) throw EInternalError(QStringLiteral("Ein Feldelement darf nicht fehlen."));
  FItems.push_back(std::move(AObject));
}

void TpdfArray::Insert(int32_t AIndex, std::unique_ptr<TpdfObject> AObject)
{
  // An index equal to Count() is allowed here and appends. Both checks run before the insertion,
  // so a failure leaves the array unchanged.
  if (AIndex < 0 || AIndex > Count()) RaiseIndex(AIndex);
  if (!AObject) throw EInternalError(QStringLiteral("Ein Feldelement darf nicht fehlen."));
  FItems.insert(FItems.begin() + AIndex, std::move(AObject));
}

void TpdfArray::Delete(int32_t AIndex)
{
  if (AIndex < 0 || AIndex >= Count()) RaiseIndex(AIndex);
  FItems.erase(FItems.begin() + AIndex);
}

void TpdfArray::Put(int32_t AIndex, std::unique_ptr<TpdfObject> AObject)
{
  if (AIndex < 0 || AIndex >= Count()) RaiseIndex(AIndex);
  if (!AObject) throw EInternalError(QStringLiteral("Ein Feldelement darf nicht fehlen."));
  auto& slot = FItems[size_t(AIndex)];
  // Happens when a caller wraps a pointer that this array already owns. Plain assignment would
  // delete the old object, which is also the new one, and leave the slot dangling.
  if (slot.get() == AObject.get()) {
    (void)AObject.release();  // already ours: keep it in place
    return;
  }
  slot = std::move(AObject);
}

std::unique_ptr<TpdfObject> TpdfArray::Extract(int32_t AIndex)
{
  if (AIndex < 0 || AIndex >= Count()) RaiseIndex(AIndex);
  std::unique_ptr<TpdfObject> item = std::move(FItems[size_t(AIndex)]);
  // The moved-from slot is null and must go at once; later items move down by one index.
  FItems.erase(FItems.begin() + AIndex);
  return item;
}

TpdfArray& TpdfArray::AddInt(int64_t AValue)
{
  FItems.push_back(TpdfNumber::CreateInt(AValue));
  return *this;
}

TpdfArray& TpdfArray::AddReal(double AValue)
{
  FItems.push_back(TpdfNumber::CreateReal(AValue));
  return *this;
}

TpdfArray& TpdfArray::AddName(const QString& AValue)
{
  FItems.push_back(std::make_unique<TpdfName>(AValue));
  return *this;
}

// Compares addresses, not contents: an equal but separate object is not found.
int32_t TpdfArray::IndexOf(const TpdfObject* AObject) const
{
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == AObject) return int32_t(i);
  return -1;
}

// Unlike GetItem this does not throw: an index out of range and an item that is not a number both
// give ADefault.
double TpdfArray::NumberAt(int32_t AIndex, double ADefault) const
{
  if (AIndex < 0 || AIndex >= Count()) return ADefault;
  const auto* n = FItems[size_t(AIndex)]->As<TpdfNumber>();
  return n ? n->Value() : ADefault;
}

std::unique_ptr<TpdfArray> TpdfArray::FromNumbers(std::span<const double> AValues)
{
  auto array = std::make_unique<TpdfArray>();
  array->FItems.reserve(AValues.size());
  for (double v : AValues) {
    // Below 1e15 a double holds whole numbers exactly, so the cast loses nothing. 3.0 is stored as
    // the integer 3 and 0.5 as a real. NaN fails the first test and infinity the second, so
    // neither reaches the cast.
    if (std::trunc(v) == v && std::fabs(v) < 1e15)
      array->AddInt(static_cast<int64_t>(v));
    else
      array->AddReal(v);
  }
  return array;
}

// ---------------------------------------------------------------------------------------------
// Dictionaries

std::unique_ptr<TpdfObject> TpdfDict::Clone() const
{
  auto copy = std::make_unique<TpdfDict>();
  copy->FEntries.reserve(FEntries.size());
  // Entries are copied directly, without PutObject's search for the key, because the source's keys
  // are already distinct.
  for (const auto& e : FEntries) copy->FEntries.push_back({e.Key, e.Value->Clone()});
  return copy;
}

void TpdfDict::WriteTo(TpdfOutput& AOut) const
{
  // A signature's Contents must stay as it is: the signature covers the written bytes.
  const bool signature = Has(u"ByteRange") && Has(u"Contents");
  AOut.WriteAscii("<<");
  for (const auto& e : FEntries) {
    WriteName(AOut, e.Key.Text());
    AOut.WriteAscii(" ");
    if (signature && e.Key.Text() == QLatin1StringView("Contents") && AOut.EncryptString()) {
      // Puts the encryptor back when the block is left, also when writing the value throws;
      // otherwise all later strings would go out unencrypted.
      struct TRestore {
        TpdfOutput& Out;
        TpdfStringEncryptor Saved;
        ~TRestore() { Out.SetEncryptString(std::move(Saved)); }
      } restore{AOut, AOut.EncryptString()};
      // Must follow the copy into restore. It affects the whole Contents value and nothing after
      // it.
      AOut.SetEncryptString(nullptr);
      e.Value->WriteTo(AOut);
    } else {
      e.Value->WriteTo(AOut);
    }
  }
  AOut.WriteAscii(">>");
}

// A linear, case-sensitive search over entries kept in insertion order, which is also the order
// they are written in. Returns -1 when the key is absent.
int32_t TpdfDict::IndexOf(QAnyStringView AKey) const
{
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (QAnyStringView::equal(FEntries[i].Key.Text(), AKey)) return int32_t(i);
  return -1;
}

TpdfObject* TpdfDict::Get(QAnyStringView AKey)
{
  const int32_t i = IndexOf(AKey);
  return i < 0 ? nullptr : FEntries[size_t(i)].Value.get();
}

const TpdfObject* TpdfDict::Get(QAnyStringView AKey) const
{
  const int32_t i = IndexOf(AKey);
  return i < 0 ? nullptr : FEntries[size_t(i)].Value.get();
}

// Adds the entry or replaces its value; a replaced entry keeps its position, so the written order
// stays stable. Null does not mean removal but throws; Remove is the way to drop a key.
void TpdfDict::PutObject(const QString& AKey, std::unique_ptr<TpdfObject> AValue)
{
  if (!AValue) throw EInternalError(QStringLiteral("Ein Wörterbuchwert darf nicht fehlen."));
  const int32_t i = IndexOf(AKey);
  if (i < 0) {
    // The atom is made only for a new key, so replacing a value does not touch the atom table or
    // its lock.
    FEntries.push_back({TpdfAtom(AKey), std::move(AValue)});
    return;
  }
  auto& slot = FEntries[size_t(i)].Value;
  if (slot.get() == AValue.get()) {
    (void)AValue.release();  // already ours: keep it in place
    return;
  }
  slot = std::move(AValue);
}

// For callers that already hold an atom: the key is moved in without another table lookup.
// Otherwise it behaves like the QString overload.
void TpdfDict::PutObject(TpdfAtom AKey, std::unique_ptr<TpdfObject> AValue)
{
  if (!AValue) throw EInternalError(QStringLiteral("Ein Wörterbuchwert darf nicht fehlen."));
  const int32_t i = IndexOf(AKey.Text());
  if (i < 0) {
    FEntries.push_back({std::move(AKey), std::move(AValue)});
    return;
  }
  auto& slot = FEntries[size_t(i)].Value;
  // As in TpdfArray::Put, assigning an object to the slot that already owns it would destroy it.
  if (slot.get() == AValue.get()) {
    (void)AValue.release();  // already ours: keep it in place
    return;
  }
  slot = std::move(AValue);
}

void TpdfDict::Remove(QAnyStringView AKey)
{
  const int32_t i = IndexOf(AKey);
  if (i >= 0) FEntries.erase(FEntries.begin() + i);
}

// Hands the value to the caller and drops the entry. An absent key gives null, whereas
// TpdfArray::Extract throws for a bad index.
std::unique_ptr<TpdfObject> TpdfDict::Extract(QAnyStringView AKey)
{
  const int32_t i = IndexOf(AKey);
  if (i < 0) return nullptr;
  std::unique_ptr<TpdfObject> value = std::move(FEntries[size_t(i)].Value);
  FEntries.erase(FEntries.begin() + i);
  return value;
}

void TpdfDict::PutInt(const QString& AKey, int64_t AValue) { PutObject(AKey, TpdfNumber::CreateInt(AValue)); }
void TpdfDict::PutReal(const QString& AKey, double AValue) { PutObject(AKey, TpdfNumber::CreateReal(AValue)); }
void TpdfDict::PutName(const QString& AKey, const QString& AValue) { PutObject(AKey, std::make_unique<TpdfName>(AValue)); }
void TpdfDict::PutBool(const QString& AKey, bool AValue) { PutObject(AKey, std::make_unique<TpdfBool>(AValue)); }
void TpdfDict::PutText(const QString& AKey, const QString& AValue) { PutObject(AKey, TpdfString::CreateText(AValue)); }
void TpdfDict::PutRef(const QString& AKey, int32_t ANum, int32_t AGen) { PutObject(AKey, std::make_unique<TpdfRef>(ANum, AGen)); }

// A missing key and a value of another type both give ADefault. Get returns the stored object
// itself, so an indirect reference is not followed and counts as another type.
QString TpdfDict::NameValue(QAnyStringView AKey, const QString& ADefault) const
{
  const auto* n = PdfAs<TpdfName>(Get(AKey));
  return n ? n->Value() : ADefault;
}

int64_t TpdfDict::IntValue(QAnyStringView AKey, int64_t ADefault) const
{
  const auto* n = PdfAs<TpdfNumber>(Get(AKey));
  if (!n) return ADefault;
  // Returned directly, since a detour through double would damage integers above 2^53.
  if (n->IsInt()) return n->IntValue();
  int64_t r = 0;
  // A real that does not convert to int64_t gives ADefault.
  return FvTryToInt(n->Value(), r, true) ? r : ADefault;
}

double TpdfDict::NumberValue(QAnyStringView AKey, double ADefault) const
{
  const auto* n = PdfAs<TpdfNumber>(Get(AKey));
  return n ? n->Value() : ADefault;
}

bool TpdfDict::BoolValue(QAnyStringView AKey, bool ADefault) const
{
  const auto* b = PdfAs<TpdfBool>(Get(AKey));
  return b ? b->Value() : ADefault;
}

// Accepts a name where a string is expected; a string is decoded by AsText, a name is returned as
// it is.
QString TpdfDict::TextValue(QAnyStringView AKey, const QString& ADefault) const
{
  const TpdfObject* v = Get(AKey);
  if (const auto* s = PdfAs<TpdfString>(v)) return s->AsText();
  if (const auto* n = PdfAs<TpdfName>(v)) return n->Value();
  return ADefault;
}

bool TpdfDict::IsType(QAnyStringView AType) const
{
  const auto* n = PdfAs<TpdfName>(Get(u"Type"));
  return QAnyStringView::equal(n ? QAnyStringView(n->Value()) : QAnyStringView(u""), AType);
}

// The reference points into the entry's atom, so use it only while the entry exists. Removing an
// entry shifts the indexes of those behind it.
const QString& TpdfDict::GetKey(int32_t AIndex) const
{
  if (AIndex < 0 || AIndex >= Count()) RaiseIndex(AIndex);
  return FEntries[size_t(AIndex)].Key.Text();
}

TpdfObject* TpdfDict::GetValueAt(int32_t AIndex)
{
  if (AIndex < 0 || AIndex >= Count()) RaiseIndex(AIndex);
  return FEntries[size_t(AIndex)].Value.get();
}

const TpdfObject* TpdfDict::GetValueAt(int32_t AIndex) const
{
  if (AIndex < 0 || AIndex >= Count()) RaiseIndex(AIndex);
  return FEntries[size_t(AIndex)].Value.get();
}

// ---------------------------------------------------------------------------------------------
// Streams

TpdfStream::TpdfStream(std::unique_ptr<TpdfDict> ADict, QByteArray AData)
  : FDict(ADict ? std::move(ADict) : std::make_unique<TpdfDict>()), FData(std::move(AData))
{
}

// The data's place: in a spill file, or (Source) left in the document's file.
struct TpdfStream::TSpilled {
  // Either File or Source is set: SpillData fills File, LeaveDataInFile fills Source and leaves
  // File null. The record is held as shared const data, so clones may use it together, and its
  // shared_ptr keeps the file object alive.
  std::shared_ptr<TpdfSpillFile> File;
  int64_t Offset;
  int64_t Size;
  std::shared_ptr<const TpdfFileSource> Source = nullptr;

  // AFrom counts from the start of this stream's data; Offset turns it into a position in the
  // file.
  QByteArray Read(int64_t AFrom, int64_t ACount) const
  {
    if (!Source) return File->Read(Offset + AFrom, ACount);
    QByteArray bytes(qsizetype(ACount), Qt::Uninitialized);
    Source->ReadInto(bytes.data(), Offset + AFrom, ACount);
    return bytes;
  }
};

std::unique_ptr<TpdfObject> TpdfStream::Clone() const
{
  // The cast is valid because TpdfDict::Clone creates a TpdfDict.
  auto dict = std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(FDict->Clone().release()));
  // Data that shares its document's file block is copied out: the copy may go to another
  // document and must not hold the whole file once its own is closed.
  QByteArray::DataPointer& block = FData.data_ptr();
  // Free space before the data means that it starts inside a larger block, as a slice does. Data
  // without such space is shared by QByteArray's copy-on-write and costs no copy here.
  const bool slice = block.d_ptr() && block.freeSpaceAtBegin() > 0;
  QByteArray data = slice ? QByteArray(FData.constData(), FData.size()) : FData;
  auto copy = std::make_unique<TpdfStream>(std::move(dict), std::move(data));
  copy->FSpilled = FSpilled;  // the part never changes, so it is shared
  return copy;
}

// Answers from the record without loading spilled data.
int64_t TpdfStream::DataSize() const { return FSpilled ? FSpilled->Size : FData.size(); }

// The data is appended before any member changes, so a throwing Append leaves the stream as it
// was. FData is cleared last, which also keeps the call correct when AData refers to FData itself.
void TpdfStream::SpillData(const std::shared_ptr<TpdfSpillFile>& AFile, const QByteArray& AData)
{
  const int64_t offset = AFile->Append(AData);
  FSpilled = std::make_shared<const TSpilled>(TSpilled{AFile, offset, AData.size()});
  FData = QByteArray();
}

// Nothing is read here; only the place is noted. The range must lie inside the source, and its
// bytes must stay unchanged while this stream or a clone refers to them.
void TpdfStream::LeaveDataInFile(std::shared_ptr<const TpdfFileSource> ASource, int64_t AOffset, int64_t ASize)
{
  FSpilled = std::make_shared<const TSpilled>(TSpilled{nullptr, AOffset, ASize, std::move(ASource)});
  FData = QByteArray();
}

int64_t TpdfStream::ReadDataPart(int64_t AOffset, char* ABuffer, int64_t ALength) const
{
  if (AOffset < 0) return 0;
  // Limits the read to what is left. With 100 bytes, offset 90 and length 20 give 10, and offset
  // 120 gives -20, raised to 0. The inner max turns a negative length into 0, because std::clamp
  // requires its lower bound not to exceed the upper.
  const int64_t n = std::clamp<int64_t>(DataSize() - AOffset, 0, std::max<int64_t>(ALength, 0));
  if (n == 0) return 0;
  if (!FSpilled)
    std::memcpy(ABuffer, FData.constData() + AOffset, size_t(n));
  else if (FSpilled->Source)
    FSpilled->Source->ReadInto(ABuffer, FSpilled->Offset + AOffset, n);
  else
    std::memcpy(ABuffer, FSpilled->File->Read(FSpilled->Offset + AOffset, n).constData(), size_t(n));
  return n;
}

// Brings the data into memory for good and needs FSpilled to be set. The read comes first, so if
// it throws the stream still knows its place. Resetting gives up this stream's share only; clones
// keep theirs.
void TpdfStream::LoadSpilled() const
{
  QByteArray data = FSpilled->Read(0, FSpilled->Size);
  FData = std::move(data);
  FSpilled.reset();
}

// Length has to be the size of the bytes that follow, so it is set in FDict just before the
// dictionary is written. The call therefore changes the stream's dictionary although it is const.
void TpdfStream::WriteTo(TpdfOutput& AOut) const
{
  // Piecewise copying works only for unencrypted data in a spill file. Data left in the source
  // file and data to be encrypted take the second path, which holds it in memory whole.
  if (FSpilled && !FSpilled->Source && !AOut.EncryptStream()) {
    // Straight from the file: the data never needs to be in memory whole.
    FDict->PutInt(QStringLiteral("Length"), FSpilled->Size);
    FDict->WriteTo(AOut);
    AOut.WriteAscii("\nstream\n");
    // WriteAscii passes on any bytes by pointer and count, so binary data with zeros goes through
    // unchanged.
    FSpilled->File->ReadPieces(FSpilled->Offset, FSpilled->Size, [&](const char* AData, int64_t ACount) {
      AOut.WriteAscii(std::string_view(AData, size_t(ACount)));
    });
    AOut.WriteAscii("\nendstream");
    return;
  }
  // An encrypted copy of spilled data is made from a read that is not kept.
  const QByteArray plain = FSpilled ? FSpilled->Read(0, FSpilled->Size) : FData;
  // Encryption may change the size, so it must run before Length is set.
  const QByteArray data = AOut.EncryptStream() ? AOut.EncryptStream()(plain) : plain;
  FDict->PutInt(QStringLiteral("Length"), data.size());
  FDict->WriteTo(AOut);
  AOut.WriteAscii("\nstream\n");
  AOut.WriteBytes(data);
  AOut.WriteAscii("\nendstream");
}

// ---------------------------------------------------------------------------------------------
// TpdfOutput

TpdfOutput::TpdfOutput(QIODevice* AStream) : FStream(AStream) {}

void TpdfOutput::Write(const char* AData, int64_t ACount)
{
  // Tested before the device, so writing nothing succeeds even without one.
  if (ACount <= 0) return;
  if (!FStream || FStream->write(AData, ACount) != ACount)
    throw EpdfError(QStringLiteral("Die PDF-Daten konnten nicht geschrieben werden."));
}

void TpdfOutput::WriteBytes(const QByteArray& ABytes) { Write(ABytes.constData(), ABytes.size()); }

// The caller must keep AStart and ACount inside ABytes; only an empty or negative count is caught.
void TpdfOutput::WriteBytes(const QByteArray& ABytes, int32_t AStart, int32_t ACount)
{
  if (ACount <= 0) return;
  Write(ABytes.constData() + AStart, ACount);
}

void TpdfOutput::WriteRaw(const QString& AText) { WriteBytes(PdfAsciiBytes(AText)); }

void TpdfOutput::WriteAscii(std::string_view AText) { Write(AText.data(), int64_t(AText.size())); }

// The device's own position, so it includes whatever lay before this output's first byte. Without
// a device it is 0.
int64_t TpdfOutput::Position() const { return FStream ? FStream->pos() : 0; }

// ---------------------------------------------------------------------------------------------
// Free routines

QByteArray PdfAsciiBytes(const QString& AText)
{
  QByteArray bytes(AText.size(), Qt::Uninitialized);
  char* d = bytes.data();
  // Characters above U+00FF lose their high byte: U+20AC becomes AC. Text made by PdfBytesToString
  // comes back byte for byte.
  for (QChar ch : AText) *d++ = char(ch.unicode() & 0xFF);
  return bytes;
}

QString PdfBytesToString(const QByteArray& ABytes) { return QString::fromLatin1(ABytes); }

QString PdfBytesToStringRange(const QByteArray& ABytes, int32_t AStart, int32_t ACount)
{
  if (ACount <= 0) return QString();
  return QString::fromLatin1(ABytes.constData() + AStart, ACount);
}

bool PdfBytesEqual(const QByteArray& A, const QByteArray& B) { return A == B; }

QString PdfFormatNumber(double AValue) { return QString::fromLatin1(FormatNumberBytes(AValue)); }

// The body only, without the leading slash that WriteName adds.
QString PdfEscapeName(const QString& AName)
{
  QByteArray body;
  body.reserve(AName.size());
  AppendEscapedName(body, AName);
  return QString::fromLatin1(body);
}

QString PdfDecodeDocText(const QByteArray& ABytes)
{
  QString s(ABytes.size(), Qt::Uninitialized);
  QChar* d = s.data();
  for (char c : ABytes) *d++ = QChar(DocChar(uint8_t(c)));
  return s;
}

// The reverse of DocChar. AByte is set only when the result is true.
bool PdfDocEncodeChar(char16_t AChar, uint8_t& AByte)
{
  // Codes that equal their byte. 24 to 31 and 128 to 160 are left out because those bytes stand
  // for other characters. U+00A0 therefore has no byte and gives false, while U+20AC is found at
  // index 32 and becomes 0xA0.
  if (AChar <= 23 || (AChar >= 32 && AChar <= 127) || (AChar >= 161 && AChar <= 255)) {
    AByte = uint8_t(AChar);
    return true;
  }
  for (int i = 0; i < 33; ++i) {
    if (i != 0x1F && kDocHigh[i] == AChar) {  // 0x9F is undefined: never a match
      AByte = uint8_t(0x80 + i);
      return true;
    }
  }
  for (int i = 0; i < 8; ++i) {
    if (kDocLow[i] == AChar) {
      AByte = uint8_t(0x18 + i);
      return true;
    }
  }
  return false;
}

// Uses one byte per character as long as PDFDocEncoding can express the text, else UTF-16
// big-endian for all of it.
QByteArray PdfEncodeText(const QString& AText)
{
  QByteArray bytes(AText.size(), Qt::Uninitialized);
  char* d = bytes.data();
  for (QChar ch : AText) {
    uint8_t b = 0;
    if (!PdfDocEncodeChar(ch.unicode(), b)) {
      // One unencodable character discards the bytes so far and restarts from the first character,
      // since a string cannot mix encodings. "A" followed by U+03B2 gives FE FF 00 41 03 B2: two
      // marker bytes plus two per code unit, exactly the size reserved.
      QByteArray utf16(2 + 2 * AText.size(), Qt::Uninitialized);
      char* u = utf16.data();
      *u++ = char(0xFE);
      *u++ = char(0xFF);
      for (QChar c : AText) {
        *u++ = char(c.unicode() >> 8);
        *u++ = char(c.unicode() & 0xFF);
      }
      return utf16;
    }
    *d++ = char(b);
  }
  return bytes;
}
