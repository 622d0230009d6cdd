#include "html/dom/FvHtml.Text.h"

#include <QCryptographicHash>

#include <algorithm>
#include <array>

namespace {

inline char16_t Fold(char16_t C) { return C >= 'A' && C <= 'Z' ? char16_t(C + 32) : C; }

bool EqualAt(QStringView AText, qsizetype AAt, QStringView ASub)
{
  // Equal units need no folding: most texts compared here are written in the case asked for.
  for (qsizetype I = 0; I < ASub.size(); ++I) {
    const char16_t A = AText[AAt + I].unicode(), B = ASub[I].unicode();
    if (A != B && Fold(A) != Fold(B)) return false;
  }
  return true;
}

bool InRange(char32_t C, char32_t Lo, char32_t Hi) { return C >= Lo && C <= Hi; }

bool IsVariationSelector(char32_t C) { return InRange(C, 0xFE00, 0xFE0F) || InRange(C, 0xE0100, 0xE01EF); }
bool IsSkinTone(char32_t C) { return InRange(C, 0x1F3FB, 0x1F3FF); }
bool IsRegionalIndicator(char32_t C) { return InRange(C, 0x1F1E6, 0x1F1FF); }
bool IsTagCharacter(char32_t C) { return InRange(C, 0xE0020, 0xE007F); }
bool IsCombiningDiacritic(char32_t C)
{
  return InRange(C, 0x0300, 0x036F) || InRange(C, 0x1AB0, 0x1AFF) || InRange(C, 0x1DC0, 0x1DFF) ||
         InRange(C, 0x20D0, 0x20FF) || InRange(C, 0xFE20, 0xFE2F);
}
bool IsExtender(char32_t C) { return IsCombiningDiacritic(C) || IsVariationSelector(C) || IsSkinTone(C) || IsTagCharacter(C); }

bool IsEmojiPresentation(char32_t C)
{
  if (InRange(C, 0x1F000, 0x1FAFF) || IsRegionalIndicator(C) || InRange(C, 0x2600, 0x27BF)) return true;
  switch (C) {
  case 0x231A: case 0x231B: case 0x23F0: case 0x23F3: case 0x25FD: case 0x25FE: case 0x2B1B:
  case 0x2B1C: case 0x2B50: case 0x2B55: case 0x3030: case 0x303D: case 0x3297: case 0x3299:
    return true;
  default:
    return InRange(C, 0x23E9, 0x23EC);
  }
}

bool IsEmojiCapable(char32_t C)
{
  if (IsEmojiPresentation(C) || InRange(C, 0x2190, 0x21FF) || InRange(C, 0x2300, 0x25FF)) return true;
  switch (C) {
  case 0x00A9: case 0x00AE: case 0x203C: case 0x2049: case 0x2122: case 0x2139: case 0x3030:
  case 0x303D: case 0x3297: case 0x3299:
  // Arrows outside the arrow block that Unicode lists as emoji with text presentation.
  case 0x2934: case 0x2935: case 0x2B05: case 0x2B06: case 0x2B07:
    return true;
  default:
    return false;
  }
}

std::vector<char32_t> CodePoints(QStringView S)
{
  std::vector<char32_t> Out;
  char32_t C;
  int L;
  for (int I = 1; TryReadCodePoint(S, I, C, L); I += L) Out.push_back(C);
  return Out;
}

QString KeyOf(const std::vector<char32_t>& ACps)
{
  QStringList Parts;
  for (char32_t C : ACps) Parts << QString::number(uint(C), 16);
  return Parts.join(u'-');
}

}  // namespace

bool FastSameText(QStringView A, QStringView B)
{
  return A.size() == B.size() && EqualAt(A, 0, B);
}

int FastIndexText(QStringView AText, TFastWords AWords)
{
  int I = 0;
  for (QStringView W : AWords) {
    if (FastSameText(AText, W)) return I;
    ++I;
  }
  return -1;
}

bool FastMatchText(QStringView AText, TFastWords AWords) { return FastIndexText(AText, AWords) >= 0; }

bool FastStartsText(QStringView ASubText, QStringView AText)
{
  return ASubText.size() <= AText.size() && EqualAt(AText, 0, ASubText);
}

bool FastEndsText(QStringView ASubText, QStringView AText)
{
  return ASubText.size() <= AText.size() && EqualAt(AText, AText.size() - ASubText.size(), ASubText);
}

