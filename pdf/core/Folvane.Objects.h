#pragma once
// The PDF object model: null, boolean, number, string, name, array, dictionary, stream and
// indirect reference, their writing in PDF syntax through TpdfOutput, and the shared text,
// name and number conversions of the engine.
//
// Ownership: an array owns its items, a dictionary its values, a stream its dictionary.
// Add/Insert/Put take a std::unique_ptr and return the stored object as a borrowed raw
// pointer; Get/GetItem return borrowed pointers (nullptr when absent); Extract hands the object
// back to the caller. References are plain values: nothing here follows them.
//
// Errors: EpdfError is the base of every error of the PDF engine. Positions outside a list
// raise EArgumentOutOfRange. Objects have no locking: one thread at a time per object tree.

#include "platform/rtl/FvRtl.Exception.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

class QIODevice;

FV_DECLARE_EXCEPTION(EpdfError, Exception);
// A position outside an array or dictionary: a programming fault of the caller.
FV_DECLARE_EXCEPTION(EArgumentOutOfRange, Exception);

enum TpdfObjectKind { okNull, okBool, okNumber, okString, okName, okArray, okDict, okStream, okRef };

class TpdfOutput;
class TpdfArray;
class TpdfDict;
class TpdfSpillFile;

// The text of a name or a dictionary key in one pointer. Short texts point into a table shared
// by the whole process and never freed (read without locking, since an entry never changes);
// long ones, and all once the table is full, are owned. Files repeat a few names hundreds of
// thousands of times.
class TpdfAtom {
public:
  explicit TpdfAtom(const QString& AText);
  TpdfAtom(const TpdfAtom& AOther);
  TpdfAtom(TpdfAtom&& AOther) noexcept : FBits(AOther.FBits) { AOther.FBits = EmptyBits(); }
  TpdfAtom& operator=(TpdfAtom AOther) noexcept
  {
    std::swap(FBits, AOther.FBits);
    return *this;
  }
  ~TpdfAtom()
  {
    if (FBits & kOwned) delete &Text();
  }
  const QString& Text() const { return *reinterpret_cast<const QString*>(FBits & ~kOwned); }
  // The shared entry of the text, or nullptr when it is too long or the table is full.
  static const QString* Shared(const QString& AText);
  // An atom over an entry Shared returned.
  static TpdfAtom FromShared(const QString* AShared) { return TpdfAtom(reinterpret_cast<uintptr_t>(AShared)); }

private:
  static constexpr uintptr_t kOwned = 1;
  explicit TpdfAtom(uintptr_t ABits) : FBits(ABits) {}
  static uintptr_t EmptyBits();
  uintptr_t FBits;
};

class TpdfObject {
public:
  TpdfObject() = default;
  TpdfObject(const TpdfObject&) = delete;
  TpdfObject& operator=(const TpdfObject&) = delete;
  virtual ~TpdfObject() = default;

  virtual TpdfObjectKind Kind() const = 0;
  // A new independent deep copy owned by the caller; references are copied, not followed.
  virtual std::unique_ptr<TpdfObject> Clone() const = 0;
  // Writes the object in PDF syntax. Writing a stream stores the written data length under
  // Length in the stream's own dictionary. Hook errors and write errors pass to the caller.
  virtual void WriteTo(TpdfOutput& AOut) const = 0;

  // The written form without hooks, one character per byte.
  QString ToPdfString() const;
  // The written form without hooks as bytes.
  QByteArray ToPdfBytes() const;
  bool IsNull() const { return Kind() == okNull; }

  // Typed view: this object as T when its kind matches, else nullptr.
  template <class T> T* As() { return Kind() == T::KindOf ? static_cast<T*>(this) : nullptr; }
  template <class T> const T* As() const { return Kind() == T::KindOf ? static_cast<const T*>(this) : nullptr; }
};

// The typed view of a possibly absent object: nullptr when AObject is nullptr or of another kind.
template <class T> T* PdfAs(TpdfObject* AObject) { return AObject ? AObject->As<T>() : nullptr; }
template <class T> const T* PdfAs(const TpdfObject* AObject) { return AObject ? AObject->As<T>() : nullptr; }

class TpdfNull final : public TpdfObject {
public:
  static constexpr TpdfObjectKind KindOf = okNull;
  TpdfNull() = default;
  TpdfObjectKind Kind() const override { return okNull; }
  std::unique_ptr<TpdfObject> Clone() const override;
  void WriteTo(TpdfOutput& AOut) const override;
};

class TpdfBool final : public TpdfObject {
public:
  static constexpr TpdfObjectKind KindOf = okBool;
  explicit TpdfBool(bool AValue) : FValue(AValue) {}
  TpdfObjectKind Kind() const override { return okBool; }
  std::unique_ptr<TpdfObject> Clone() const override;
  void WriteTo(TpdfOutput& AOut) const override;

  bool Value() const { return FValue; }
  void SetValue(bool AValue) { FValue = AValue; }

private:
  bool FValue;
};

// Either an integer (IsInt, IntValue set) or a real (IntValue 0).
class TpdfNumber final : public TpdfObject {
public:
  static constexpr TpdfObjectKind KindOf = okNumber;
  static std::unique_ptr<TpdfNumber> CreateInt(int64_t AValue);
  static std::unique_ptr<TpdfNumber> CreateReal(double AValue);
  TpdfObjectKind Kind() const override { return okNumber; }
  std::unique_ptr<TpdfObject> Clone() const override;
  void WriteTo(TpdfOutput& AOut) const override;

  bool IsInt() const { return FIsInt; }
  int64_t IntValue() const { return FIsInt ? FInt : 0; }
  double Value() const { return FIsInt ? static_cast<double>(FInt) : FReal; }

private:
  explicit TpdfNumber(int64_t AInt) : FInt(AInt), FIsInt(true) {}
  explicit TpdfNumber(double AReal) : FReal(AReal), FIsInt(false) {}
  // One field of the two: files hold hundreds of thousands of numbers.
  union {
    int64_t FInt;
    double FReal;
  };
  bool FIsInt;
};

// Raw bytes; Hex only selects the written form.
class TpdfString final : public TpdfObject {
public:
  static constexpr TpdfObjectKind KindOf = okString;
  explicit TpdfString(QByteArray ABytes, bool AHex = false) : FBytes(std::move(ABytes)), FHex(AHex) {}
  // Bytes of PdfEncodeText(AText), literal form.
  static std::unique_ptr<TpdfString> CreateText(const QString& AText);
  // The low byte of each code unit, literal form.
  static std::unique_ptr<TpdfString> FromAscii(const QString& AText);
  TpdfObjectKind Kind() const override { return okString; }
  std::unique_ptr<TpdfObject> Clone() const override;
  void WriteTo(TpdfOutput& AOut) const override;

  const QByteArray& Bytes() const { return FBytes; }
  void SetBytes(QByteArray ABytes) { FBytes = std::move(ABytes); }
  bool Hex() const { return FHex; }
  void SetHex(bool AHex) { FHex = AHex; }
  // The bytes decoded as a PDF text string (UTF-16BE/LE or UTF-8 by byte-order mark, else
  // PDFDocEncoding).
  QString AsText() const;

private:
  QByteArray FBytes;
  bool FHex;
};

// A name without its slash.
class TpdfName final : public TpdfObject {
public:
  static constexpr TpdfObjectKind KindOf = okName;
  explicit TpdfName(const QString& AValue) : FValue(AValue) {}
  explicit TpdfName(TpdfAtom AValue) : FValue(std::move(AValue)) {}
  TpdfObjectKind Kind() const override { return okName; }
  std::unique_ptr<TpdfObject> Clone() const override;
  void WriteTo(TpdfOutput& AOut) const override;

  const QString& Value() const { return FValue.Text(); }

private:
  TpdfAtom FValue;
};