int FastPosText(QStringView ASubText, QStringView AText, int AOffset)
{
  if (ASubText.isEmpty()) return 0;
  const qsizetype From = std::max(1, AOffset) - 1;
  const qsizetype Last = AText.size() - ASubText.size();
  const char16_t First = Fold(ASubText[0].unicode());
  if (First < u'a' || First > u'z') {
    // Only the character itself folds to it: the candidates are found by a plain search.
    for (qsizetype I = AText.indexOf(QChar(First), From); I >= 0 && I <= Last; I = AText.indexOf(QChar(First), I + 1))
      if (EqualAt(AText, I, ASubText)) return int(I + 1);
    return 0;
  }
  for (qsizetype I = From; I <= Last; ++I)
    if (Fold(AText[I].unicode()) == First && EqualAt(AText, I, ASubText)) return int(I + 1);
  return 0;
}

bool FastContainsText(QStringView AText, QStringView ASubText) { return FastPosText(ASubText, AText, 1) > 0; }

bool TryReadCodePoint(QStringView AText, int AIndex, char32_t& ACodePoint, int& ALength)
{
  ACodePoint = 0;
  ALength = 0;
  if (AIndex < 1 || AIndex > AText.size()) return false;
  const char16_t U = AText[AIndex - 1].unicode();
  if (U >= 0xD800 && U <= 0xDBFF && AIndex < AText.size()) {
    const char16_t L = AText[AIndex].unicode();
    if (L >= 0xDC00 && L <= 0xDFFF) {
      ACodePoint = 0x10000 + ((char32_t(U) - 0xD800) << 10) + (char32_t(L) - 0xDC00);
      ALength = 2;
      return true;
    }
  }
  ACodePoint = U;
  ALength = 1;
  return true;
}

QString NextGraphemeCluster(QStringView AText, int& AIndex)
{
  char32_t C;
  int L;
  if (!TryReadCodePoint(AText, AIndex, C, L)) return QString();
  const int Start = AIndex;
  int P = AIndex + L;
  char32_t N;
  int NL;
  const bool HasNext = TryReadCodePoint(AText, P, N, NL);
  if (HasNext && ((C == 0x0D && N == 0x0A) || (IsRegionalIndicator(C) && IsRegionalIndicator(N)))) {
    P += NL;
  } else {
    while (true) {
      while (TryReadCodePoint(AText, P, N, NL) && IsExtender(N)) P += NL;
      if (TryReadCodePoint(AText, P, N, NL) && N == 0x200D) {
        P += NL;
        if (TryReadCodePoint(AText, P, N, NL)) P += NL;
        continue;
      }
      break;
    }
  }
  AIndex = P;
  return AText.mid(Start - 1, P - Start).toString();
}

QStringList SplitGraphemeClusters(QStringView AText)
{
  QStringList Out;
  for (int I = 1; I <= AText.size();) Out << NextGraphemeCluster(AText, I);
  return Out;
}

int CountGraphemeClusters(QStringView AText)
{
  int N = 0;
  for (int I = 1; I <= AText.size(); ++N) NextGraphemeCluster(AText, I);
  return N;
}

bool IsEmojiCluster(QStringView ACluster)
{
  if (ACluster.isEmpty()) return false;
  const std::vector<char32_t> Cps = CodePoints(ACluster);
  bool Fe0f = false, Capable = false;
  for (char32_t C : Cps) {
    if (IsEmojiPresentation(C) || C == 0x20E3) return true;
    if (C == 0xFE0F) Fe0f = true;
    if (IsEmojiCapable(C)) Capable = true;
  }
  return Fe0f && Capable;
}

QStringList EmojiAssetKeyCandidates(QStringView ACluster)
{
  QStringList Keys;
  if (!IsEmojiCluster(ACluster)) return Keys;
  const std::vector<char32_t> All = CodePoints(ACluster);
  auto Without = [&](bool AVs, bool ASkin) {
    std::vector<char32_t> R;
    for (char32_t C : All)
      if (!(AVs && (C == 0xFE0E || C == 0xFE0F)) && !(ASkin && IsSkinTone(C))) R.push_back(C);
    return R;
  };
  std::vector<char32_t> Both = Without(true, true);
  std::vector<char32_t> Base(Both.begin(), std::find(Both.begin(), Both.end(), char32_t(0x200D)));
  for (const std::vector<char32_t>& V : {All, Without(true, false), Without(false, true), Both, Base}) {
    const QString K = KeyOf(V);
    if (!K.isEmpty() && !Keys.contains(K, Qt::CaseInsensitive)) Keys << K;
  }
  return Keys;
}

std::vector<TEmojiTextRun> SplitEmojiTextRuns(QStringView AText)
{
  std::vector<TEmojiTextRun> Runs;
  for (const QString& Cluster : SplitGraphemeClusters(AText)) {
    if (IsEmojiCluster(Cluster)) {
      const QStringList Keys = EmojiAssetKeyCandidates(Cluster);
      Runs.push_back({etrEmoji, Cluster, Keys.isEmpty() ? QString() : Keys.first()});
    } else if (!Runs.empty() && Runs.back().Kind == etrText) {
      Runs.back().Text += Cluster;
    } else {
      Runs.push_back({etrText, Cluster, QString()});
    }
  }
  return Runs;
}