// The storage of array items and dictionary entries: a vector in 16 bytes (a pointer and 32-bit
// size and capacity), since most objects of a file are items of small containers.
template <class T> class TpdfSlimVector {
public:
  TpdfSlimVector() = default;
  TpdfSlimVector(const TpdfSlimVector&) = delete;
  TpdfSlimVector& operator=(const TpdfSlimVector&) = delete;
  ~TpdfSlimVector()
  {
    clear();
    if (FData) std::allocator<T>().deallocate(FData, FCap);
  }

  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  T* begin() { return FData; }
  T* end() { return FData + FSize; }
  const T* begin() const { return FData; }
  const T* end() const { return FData + FSize; }
  T& operator[](size_t AIndex) { return FData[AIndex]; }
  const T& operator[](size_t AIndex) const { return FData[AIndex]; }

  void reserve(size_t ACount)
  {
    if (ACount > FCap) Reallocate(ACount);
  }
  void shrink_to_fit()
  {
    if (FCap > FSize) Reallocate(FSize);
  }
  void push_back(T&& AItem)
  {
    if (FSize == FCap) Reallocate(FCap == 0 ? 1 : size_t(FCap) * 2);
    ::new (static_cast<void*>(FData + FSize)) T(std::move(AItem));
    ++FSize;
  }
  void insert(T* APos, T&& AItem)
  {
    const size_t at = size_t(APos - FData);
    push_back(std::move(AItem));
    for (size_t i = FSize - 1; i > at; --i) std::swap(FData[i], FData[i - 1]);
  }
  void erase(T* APos)
  {
    for (T* p = APos; p + 1 < end(); ++p) *p = std::move(p[1]);
    FData[--FSize].~T();
  }
  // Keeps the capacity.
  void clear()
  {
    while (FSize > 0) FData[--FSize].~T();
  }

private:
  void Reallocate(size_t ACount)
  {
    if (ACount > size_t(INT32_MAX)) throw std::length_error("TpdfSlimVector");
    T* data = ACount ? std::allocator<T>().allocate(ACount) : nullptr;
    for (uint32_t i = 0; i < FSize; ++i) {
      ::new (static_cast<void*>(data + i)) T(std::move(FData[i]));
      FData[i].~T();
    }
    if (FData) std::allocator<T>().deallocate(FData, FCap);
    FData = data;
    FCap = uint32_t(ACount);
  }
  T* FData = nullptr;
  uint32_t FSize = 0;
  uint32_t FCap = 0;
};

class TpdfArray final : public TpdfObject {
public:
  static constexpr TpdfObjectKind KindOf = okArray;
  TpdfArray() = default;
  TpdfObjectKind Kind() const override { return okArray; }
  std::unique_ptr<TpdfObject> Clone() const override;
  void WriteTo(TpdfOutput& AOut) const override;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // The stored item, not resolved; raises EArgumentOutOfRange outside 0..Count-1.
  TpdfObject* GetItem(int32_t AIndex);
  const TpdfObject* GetItem(int32_t AIndex) const;

  // Appends and takes ownership; returns the stored object.
  template <class T> T* Add(std::unique_ptr<T> AObject)
  {
    T* p = AObject.get();
    AddObject(std::move(AObject));
    return p;
  }
  // Inserts before AIndex (Count appends); raises outside 0..Count.
  void Insert(int32_t AIndex, std::unique_ptr<TpdfObject> AObject);
  // Removes and frees the item; raises outside 0..Count-1.
  void Delete(int32_t AIndex);
  // Replaces the item (the old one is freed unless it is AObject itself); raises outside 0..Count-1.
  void Put(int32_t AIndex, std::unique_ptr<TpdfObject> AObject);
  // Removes the item and hands it to the caller; raises outside 0..Count-1.
  std::unique_ptr<TpdfObject> Extract(int32_t AIndex);
  void Clear() { FItems.clear(); }

  // Append a new number or name; return the array for chaining.
  TpdfArray& AddInt(int64_t AValue);
  TpdfArray& AddReal(double AValue);
  TpdfArray& AddName(const QString& AValue);

  // Position of that very object (identity), or -1.
  int32_t IndexOf(const TpdfObject* AObject) const;
  // Value of the item when it is a number within range, else ADefault; never raises.
  double NumberAt(int32_t AIndex, double ADefault) const;

  // One number per value: whole values of magnitude below 1e15 become integers, others reals.
  static std::unique_ptr<TpdfArray> FromNumbers(std::span<const double> AValues);
  static std::unique_ptr<TpdfArray> FromNumbers(std::initializer_list<double> AValues)
  {
    return FromNumbers(std::span<const double>(AValues.begin(), AValues.size()));
  }

private:
  friend class TpdfParser;  // fits the storage to the items read
  void AddObject(std::unique_ptr<TpdfObject> AObject);
  TpdfSlimVector<std::unique_ptr<TpdfObject>> FItems;
};

struct TpdfDictEntry {
  TpdfAtom Key;
  std::unique_ptr<TpdfObject> Value;
};

// Ordered dictionary; keys compared exactly, entries kept (and written) in insertion order.
class TpdfDict final : public TpdfObject {
public:
  static constexpr TpdfObjectKind KindOf = okDict;
  TpdfDict() = default;
  TpdfObjectKind Kind() const override { return okDict; }
  std::unique_ptr<TpdfObject> Clone() const override;
  void WriteTo(TpdfOutput& AOut) const override;