float EmojiAdvanceWidth(float AFontSize) { return std::max(AFontSize, 1.0f); }

QString HtmlMd5Hex(QStringView AText) { return THtmlMd5().Add(AText).Hex(); }

namespace {

// A few hash objects per thread, reset for each digest (making one allocates); digests nest a
// level or two (a shaping key digests its runs' texts while it is digested).
struct TThreadMd5 {
  QCryptographicHash Hash{QCryptographicHash::Md5};
  bool Busy = false;
};
thread_local std::array<TThreadMd5, 4> GThreadMd5;

TThreadMd5* FreeThreadMd5()
{
  for (TThreadMd5& slot : GThreadMd5)
    if (!slot.Busy) return &slot;
  return nullptr;
}

bool IsHighSurrogate(char16_t AChar) { return AChar >= 0xD800 && AChar <= 0xDBFF; }

}  // namespace

THtmlMd5::THtmlMd5()
{
  TThreadMd5* slot = FreeThreadMd5();
  FShared = slot != nullptr;
  if (slot) {
    slot->Busy = true;
    slot->Hash.reset();
    FHash = slot;
  } else {
    FHash = new QCryptographicHash(QCryptographicHash::Md5);
  }
}

THtmlMd5::~THtmlMd5()
{
  if (FShared) static_cast<TThreadMd5*>(FHash)->Busy = false;
  else delete static_cast<QCryptographicHash*>(FHash);
}

QCryptographicHash& THtmlMd5::Hash()
{
  return FShared ? static_cast<TThreadMd5*>(FHash)->Hash : *static_cast<QCryptographicHash*>(FHash);
}

void THtmlMd5::Flush()
{
  if (FUsed == 0) return;
  Hash().addData(QByteArrayView(FBuffer, FUsed));
  FUsed = 0;
}

void THtmlMd5::AddUtf8(QStringView AText, bool ALowerAscii)
{
  Flush();
  QString lowered;
  if (ALowerAscii) {
    lowered = AText.toString();
    for (QChar& c : lowered)
      if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    AText = lowered;
  }
  Hash().addData(AText.toUtf8());
}

THtmlMd5& THtmlMd5::Add(QStringView AText, bool ALowerAscii)
{
  if (AText.isEmpty()) return *this;
  if (FPending != 0) {
    const char16_t pair[2] = {FPending, AText[0].unicode()};
    FPending = 0;
    const bool paired = pair[1] >= 0xDC00 && pair[1] <= 0xDFFF;
    AddUtf8(QStringView(pair, paired ? 2 : 1), false);
    if (paired) AText = AText.mid(1);
  }
  const char16_t* p = AText.utf16();
  qsizetype n = AText.size();
  while (n > 0) {
    if (FUsed == int(sizeof(FBuffer))) Flush();
    const qsizetype take = std::min<qsizetype>(n, qsizetype(sizeof(FBuffer)) - FUsed);
    char* out = FBuffer + FUsed;
    char16_t any = 0;
    for (qsizetype k = 0; k < take; ++k) {
      any |= p[k];
      out[k] = char(p[k]);
    }
    if (any >= 0x80) {
      // Not ASCII: the rest goes through Qt's encoder, a high surrogate at its end held back.
      qsizetype end = n;
      if (IsHighSurrogate(p[n - 1])) {
        FPending = p[n - 1];
        --end;
      }
      if (end > 0) AddUtf8(QStringView(p, end), ALowerAscii);
      return *this;
    }
    if (ALowerAscii)
      for (qsizetype k = 0; k < take; ++k)
        if (out[k] >= 'A' && out[k] <= 'Z') out[k] = char(out[k] + 32);
    FUsed += int(take);
    p += take;
    n -= take;
  }
  return *this;
}

void THtmlMd5::HexInto(char* AOut)
{
  if (FPending != 0) {
    const char16_t single = FPending;
    FPending = 0;
    AddUtf8(QStringView(&single, 1), false);
  }
  Flush();
  static const char kDigits[] = "0123456789abcdef";
  const QByteArrayView digest = Hash().resultView();
  for (qsizetype k = 0; k < 16; ++k) {
    AOut[2 * k] = kDigits[(uchar(digest[k]) >> 4) & 0xF];
    AOut[2 * k + 1] = kDigits[uchar(digest[k]) & 0xF];
  }
}

QString THtmlMd5::Hex()
{
  char buffer[32];
  HexInto(buffer);
  return QString::fromLatin1(buffer, 32);
}