  int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
  int32_t IndexOf(QAnyStringView AKey) const;
  bool Has(QAnyStringView AKey) const { return IndexOf(AKey) >= 0; }
  // The stored value (not resolved), or nullptr when absent.
  TpdfObject* Get(QAnyStringView AKey);
  const TpdfObject* Get(QAnyStringView AKey) const;

  // Sets the key, taking ownership; a present key keeps its position and its old value is
  // freed unless it is AValue itself. Returns the stored value. AValue must not be null.
  template <class T> T* Put(const QString& AKey, std::unique_ptr<T> AValue)
  {
    T* p = AValue.get();
    PutObject(AKey, std::move(AValue));
    return p;
  }
  // Removes the entry and frees its value; nothing when absent.
  void Remove(QAnyStringView AKey);
  // Removes the entry and hands its value to the caller; nullptr when absent.
  std::unique_ptr<TpdfObject> Extract(QAnyStringView AKey);
  void Clear() { FEntries.clear(); }

  void PutInt(const QString& AKey, int64_t AValue);
  void PutReal(const QString& AKey, double AValue);
  void PutName(const QString& AKey, const QString& AValue);
  void PutBool(const QString& AKey, bool AValue);
  void PutText(const QString& AKey, const QString& AValue);
  void PutRef(const QString& AKey, int32_t ANum, int32_t AGen);

  // Typed reads; none follows references (a reference yields the default).
  QString NameValue(QAnyStringView AKey, const QString& ADefault = QString()) const;
  // A real is rounded half to even; a real that does not fit 64 bits gives ADefault.
  int64_t IntValue(QAnyStringView AKey, int64_t ADefault = 0) const;
  double NumberValue(QAnyStringView AKey, double ADefault = 0) const;
  bool BoolValue(QAnyStringView AKey, bool ADefault = false) const;
  QString TextValue(QAnyStringView AKey, const QString& ADefault = QString()) const;
  // Whether the name under Type equals AType exactly (absent or not a name counts as "").
  bool IsType(QAnyStringView AType) const;

  // Key and value at a position; raise EArgumentOutOfRange outside 0..Count-1.
  const QString& GetKey(int32_t AIndex) const;
  TpdfObject* GetValueAt(int32_t AIndex);
  const TpdfObject* GetValueAt(int32_t AIndex) const;

private:
  friend class TpdfParser;  // builds large dictionaries with an index of its own
  void PutObject(const QString& AKey, std::unique_ptr<TpdfObject> AValue);
  void PutObject(TpdfAtom AKey, std::unique_ptr<TpdfObject> AValue);
  TpdfSlimVector<TpdfDictEntry> FEntries;
};

// Dictionary and data as stored (still filtered). The dictionary is never null.
class TpdfFileSource;

class TpdfStream final : public TpdfObject {
public:
  static constexpr TpdfObjectKind KindOf = okStream;
  // A null ADict is replaced by a new empty dictionary.
  explicit TpdfStream(std::unique_ptr<TpdfDict> ADict = nullptr, QByteArray AData = QByteArray());
  TpdfObjectKind Kind() const override { return okStream; }
  std::unique_ptr<TpdfObject> Clone() const override;
  void WriteTo(TpdfOutput& AOut) const override;

  TpdfDict* Dict() { return FDict.get(); }
  const TpdfDict* Dict() const { return FDict.get(); }
  // Spilled data is read back at the first call and stays in memory from then on.
  const QByteArray& Data() const
  {
    if (FSpilled) LoadSpilled();
    return FData;
  }
  // The size of Data() without reading spilled data back.
  int64_t DataSize() const;
  void SetData(QByteArray AData)
  {
    FData = std::move(AData);
    FSpilled.reset();
  }
  // Moves AData into AFile: Data() reads it back when asked, WriteTo passes it on in pieces.
  // Clones share the part. EpdfError when the file refuses it; the stream is unchanged then.
  void SpillData(const std::shared_ptr<TpdfSpillFile>& AFile, const QByteArray& AData);
  // Leaves the data in the document's file (ASize bytes at AOffset of a document read on
  // demand): Data() reads it at the first call, as it reads spilled data, and ReadDataPart reads
  // pieces of it without keeping them.
  void LeaveDataInFile(std::shared_ptr<const TpdfFileSource> ASource, int64_t AOffset, int64_t ASize);
  bool IsSpilled() const { return FSpilled != nullptr; }
  // Up to ALength bytes of the data from AOffset into ABuffer, without reading the rest of data
  // that is not in memory; returns how many (0 at the end). EpdfError as Data() raises it.
  int64_t ReadDataPart(int64_t AOffset, char* ABuffer, int64_t ALength) const;

private:
  struct TSpilled;
  void LoadSpilled() const;

  std::unique_ptr<TpdfDict> FDict;
  mutable QByteArray FData;
  mutable std::shared_ptr<const TSpilled> FSpilled;
};

class TpdfRef final : public TpdfObject {
public:
  static constexpr TpdfObjectKind KindOf = okRef;
  TpdfRef(int32_t ANum, int32_t AGen) : FNum(ANum), FGen(AGen) {}
  TpdfObjectKind Kind() const override { return okRef; }
  std::unique_ptr<TpdfObject> Clone() const override;
  void WriteTo(TpdfOutput& AOut) const override;

  int32_t Num() const { return FNum; }
  int32_t Gen() const { return FGen; }
  void SetNum(int32_t ANum) { FNum = ANum; }
  void SetGen(int32_t AGen) { FGen = AGen; }

private:
  int32_t FNum;
  int32_t FGen;
};

// Applied to the bytes of every string, or the data of every stream, written.
using TpdfStringEncryptor = std::function<QByteArray(const QByteArray&)>;
// Receives the number and generation of every reference written and may replace both.
using TpdfMapRef = std::function<void(int32_t& ANum, int32_t& AGen)>;

// The byte sink of all PDF writing, over a device the caller owns (not owned here). The hooks
// start empty. A device that refuses bytes raises EpdfError. One thread at a time.
class TpdfOutput {
public:
  explicit TpdfOutput(QIODevice* AStream);
  TpdfOutput(const TpdfOutput&) = delete;
  TpdfOutput& operator=(const TpdfOutput&) = delete;

  QIODevice* Stream() const { return FStream; }
  const TpdfStringEncryptor& EncryptString() const { return FEncryptString; }
  void SetEncryptString(TpdfStringEncryptor AHook) { FEncryptString = std::move(AHook); }
  const TpdfStringEncryptor& EncryptStream() const { return FEncryptStream; }
  void SetEncryptStream(TpdfStringEncryptor AHook) { FEncryptStream = std::move(AHook); }
  const TpdfMapRef& MapRef() const { return FMapRef; }
  void SetMapRef(TpdfMapRef AHook) { FMapRef = std::move(AHook); }

  void WriteBytes(const QByteArray& ABytes);
  // ACount bytes from AStart; nothing when ACount <= 0. The caller keeps the slice in range.
  void WriteBytes(const QByteArray& ABytes, int32_t AStart, int32_t ACount);
  // The low byte of each code unit.
  void WriteRaw(const QString& AText);
  // ASCII text as it stands.
  void WriteAscii(std::string_view AText);
  // Current position of the device (cross-reference offsets).
  int64_t Position() const;

private:
  void Write(const char* AData, int64_t ACount);
  QIODevice* FStream;
  TpdfStringEncryptor FEncryptString;
  TpdfStringEncryptor FEncryptStream;
  TpdfMapRef FMapRef;
};

// The low byte of each code unit.
QByteArray PdfAsciiBytes(const QString& AText);
// One character per byte, code = byte value.
QString PdfBytesToString(const QByteArray& ABytes);
// The same for a slice; the caller keeps the slice within the array.
QString PdfBytesToStringRange(const QByteArray& ABytes, int32_t AStart, int32_t ACount);
// Same length and bytes.
bool PdfBytesEqual(const QByteArray& A, const QByteArray& B);
// Number text for writing: at most six decimals, no exponent, never "-0"; NaN/inf give "0".
QString PdfFormatNumber(double AValue);
// Body of a name for writing (no slash): UTF-8 with #XX escapes.
QString PdfEscapeName(const QString& AName);
// PDFDocEncoding bytes to text, one character per byte.
QString PdfDecodeDocText(const QByteArray& ABytes);
// The PDFDocEncoding byte of one code unit; false when it has none.
bool PdfDocEncodeChar(char16_t AChar, uint8_t& AByte);
// Text to text-string bytes: PDFDocEncoding when possible, else FE FF and UTF-16BE.
QByteArray PdfEncodeText(const QString& AText);
