// Text to outlines: a content rewriter that follows the text state glyph by glyph over byte
// ranges, and the document pass around it.
#include "pdf/tools/Folvane.TextToPaths.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Progress.h"
#include "pdf/core/Folvane.SpillFile.h"
#include "pdf/render/Folvane.Renderer.h"
#include "pdf/text/Folvane.Content.h"
#include "pdf/text/Folvane.Font.h"
#include "pdf/text/Folvane.Path.h"
#include "pdf/tools/Folvane.TextTracker.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

// Contents at depths 0 to 12 are rewritten; at 13 they keep their text. It also ends chains of
// Type 3 glyphs whose procedures show text in further Type 3 fonts.
constexpr int32_t MaxDepth = 13;

using TTState = TpdfTextState;
constexpr uint8_t AllFields = kPdfAllTextFields;

// What one text state made of a form. Num is the object number of the copy made for it, or -1 when
// there is none. Kept means text is left inside, so whoever draws the form must write the text
// state before Do.
struct TFormVariant {
  int32_t Num = -1;
  bool Kept = false;
};

// What is remembered of a form after its first rewriting. Original holds the bytes from before it,
// because a further text state has to start from the text again and not from outlines. Reads has
// one bit per text state field that the form takes from its caller. Variants is keyed by StateKey
// over those fields.
struct TFormInfo {
  QByteArray Original;
  uint8_t Reads = 0;
  bool InPlace = false;
  bool InPlaceKept = false;
  std::map<QString, TFormVariant> Variants;
};

// Data equals the source while Changed is false. Kept tells that some text stayed text, and Reads
// which state fields came from the caller, so that the caller can pass both on.
struct TResult {
  QByteArray Data;
  bool Changed = false;
  bool Kept = false;
  uint8_t Reads = 0;
};

QByteArray Num(double AValue) { return PdfFormatNumber(AValue).toLatin1(); }
QByteArray NameBytes(const QString& AName) { return PdfEscapeName(AName).toLatin1(); }
// The address serves as an identity within one run, so a key made from it holds for as long as the
// object stays where it is.
QString Id(const void* P) { return QString::number(reinterpret_cast<quintptr>(P)); }

// Writes the whole text state in front of text that stays, since the operators that set it were
// dropped from the content. Tz takes a percentage, so a Scale of 0.5 becomes "50 Tz". The output
// ends in a space, so an operator or operand can follow directly.
QByteArray StateOps(const TTState& S, bool AWithFont)
{
  QByteArray out;
  if (AWithFont && !S.FontRes.isEmpty()) out += '/' + NameBytes(S.FontRes) + ' ' + Num(S.FontSize) + " Tf ";
  out += Num(S.CharSpace) + " Tc " + Num(S.WordSpace) + " Tw " + Num(S.Scale * 100) + " Tz " + Num(S.Leading) + " TL " +
         Num(S.Rise) + " Ts " + QByteArray::number(S.Mode) + " Tr ";
  return out;
}

// Two states that differ only in fields outside AFields get the same key and so share one copy of
// a form. With AFields 0 the key is empty for every state. The font counts by dictionary, resource
// name and size, because the name is written back when text is kept.
QString StateKey(const TTState& S, uint8_t AFields)
{
  QString k;
  if (AFields & tfFont) k += S.Font ? Id(S.Font->Dict()) + u'/' + S.FontRes + u'/' + PdfFormatNumber(S.FontSize) : QStringLiteral("-");
  if (AFields & tfCharSpace) k += QStringLiteral(";c") + PdfFormatNumber(S.CharSpace);
  if (AFields & tfWordSpace) k += QStringLiteral(";w") + PdfFormatNumber(S.WordSpace);
  if (AFields & tfScale) k += QStringLiteral(";z") + PdfFormatNumber(S.Scale);
  if (AFields & tfLeading) k += QStringLiteral(";l") + PdfFormatNumber(S.Leading);
  if (AFields & tfRise) k += QStringLiteral(";s") + PdfFormatNumber(S.Rise);
  if (AFields & tfMode) k += QStringLiteral(";r") + QString::number(S.Mode);
  return k;
}

constexpr double kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// Rounds halves away from zero: -2.5 with D = 0 gives floor(3.0) = 3 and then, with the sign put
// back, -3. The fallback reaches printf with this value, so both branches of AppendCoord round
// alike.
double RoundAway(double V, int32_t D)
{
  const double f = D >= 0 && D <= 6 ? kPow10[D] : std::pow(10.0, D);
  return std::copysign(std::floor(std::fabs(V) * f + 0.5), V) / f;
}

// A coordinate rounded half away from zero to AD decimals, without trailing zeros. Glyph
// outlines write millions of these, so the usual range is printed from the rounded integer
// (the digits printf gives for that value); the rest goes through printf.
void AppendCoord(QByteArray& AOut, double V, int32_t AD)
{
  if (AD >= 0 && AD <= 6) {
    const double k = std::floor(std::fabs(V) * kPow10[AD] + 0.5);
    // Below 1e15 a double holds the integer exactly, and at most 15 digits, a point and a sign fit
    // the buffer. NaN and infinity fail the comparison and go on to printf.
    if (k < 1e15) {
      uint64_t n = uint64_t(k);
      char buf[24];
      char* e = buf + sizeof buf;
      char* p = e;
      int32_t d = AD;
      // Fraction digits, trailing zeros left out.
      while (d > 0 && n % 10 == 0) {
        // 1.5 with three decimals arrives as 1500 and leaves this loop as n = 15, d = 1, which
        // prints "1.5". For 2.000 d reaches 0 and no point is written.
        n /= 10;
        --d;
      }
      if (d > 0) {
        for (; d > 0; --d) {
          *--p = char('0' + n % 10);
          n /= 10;
        }
        *--p = '.';
      }
      // Runs at least once, so 0.25, whose digits are used up by now, still gets its leading zero
      // and a plain 0 prints as "0".
      do {
        *--p = char('0' + n % 10);
        n /= 10;
      } while (n != 0);
      // The test on k avoids "-0": -0.0004 with three decimals rounds to k = 0 and is written as
      // "0".
      if (V < 0 && k != 0) *--p = '-';
      AOut.append(p, e - p);
      return;
    }
  }
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%.*f", int(AD), RoundAway(V, AD));
  // A number too long for the buffer was cut short by snprintf, so it is formatted anew instead of
  // being written incomplete.
  if (n <= 0 || n >= int(sizeof buf)) {
    AOut += Num(V);
    return;
  }
  // Zeros are trimmed only behind a point; without this test 100 would shrink to 1.
  if (std::memchr(buf, '.', size_t(n))) {
    while (n > 0 && buf[n - 1] == '0') --n;
    if (n > 0 && buf[n - 1] == '.') --n;
  }
  if (n == 2 && buf[0] == '-' && buf[1] == '0') {
    buf[0] = '0';
    n = 1;
  }
  AOut.append(buf, n);
}

// Turns a path into PDF path operators with D decimals. Every operator is followed by a space, so
// the caller can append a painting operator or "W n" directly. The path itself is not painted
// here.
QByteArray PathToOps(const TpdfPath& P, int32_t D)
{
  QByteArray out;
  out.reserve(P.PointCount * 18 + P.VerbCount * 3);
  // Index of the next unused point. Move and line take one point, a curve three and close none, so
  // the verbs and points stay in step only if each case advances it by exactly that.
  int pi = 0;
  const auto pt = [&](int i) {
    AppendCoord(out, P.Points[size_t(i)].X, D);
    out += ' ';
    AppendCoord(out, P.Points[size_t(i)].Y, D);
  };
  for (int v = 0; v < P.VerbCount; ++v) {
    switch (P.Verbs[size_t(v)]) {
    case pvMove:
      pt(pi++);
      out += " m ";
      break;
    case pvLine:
      pt(pi++);
      out += " l ";
      break;
    case pvCurve:
      pt(pi);
      out += ' ';
      pt(pi + 1);
      out += ' ';
      pt(pi + 2);
      out += " c ";
      pi += 3;
      break;
    case pvClose:
      out += "h ";
      break;
    }
  }
  return out;
}

// Makes a Type 3 glyph procedure usable as form content by cutting out d0 and d1, which are valid
// only in glyph procedures. All other bytes are copied as they are.
QByteArray StripGlyphHeader(const QByteArray& AData)
{
  static const std::set<std::string_view> colour = {"g", "G", "rg", "RG", "k", "K", "cs", "CS", "sc", "scn", "SC", "SCN"};
  TpdfContentParser parser(AData);
  QByteArray out;
  int32_t p = 0;
  bool afterD1 = false;
  while (parser.Next()) {
    const std::string_view op = parser.Operator();
    // After d1 a glyph is a mere shape that takes the colour of the text, and colour operators in
    // it are to be ignored. In a form they would take effect, so they go too. After d0 the glyph
    // sets its own colours and they stay.
    const bool drop = op == "d0" || op == "d1" || (afterD1 && colour.count(op));
    if (op == "d1") afterD1 = true;
    if (drop) {
      out += AData.mid(p, parser.OpStart() - p);
      p = parser.OpEnd();
    }
  }
  out += AData.mid(p);
  return out;
}

// Compresses new contents on worker threads while the next pages are rewritten: deflate
// costs more than the rewriting. Results reach their streams on the owner's thread, in the
// order given. Outline contents run to megabytes a page, so what waits is bounded by its bytes
// as well as by its count; a content leaves memory once compressed. The compressed contents
// go to a temporary file until the save, so a long document does not hold them all in memory.
// The owner's thread alone calls Add and Finish; the destructor finishes.
class TDeflateQueue {
public:
  TDeflateQueue()
  {
    const unsigned hw = std::thread::hardware_concurrency();
    // One processor is left to the owner's thread: 3 give two workers, 8 give four. With one, or
    // when the number is unknown (0), there are none and Add compresses by itself.
    const unsigned workers = hw > 1 ? std::min(hw - 1, 4u) : 0;
    for (unsigned i = 0; i < workers; ++i) FWorkers.emplace_back([this] { Work(); });
  }
  TDeflateQueue(const TDeflateQueue&) = delete;
  TDeflateQueue& operator=(const TDeflateQueue&) = delete;
  ~TDeflateQueue()
  {
    // A failing temporary file raises once, then the rest goes to memory: a second pass
    // finishes them. After that only memory can fail; a stream left without data is better
    // than a crash.
    for (int pass = 0; pass < 2; ++pass) {
      try {
        Finish();
        break;
      } catch (...) {
      }
    }
    {
      // FStop is set under the lock so that a worker between its test and its wait cannot miss the
      // wake-up and leave join hanging.
      std::scoped_lock lock(FMutex);
      FStop = true;
      FWake.notify_all();
    }
    for (std::thread& t : FWorkers) t.join();
  }

  // AStream (owned by the document) gets AData Flate-compressed by the next Finish at the latest.
  void Add(TpdfStream* AStream, QByteArray AData)
  {
    // Without workers the job is passed on with a null Out, which makes Apply compress it on the
    // spot.
    if (FWorkers.empty()) {
      TJob job{AStream, std::move(AData), QByteArray(), true, true};
      Apply(job);
      return;
    }
    std::unique_lock lock(FMutex);
    FHeld += AData.size();
    FJobs.push_back(TJob{AStream, std::move(AData), QByteArray(), false, false});
    FWake.notify_one();
    // Blocks the caller when too much is waiting: with four workers up to eight jobs may stay. An
    // error of the temporary file can come out here, and it may belong to an earlier stream than
    // the one just added.
    ApplyDone(lock, FWorkers.size() * 2);
  }

  // Waits for every content given so far and puts it into its stream.
  void Finish()
  {
    std::unique_lock lock(FMutex);
    ApplyDone(lock, 0);
  }

private:
  // Taken is set by the worker that picks the job, Done once it is through with it. A null Out on
  // a done job means the compression failed and Data is still there to try again.
  struct TJob {
    TpdfStream* Stream;
    QByteArray Data;
    QByteArray Out;
    bool Taken;
    bool Done;
  };

  // Applies finished jobs from the front; waits while more than AKeep are left or they hold
  // more than kMaxHeld bytes (one job may hold more alone).
  void ApplyDone(std::unique_lock<std::mutex>& ALock, size_t AKeep)
  {
    for (;;) {
      while (!FJobs.empty() && FJobs.front().Done) {
        // The job leaves the queue and the byte count before the lock is released, so if Apply
        // throws, the next call goes on with the following job. Writing without the lock lets the
        // workers continue, and taking jobs from the front alone keeps the order.
        TJob job = std::move(FJobs.front());
        FJobs.pop_front();
        FHeld -= job.Data.size() + job.Out.size();
        ALock.unlock();
        Apply(job);
        ALock.lock();
      }
      // With AKeep = 8, three jobs holding 10 MB are still waited for, while a single job of 20 MB
      // is let through, as there is nothing to gain by holding it back.
      if (FJobs.size() <= AKeep && (FHeld <= kMaxHeld || FJobs.size() <= 1)) return;
      // The queue is not empty here, or the line above would have returned. Only this thread
      // removes jobs, so the front one stays the same during the wait.
      FDone.wait(ALock, [&] { return FJobs.front().Done; });
    }
  }

  // The same entries as PdfSetStreamData with compression. When the temporary file fails, this
  // content and every later one stay in memory, so that each page is whole, and the error
  // ends the conversion.
  void Apply(TJob& AJob)
  {
    TpdfDict* dict = AJob.Stream->Dict();
    // These entries describe the old data; left in place, a reader would decode the new bytes with
    // the old filters or parameters.
    dict->Remove(u"Filter");
    dict->Remove(u"DecodeParms");
    dict->Remove(u"DL");
    if (AJob.Out.isNull()) AJob.Out = PdfDeflate(AJob.Data, 6);  // the worker could not
    // Taken now because SetData moves the bytes away before Length is written.
    const int64_t size = AJob.Out.size();
    std::exception_ptr failed;
    // Not IsSpilled: the old data may be spilled too (left in the document's file).
    bool spilled = false;
    if (!FSpillFailed) {
      try {
        AJob.Stream->SpillData(FSpill, AJob.Out);
        spilled = true;
      } catch (const EpdfError&) {
        FSpillFailed = true;
        failed = std::current_exception();
      }
    }
    if (!spilled) AJob.Stream->SetData(std::move(AJob.Out));
    dict->PutName(QStringLiteral("Filter"), QStringLiteral("FlateDecode"));
    dict->PutInt(QStringLiteral("Length"), size);
    // Raised only after the stream has its data and matching entries, so the stream is usable even
    // when the conversion ends here.
    if (failed) std::rethrow_exception(failed);
  }

  // The loop of a worker: take the first job nobody has taken, compress it without the lock, store
  // the result under the lock. After FStop the jobs still untaken are done before the thread ends.
  void Work()
  {
    std::unique_lock lock(FMutex);
    for (;;) {
      FWake.wait(lock, [&] { return FStop || std::any_of(FJobs.begin(), FJobs.end(), [](const TJob& J) { return !J.Taken; }); });
      const auto it = std::find_if(FJobs.begin(), FJobs.end(), [](const TJob& J) { return !J.Taken; });
      if (it == FJobs.end()) return;  // stopping with nothing left
      it->Taken = true;
      TJob* job = &*it;  // deque elements stay put while others are added at the back
      // Shares the bytes with the job, so nothing is copied, and the job keeps its Data in case
      // the compression fails.
      QByteArray data = job->Data;
      lock.unlock();
      QByteArray out;
      try {
        out = PdfDeflate(data, 6);
      } catch (...) {
        out = QByteArray();  // the owner's thread compresses it then and reports any error
      }
      // Gives up this thread's share first, so that clearing the job's Data below really frees the
      // memory.
      data = QByteArray();
      lock.lock();
      if (!out.isNull()) {
        // Keeps FHeld in line with what the job holds: 3,000,000 bytes compressed to 400,000 lower
        // it by 2,600,000. After a failure Data stays and so does the count.
        FHeld += out.size() - job->Data.size();
        job->Data = QByteArray();
      }
      job->Out = std::move(out);
      job->Done = true;
      FDone.notify_all();
    }
  }

  // About two pages of outlines: more waiting buys a little speed for much memory.
  static constexpr int64_t kMaxHeld = int64_t(8) << 20;

  // Guards FJobs, FHeld and FStop. It is not held during compression or while a stream gets its
  // data.
  std::mutex FMutex;
  // Signals workers that a job was added or that they should stop.
  std::condition_variable FWake;
  // Signals the owner's thread that some job is done, not necessarily the front one, hence the
  // test in its wait.
  std::condition_variable FDone;
  std::deque<TJob> FJobs;
  int64_t FHeld = 0;  // Data of jobs not compressed yet, Out of those compressed
  std::vector<std::thread> FWorkers;
  bool FStop = false;
  // Touched on the owner's thread only; the file is made at the first content.
  std::shared_ptr<TpdfSpillFile> FSpill = std::make_shared<TpdfSpillFile>();
  // Stays set after the first failure, so the file is not tried again.
  bool FSpillFailed = false;
};

// Holds what one conversion run shares between pages: which forms and glyphs were already
// converted, which fonts are still named and which must stay. Everything is keyed by object
// address or number. Protected fonts must be registered before RemoveUnusedFonts runs, and the
// pages converted before it too, as it relies on the names they noted.
class TConverter {
public:
  explicit TConverter(TpdfDocument* ADoc) : FDoc(ADoc), FR(std::make_unique<TpdfRenderer>(ADoc)) {}

  // Marks the font dictionary itself and not the resources around it, because several resource
  // dictionaries may refer to the same one.
  void Protect(TpdfDict* ARes)
  {
    TpdfDict* fonts = PdfDictDict(*FDoc, ARes, u"Font");
    if (fonts) FProtected.insert(fonts);
  }

  // Each of the normal, rollover and down appearances is either one stream or a dictionary with a
  // stream per state, such as on and off.
  void ProtectAppearance(TpdfDict* AAnnot)
  {
    TpdfDict* ap = PdfDictDict(*FDoc, AAnnot, u"AP");
    for (const char* key : {"N", "R", "D"}) {
      TpdfObject* v = PdfDictGet(*FDoc, ap, QLatin1String(key));
      if (auto* s = PdfAs<TpdfStream>(v)) {
        Protect(PdfDictDict(*FDoc, s->Dict(), u"Resources"));
      } else if (auto* d = PdfAs<TpdfDict>(v)) {
        for (int32_t i = 0; i < d->Count(); ++i)
          if (TpdfStream* st = PdfResolveStream(*FDoc, d->GetValueAt(i))) Protect(PdfDictDict(*FDoc, st->Dict(), u"Resources"));
      }
    }
  }

  bool ConvertPage(TpdfPage* APage)
  {
    TpdfDict* res = APage->Resources();
    // Copies of forms and glyph forms are entered into these resources by name, so a page without
    // any needs a dictionary to write to.
    if (!res) res = APage->ResourcesForWrite();
    bool changed = false;
    TResult r = ConvertContent(APage->ContentData(), res, TTState(), 0);
    if (r.Changed) {
      // Empty contents are set first; the queue later puts the compressed bytes into the stream
      // picked below. Until then the page's stream is empty, which is why streams waiting there
      // are read through CurrentData.
      APage->SetContentData(QByteArray(), false);
      // The content waits for a worker: without the spare room it grew with.
      r.Data.squeeze();
      Queue(APage->ContentStreams().front(), std::move(r.Data));
      changed = true;
    }
    TpdfArray* annots = PdfDictArray(*FDoc, APage->Dict(), u"Annots");
    for (int32_t a = 0; annots && a < annots->Count(); ++a) {
      TpdfDict* annot = PdfResolveDict(*FDoc, annots->GetItem(a));
      // Widgets keep their text; the caller protects the fonts of their appearances before any
      // page is converted.
      if (!annot || PdfResolveName(*FDoc, annot->Get(u"Subtype"), QString()) == u"Widget") continue;
      TpdfDict* ap = PdfDictDict(*FDoc, annot, u"AP");
      if (!ap) continue;
      bool any = false;
      for (const char* key : {"N", "R", "D"}) {
        TpdfObject* v = PdfDictGet(*FDoc, ap, QLatin1String(key));
        TFormVariant variant;
        uint8_t reads = 0;
        if (auto* s = PdfAs<TpdfStream>(v)) {
          // The call stands before "|| any", so it still runs when an earlier appearance has
          // already changed.
          any = ConvertForm(s, res, TTState(), 0, variant, reads) || any;
        } else if (auto* d = PdfAs<TpdfDict>(v)) {
          for (int32_t i = 0; i < d->Count(); ++i)
            if (TpdfStream* st = PdfResolveStream(*FDoc, d->GetValueAt(i))) any = ConvertForm(st, res, TTState(), 0, variant, reads) || any;
        }
      }
      if (any) {
        ++FReport.Annotations;
        changed = true;
      }
    }
    return changed;
  }

  // Deletes fonts no longer named by any noted content. Only font dictionaries that NoteUsedFonts
  // met are considered, and one with an empty set of names loses all its entries unless it is
  // protected.
  void RemoveUnusedFonts()
  {
    for (auto& [fonts, used] : FUsed) {
      if (FProtected.count(fonts)) continue;
      // Runs backwards because removing an entry moves the later ones down.
      for (int32_t i = fonts->Count() - 1; i >= 0; --i) {
        const QString key = fonts->GetKey(i);
        if (used.count(key)) continue;
        fonts->Remove(key);
        ++FReport.FontsRemoved;
      }
    }
    for (TpdfDict* res : FResSeen) {
      // Takes the entry as stored, without following a reference: only an empty dictionary written
      // directly in the resources is removed.
      TpdfObject* stored = res->Get(u"Font");
      auto* d = PdfAs<TpdfDict>(stored);
      if (d && d->Count() == 0) res->Remove(u"Font");
    }
  }

  // Every content rewritten so far is in its stream.
  void FinishContents()
  {
    FDeflate.Finish();
    // Cleared only after Finish succeeded; after an error the streams still count as waiting.
    FQueued.clear();
  }

  TpdfTextToPathsReport& Report() { return FReport; }
  // The set shows each message once however many strings caused it, in alphabetical order without
  // regard to case.
  std::set<QString, bool (*)(const QString&, const QString&)>& Notes() { return FNotes; }

private:
  // Builds the new content from byte ranges of the old. Pos is the first source byte not dealt
  // with yet. With "q 5 Tc Q", Drop(2, 6) copies "q " and skips "5 Tc"; CopyTo(8) then adds " Q".
  // Src is a reference and must outlive the run.
  struct TRun {
    const QByteArray& Src;
    QByteArray Out;
    int32_t Pos = 0;
    bool Changed = false;
    void CopyTo(int32_t P)
    {
      if (P > Pos) Out.append(Src.constData() + Pos, P - Pos);
      Pos = std::max(Pos, P);
    }
    void Drop(int32_t AStart, int32_t AEnd)
    {
      CopyTo(AStart);
      Pos = std::max(Pos, AEnd);
      Changed = true;
    }
    void Replace(int32_t AStart, int32_t AEnd, const QByteArray& AText)
    {
      CopyTo(AStart);
      Out += AText;
      Pos = std::max(Pos, AEnd);
      Changed = true;
    }
  };

  TResult ConvertContent(const QByteArray& ASrc, TpdfDict* ARes, const TTState& AState, int32_t ADepth);
  bool ConvertForm(TpdfStream* AForm, TpdfDict* AInheritedRes, const TTState& AState, int32_t ADepth, TFormVariant& AVariant,
                   uint8_t& AReads);
  QString Type3GlyphForm(TpdfFont* AFont, uint32_t ACode, TpdfDict* ARes, int32_t ADepth);
  void ConvertExtras(TpdfDict* ARes, int32_t ADepth);
  QString XObjectName(TpdfDict* ARes, int32_t ANum);
  void NoteUsedFonts(TpdfDict* ARes, const QByteArray& AContent);
  // Content left alone: its fonts and those of every form it reaches stay.
  void NoteSkippedFonts(TpdfDict* ARes, const QByteArray& AContent, std::unordered_set<TpdfStream*>& AVisited);
  void Note(const QString& AText) { FNotes.insert(AText); }
  // New contents of pages, forms and Type 3 glyphs go through the queue into the temporary file;
  // a stream still waiting there is read only once the queue is through.
  void Queue(TpdfStream* AStream, QByteArray AData)
  {
    FQueued.insert(AStream);
    FDeflate.Add(AStream, std::move(AData));
  }
  // Waits for the whole queue and not just for this stream, so it costs time when forms are read
  // again soon after being rewritten.
  QByteArray CurrentData(TpdfStream* AStream)
  {
    if (FQueued.count(AStream)) FinishContents();
    return FDoc->StreamData(AStream);
  }

  TpdfDocument* FDoc;
  std::unique_ptr<TpdfRenderer> FR;
  TpdfTextToPathsReport FReport;
  std::set<QString, bool (*)(const QString&, const QString&)> FNotes{
      [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0 || (A.compare(B, Qt::CaseInsensitive) == 0 && A < B); }};
  // ConvertForm keeps a pointer to its entry while nested forms add others, so entries must not
  // move; none is removed during the run.
  std::unordered_map<TpdfStream*, std::unique_ptr<TFormInfo>> FForms;
  // Forms being rewritten right now, from the outermost to the current one. A form that draws
  // itself is found here and not entered again.
  std::unordered_set<TpdfStream*> FBusy;
  // Font dictionary address and glyph name to the object number of the glyph's form; -1 when there
  // is none or it is still being made.
  QHash<QString, int32_t> FType3;
  // Resources address and object number to the name given there, so a glyph used a thousand times
  // on a page has one entry.
  QHash<QString, QString> FNames;
  // For each font dictionary the resource names that Tf operators still use, gathered over all
  // contents sharing it.
  std::map<TpdfDict*, std::set<QString>> FUsed;
  std::vector<TpdfDict*> FResSeen;
  // Resource dictionaries whose patterns and soft masks were already handled.
  std::unordered_set<TpdfDict*> FExtrasDone;
  std::unordered_set<TpdfDict*> FProtected;
  std::unordered_set<TpdfStream*> FQueued;
  int32_t FNameNo = 0;
  TDeflateQueue FDeflate;  // last: finishes before the other members go
};

// Rewrites one content stream. The tracker follows the text state operator by operator; text
// operators are cut out, shown glyphs are replaced by paths in place, and all other bytes are
// copied unchanged, so the painting order stays. Coordinates are in the user space at that point,
// and the remaining cm operators still apply to them.
TResult TConverter::ConvertContent(const QByteArray& ASrc, TpdfDict* ARes, const TTState& AState, int32_t ADepth)
{
  TResult result;
  result.Data = ASrc;
  if (ASrc.isEmpty()) return result;
  // Text this deep stays text, so the fonts it needs, also through nested forms, are noted as
  // used.
  if (ADepth >= MaxDepth) {
    std::unordered_set<TpdfStream*> visited;
    NoteSkippedFonts(ARes, ASrc, visited);
    return result;
  }
  ConvertExtras(ARes, ADepth);
  TpdfTextTracker tracker(AState, [&](const QString& AName) -> TpdfFont* {
    TpdfDict* fd = PdfDictDict(*FDoc, PdfDictDict(*FDoc, ARes, u"Font"), AName);
    return fd ? FR->Fonts().Get(fd) : nullptr;
  });
  // The state starts with the caller's values, but none counts as set here. A field used before
  // this content sets it is thereby reported in Reads.
  tracker.S.SetFields = 0;
  TTState& s = tracker.S;
  TpdfMatrix& tm = tracker.Tm;
  TRun run{ASrc, QByteArray(), 0, false};
  bool inText = false;

  // Text object bookkeeping.
  int32_t btOutLen = 0, btSrcPos = 0, objGlyphs = 0;
  TTState atBT;
  // fontNeeded means the object showed text before its own first Tf and so depends on a font from
  // outside. objKept means at least one glyph could not be drawn.
  bool fontSetInObj = false, fontNeeded = false, objKept = false, clipPending = false;
  TpdfTextToPathsReport savedCounters;
  TpdfPath clip;
  int32_t precision = 3;

  const auto beginText = [&](int32_t AStart, int32_t AEnd) {
    run.CopyTo(AStart);
    run.Pos = AEnd;
    btOutLen = int32_t(run.Out.size());
    btSrcPos = AEnd;
    atBT = s;
    fontSetInObj = fontNeeded = objKept = false;
    objGlyphs = 0;
    // Glyphs are counted while they are drawn; if the object goes back to text, these counts have
    // to be undone.
    savedCounters = FReport;
    clip.Clear();
    clipPending = false;
    inText = true;
    // BT itself is dropped in either outcome, so the content counts as changed even if the object
    // shows nothing.
    run.Changed = true;
  };
  const auto endText = [&](int32_t AStart, int32_t AEnd, bool AAtET) {
    inText = false;
    // One glyph that cannot be drawn brings the whole object back, so no text appears twice or
    // half converted. The outlines written since BT are cut off and the source behind BT is copied
    // again. The state in front is needed because operators that set it earlier were dropped.
    if (objKept) {
      run.Out.truncate(btOutLen);
      run.Out += " BT " + StateOps(atBT, fontNeeded);
      run.Out.append(ASrc.constData() + btSrcPos, std::max(0, AEnd - btSrcPos));
      // The source ended, or another BT came, without an ET, so one is added to close the restored
      // object.
      if (!AAtET) run.Out += " ET";
      run.Pos = AEnd;
      FReport.Glyphs = savedCounters.Glyphs;
      FReport.Type3Glyphs = savedCounters.Type3Glyphs;
      FReport.Substituted = savedCounters.Substituted;
      FReport.Invisible = savedCounters.Invisible;
      // All glyphs of the object count as kept, including those that could have been drawn.
      FReport.KeptGlyphs += objGlyphs;
      result.Kept = true;
    } else {
      run.CopyTo(AAtET ? AStart : AEnd);
      // The clip of a text object takes effect at its end and is the union of its glyphs, hence
      // one path for all. It gets two more decimals than the outlines, at most six.
      if (clipPending) run.Out += ' ' + PathToOps(clip, std::min(precision + 2, 6)) + "W n";
      run.Pos = AEnd;
    }
  };

  const auto showString = [&](const QByteArray& ABytes, QByteArray& AOut) {
    // Showing text depends on every field, so all that this content has not set itself count as
    // taken from the caller. This comes before the test for a font, as another caller may supply
    // one.
    result.Reads |= uint8_t(AllFields & ~s.SetFields);
    if (inText && !fontSetInObj) fontNeeded = true;
    TpdfFont* font = s.Font;
    if (!font) return;
    const std::vector<TpdfCharCode> codes = font->ReadCodes(ABytes);
    const QString fontName = font->BaseFont().isEmpty() ? s.FontRes : font->BaseFont();
    const bool type3 = font->Kind() == fkType3;
    // Type 3 glyphs are content streams and need no font program. Vertical writing is left as text
    // altogether.
    const bool can = !font->Vertical() && (type3 || FR->HasFontProgram(font));
    const bool substitute = can && !type3 && FR->UsesSubstitute(font);
    // Invisible text is not drawn, so a replaced font makes no visible difference and needs no
    // note.
    if (substitute && s.Mode != 3)
      Note(FvFormat("Schrift „%s“ ist nicht eingebettet: Umrisse aus der Ersatzschrift wie in der Anzeige.", {fontName}));
    if (!can && font->Vertical()) Note(FvFormat("Schrift „%s“ mit senkrechter Schreibrichtung: Text bleibt stehen.", {fontName}));
    if (!can && !font->Vertical())
      Note(FvFormat("Schrift „%s“ ist nicht eingebettet und hat keine Ersatzschrift: Text bleibt stehen.", {fontName}));
    // The larger the content is scaled, the more decimals are written. Scale 1 gives 3; scale 25
    // gives ceil(1.4) + 3 = 5; scale 5000 would give 7 and is held at 6. Scales below 1 count as
    // 1.
    precision = std::clamp(int32_t(std::ceil(std::log10(std::max(1.0, s.CTM.ScaleFactor())))) + 3, 3, 6);
    for (const TpdfCharCode& c : codes) {
      const double w = font->Width(c.Code);
      const TpdfMatrix trm = tracker.GlyphMatrix();
      ++objGlyphs;
      if (!can) {
        objKept = true;
      } else if (s.Mode == 3) {
        ++FReport.Invisible;
      } else if (!type3) {
        TpdfPath path;
        TpdfMatrix g;
        // A glyph without an outline draws nothing and is not counted, but the position still
        // advances below.
        if (FR->GlyphOutline(font, c.Code, w, path, g)) {
          const TpdfPath p = path.Transformed(g.Multiply(trm));
          static const char* const paint[] = {"f", "S", "B", "f", "S", "B", nullptr, nullptr};
          if (s.Mode <= 6 && paint[s.Mode]) AOut += ' ' + PathToOps(p, precision) + paint[s.Mode];
          // Modes from 4 on add the glyph to the clip, which is collected until the text object
          // ends.
          if (s.Mode >= 4) {
            clip.Append(p);
            clipPending = true;
          }
          ++FReport.Glyphs;
          if (substitute) ++FReport.Substituted;
        }
      } else if (s.Mode != 7) {
        const QString name = Type3GlyphForm(font, c.Code, ARes, ADepth);
        if (!name.isEmpty()) {
          // The glyph's form is placed by cm within q and Q, so the matrix does not affect what
          // follows.
          AOut += " q " + Num(trm.A) + ' ' + Num(trm.B) + ' ' + Num(trm.C) + ' ' + Num(trm.D) + ' ' + Num(trm.E) + ' ' + Num(trm.F) +
                  " cm /" + NameBytes(name) + " Do Q";
          ++FReport.Type3Glyphs;
        }
      }
      // Runs for every code, drawn or not; otherwise the glyphs after it would be misplaced.
      tracker.Advance(w, c.IsWordSpace);
    }
  };

  TpdfContentParser parser(ASrc);
  while (parser.Next()) {
    const std::string_view op = parser.Operator();
    const int32_t st = parser.OpStart(), en = parser.OpEnd();
    // Taken before Apply, which may move the position: text that stays must be placed where it
    // stood before its operator.
    const TpdfMatrix tmBefore = tm, tlmBefore = tracker.Tlm;
    const TpdfTextOp kind = tracker.Apply(parser);
    if (kind == TpdfTextOp::BeginText) {
      // A BT inside an open text object ends that one first, at this point.
      if (inText) endText(st, st, false);
      beginText(st, en);
    } else if (kind == TpdfTextOp::EndText) {
      if (inText)
        endText(st, en, true);
      else
        run.Drop(st, en);
    } else if (kind == TpdfTextOp::Font || kind == TpdfTextOp::Param || kind == TpdfTextOp::Move) {
      if (kind == TpdfTextOp::Font && inText) fontSetInObj = true;
      // Drawn outlines need none of these operators, and text that stays gets its state written
      // out again.
      run.Drop(st, en);
    } else if (kind == TpdfTextOp::Show) {
      if (!inText) {
        objGlyphs = 0;
        objKept = false;
      }
      const bool keptBefore = objKept;
      QByteArray drawn;
      if (op == "TJ") {
        if (auto* arr = PdfAs<TpdfArray>(parser.Operand(0)))
          for (int32_t i = 0; i < arr->Count(); ++i) {
            if (auto* str = PdfAs<TpdfString>(arr->GetItem(i)))
              showString(str->Bytes(), drawn);
            else if (auto* n = PdfAs<TpdfNumber>(arr->GetItem(i)))
              tracker.Adjust(n->Value());
          }
      } else if (auto* str = PdfAs<TpdfString>(parser.Operand(parser.OperandCount() - 1))) {
        // The string is the last operand: Tj and ' have no other, while " has word and character
        // spacing in front of it.
        showString(str->Bytes(), drawn);
      }
      if (!inText && objKept && !keptBefore) {
        // No text object to write back: this operator stays as text in a text object of its
        // own, with the state it needs.
        objKept = keptBefore;
        FReport.KeptGlyphs += objGlyphs;
        result.Kept = true;
        // TJ and Tj write from the current position. The operators ' and " first move to the next
        // line, counted from the line matrix, and do so again when repeated; starting them from
        // the moved position would shift them by a line.
        const TpdfMatrix& at = op == "TJ" || op == "Tj" ? tmBefore : tlmBefore;
        run.Replace(st, en, " BT " + StateOps(s, true) + Num(at.A) + ' ' + Num(at.B) + ' ' + Num(at.C) + ' ' + Num(at.D) + ' ' +
                                Num(at.E) + ' ' + Num(at.F) + " Tm " + ASrc.mid(st, en - st).trimmed() + " ET");
      } else {
        run.Replace(st, en, drawn);
      }
    } else if (op == "Do") {
      const QString name = parser.Name(0);
      TpdfStream* form = PdfResolveStream(*FDoc, PdfDictGet(*FDoc, PdfDictDict(*FDoc, ARes, u"XObject"), name));
      if (form && PdfResolveName(*FDoc, form->Dict()->Get(u"Subtype"), QString()) == u"Form") {
        TFormVariant variant;
        uint8_t reads = 0;
        // The form is converted for the state valid at this Do, because a form inherits its
        // caller's text state.
        const bool created = ConvertForm(form, ARes, s, ADepth, variant, reads);
        if (created && variant.Num >= 0) {
          const QString n = XObjectName(ARes, variant.Num);
          // A copy was made for this state, so Do gets its name. If text stayed in it, the state
          // is written first, since the operators that set it are gone; the font only when the
          // form reads it.
          run.Replace(st, en, variant.Kept ? ' ' + StateOps(s, reads & tfFont) + '/' + NameBytes(n) + " Do" : " /" + NameBytes(n) + " Do");
        } else if (variant.Kept && reads != 0) {
          // The form keeps its name but has text depending on the caller's state, which therefore
          // has to be restored as well.
          run.Replace(st, en, ' ' + StateOps(s, reads & tfFont) + '/' + NameBytes(name) + " Do");
        }
        // What the form reads and this content has not set comes from further up, so it is passed
        // on. If this content set the font but not the word spacing, only the latter is reported.
        result.Reads |= uint8_t(reads & ~s.SetFields);
        if (variant.Kept) result.Kept = true;
      }
    }
  }
  if (inText) endText(int32_t(ASrc.size()), int32_t(ASrc.size()), false);
  result.Reads |= tracker.Reads;
  if (run.Changed) {
    run.CopyTo(int32_t(ASrc.size()));
    result.Data = run.Out;
    result.Changed = true;
  }
  // Rewritten content without kept text names no font any more.
  NoteUsedFonts(ARes, !result.Changed || result.Kept ? result.Data : QByteArray());
  return result;
}

// Converts a form for the text state it is drawn with. If that equals the default state in all
// fields the form reads, at its first use, the stream itself is rewritten; otherwise a copy is
// added and the form stays as it is for its other users. The result is true when something was
// changed or a copy is to be used; in the latter case AVariant.Num holds its number.
bool TConverter::ConvertForm(TpdfStream* AForm, TpdfDict* AInheritedRes, const TTState& AState, int32_t ADepth,
                             TFormVariant& AVariant, uint8_t& AReads)
{
  AVariant = TFormVariant();
  AReads = 0;
  TpdfDict* res = PdfDictDict(*FDoc, AForm->Dict(), u"Resources");
  if (!res) res = AInheritedRes;
  if (ADepth >= MaxDepth || FBusy.count(AForm)) {
    // The form itself counts as visited from the start, so the walk does not read it again when it
    // draws itself.
    std::unordered_set<TpdfStream*> visited{AForm};
    NoteSkippedFonts(res, CurrentData(AForm), visited);
    return false;
  }
  TFormInfo* info = nullptr;
  TResult r;
  const auto rewrite = [&](const QByteArray& AData) {
    FBusy.insert(AForm);
    // The mark is removed on an error as well; otherwise the form would count as being in work
    // from then on.
    try {
      r = ConvertContent(AData, res, AState, ADepth + 1);
    } catch (...) {
      FBusy.erase(AForm);
      throw;
    }
    FBusy.erase(AForm);
  };
  const auto it = FForms.find(AForm);
  if (it != FForms.end()) {
    info = it->second.get();
    AReads = info->Reads;
    // Known from the first rewriting, Reads limits the comparison to the fields that matter: a
    // form that shows no text matches its first result in any state.
    const QString k = StateKey(AState, AReads);
    if (info->InPlace && k == StateKey(TTState(), AReads)) {
      AVariant.Kept = info->InPlaceKept;
      return false;
    }
    const auto v = info->Variants.find(k);
    if (v != info->Variants.end()) {
      AVariant = v->second;
      return AVariant.Num >= 0;
    }
    // A state not met so far. The rewriting starts from the saved bytes, as the stream may hold
    // outlines for the default state by now.
    rewrite(info->Original);
  } else {
    auto owned = std::make_unique<TFormInfo>();
    info = owned.get();
    FForms[AForm] = std::move(owned);
    info->Original = CurrentData(AForm);
    rewrite(info->Original);
    info->Reads = r.Reads;
    AReads = r.Reads;
    // Can be tested only after rewriting, because that is what finds out which fields the form
    // reads.
    if (StateKey(AState, AReads) == StateKey(TTState(), AReads)) {
      info->InPlace = true;
      info->InPlaceKept = r.Kept;
      AVariant.Kept = r.Kept;
      // A form that reads no text state is never rewritten again.
      if (AReads == 0) info->Original = QByteArray();
      if (!r.Changed) return false;
      Queue(AForm, r.Data);
      FDoc->NoteEdit();
      ++FReport.Forms;
      NoteUsedFonts(res, r.Data);
      return true;
    }
  }
  const QString k = StateKey(AState, AReads);
  AVariant.Kept = r.Kept;
  // The stream under its old name can still contain this text, so the fonts it names must stay.
  NoteUsedFonts(res, info->Original);
  bool created = false;
  if (r.Changed) {
    // The clone carries over the form's box, matrix and resources; only its content is replaced by
    // the queue.
    auto copy = std::unique_ptr<TpdfStream>(static_cast<TpdfStream*>(AForm->Clone().release()));
    TpdfStream* variant = copy.get();
    AVariant.Num = FDoc->AddObject(std::move(copy));
    Queue(variant, r.Data);
    NoteUsedFonts(res, r.Data);
    ++FReport.Forms;
    created = true;
  }
  // Also stored when nothing changed, with Num -1, so the next call with this state needs no
  // rewriting.
  info->Variants[k] = AVariant;
  return created;
}

// Turns a Type 3 glyph into a form, made once per font and glyph name, and returns its name in
// ARes. The name is empty when the font has no procedure for the glyph or when the glyph is
// reached again while being made.
QString TConverter::Type3GlyphForm(TpdfFont* AFont, uint32_t ACode, TpdfDict* ARes, int32_t ADepth)
{
  const QString glyph = AFont->GlyphName(ACode);
  const QString key = Id(AFont->Dict()) + u'/' + glyph;
  if (!FType3.contains(key)) {
    int32_t num = -1;
    // Entered before the conversion, so a glyph whose procedure shows the same glyph finds -1 and
    // ends there instead of recursing.
    FType3.insert(key, -1);
    TpdfStream* proc = PdfResolveStream(*FDoc, PdfDictGet(*FDoc, PdfDictDict(*FDoc, AFont->Dict(), u"CharProcs"), glyph));
    if (proc) {
      TpdfDict* glyphRes = PdfDictDict(*FDoc, AFont->Dict(), u"Resources");
      // The font's own glyph procedures are not altered here and may still need these fonts.
      Protect(glyphRes);
      const TResult r = ConvertContent(StripGlyphHeader(CurrentData(proc)), glyphRes ? glyphRes : ARes, TTState(), ADepth + 1);
      auto dict = std::make_unique<TpdfDict>();
      dict->PutName(QStringLiteral("Type"), QStringLiteral("XObject"));
      dict->PutName(QStringLiteral("Subtype"), QStringLiteral("Form"));
      // The glyph's own box is not used; this one is wide enough that ordinary outlines are not
      // clipped.
      dict->Put(QStringLiteral("BBox"), TpdfRect{-100000, -100000, 100000, 100000}.ToArray());
      // Takes glyph space to text space: with 0.001 0 0 0.001 0 0 an x of 500 becomes 0.5 before
      // the cm of the caller applies. That cm therefore needs no font matrix.
      dict->Put(QStringLiteral("Matrix"), AFont->FontMatrix().ToArray());
      if (TpdfObject* fr = AFont->Dict()->Get(u"Resources")) dict->Put(QStringLiteral("Resources"), fr->Clone());
      auto stream = std::make_unique<TpdfStream>(std::move(dict));
      TpdfStream* form = stream.get();
      num = FDoc->AddObject(std::move(stream));
      Queue(form, r.Data);
    }
    FType3.insert(key, num);
  }
  const int32_t num = FType3.value(key);
  return num >= 0 ? XObjectName(ARes, num) : QString();
}

// Handles contents that are reached through resources and not by Do: tiling patterns and the
// groups of soft masks. Both start from the default text state.
void TConverter::ConvertExtras(TpdfDict* ARes, int32_t ADepth)
{
  // Entered before the work starts, so a pattern that uses these same resources does not come back
  // here.
  if (!ARes || !FExtrasDone.insert(ARes).second) return;
  TFormVariant v;
  uint8_t reads = 0;
  if (TpdfDict* patterns = PdfDictDict(*FDoc, ARes, u"Pattern"))
    for (int32_t i = 0; i < patterns->Count(); ++i) {
      TpdfStream* p = PdfResolveStream(*FDoc, patterns->GetValueAt(i));
      // Only type 1, the tiling pattern, has content of its own; a shading pattern has none.
      if (p && PdfResolveNumber(*FDoc, p->Dict()->Get(u"PatternType"), 0) == 1) ConvertForm(p, ARes, TTState(), ADepth, v, reads);
    }
  if (TpdfDict* states = PdfDictDict(*FDoc, ARes, u"ExtGState"))
    for (int32_t i = 0; i < states->Count(); ++i) {
      TpdfDict* gs = PdfResolveDict(*FDoc, states->GetValueAt(i));
      TpdfDict* mask = PdfDictDict(*FDoc, gs, u"SMask");
      if (TpdfStream* g = mask ? PdfResolveStream(*FDoc, mask->Get(u"G")) : nullptr) ConvertForm(g, ARes, TTState(), ADepth, v, reads);
    }
}

// Returns the name under which object ANum can be drawn with these resources, adding an entry at
// the first request.
QString TConverter::XObjectName(TpdfDict* ARes, int32_t ANum)
{
  const QString key = Id(ARes) + u':' + QString::number(ANum);
  if (FNames.contains(key)) return FNames.value(key);
  TpdfDict* xobjects = PdfDictDict(*FDoc, ARes, u"XObject");
  if (!xobjects) xobjects = ARes->Put(QStringLiteral("XObject"), std::make_unique<TpdfDict>());
  QString name;
  // The number runs on through the whole document. A name already present is passed over: if TP1
  // exists in this dictionary, TP2 is tried next.
  do name = QStringLiteral("TP") + QString::number(++FNameNo);
  while (xobjects->Has(name));
  xobjects->PutRef(name, ANum, 0);
  FNames.insert(key, name);
  return name;
}

void TConverter::NoteUsedFonts(TpdfDict* ARes, const QByteArray& AContent)
{
  if (!ARes) return;
  if (std::find(FResSeen.begin(), FResSeen.end(), ARes) == FResSeen.end()) FResSeen.push_back(ARes);
  TpdfDict* fonts = PdfDictDict(*FDoc, ARes, u"Font");
  if (!fonts) return;
  // Creates the entry even if no Tf follows. That is how an empty content makes the fonts of these
  // resources candidates for removal.
  std::set<QString>& used = FUsed[fonts];
  TpdfContentParser parser(AContent);
  while (parser.Next())
    if (parser.Operator() == "Tf") used.insert(parser.Name(0));
}

void TConverter::NoteSkippedFonts(TpdfDict* ARes, const QByteArray& AContent, std::unordered_set<TpdfStream*>& AVisited)
{
  NoteUsedFonts(ARes, AContent);
  // The visited set bounds the walk: every form is read once.
  TpdfContentParser parser(AContent);
  while (parser.Next()) {
    if (parser.Operator() != "Do") continue;
    TpdfStream* form = PdfResolveStream(*FDoc, PdfDictGet(*FDoc, PdfDictDict(*FDoc, ARes, u"XObject"), parser.Name(0)));
    if (!form || PdfResolveName(*FDoc, form->Dict()->Get(u"Subtype"), QString()) != u"Form" || !AVisited.insert(form).second)
      continue;
    // A form without resources of its own looks names up in those of its caller.
    TpdfDict* res = PdfDictDict(*FDoc, form->Dict(), u"Resources");
    NoteSkippedFonts(res ? res : ARes, CurrentData(form), AVisited);
  }
}

}  // namespace

// Converts the given pages, or all when APages is empty; numbers out of range are ignored and
// repeated ones count once. Fonts needed elsewhere are protected first, over all pages, then the
// pages are converted, and unused fonts are removed last, when every name still in use is known.
TpdfTextToPathsReport PdfConvertTextToPaths(TpdfDocument& ADocument, const std::vector<int32_t>& APages)
{
  TConverter conv(&ADocument);
  const int32_t count = ADocument.PageCount();
  std::vector<bool> selected(size_t(count), APages.empty());
  for (int32_t i : APages)
    if (i >= 0 && i < count) selected[size_t(i)] = true;
  // The default resources of the form hold the fonts with which field texts are built when filled
  // in.
  conv.Protect(PdfDictDict(ADocument, PdfDictDict(ADocument, ADocument.Catalog(), u"AcroForm"), u"DR"));
  int32_t fields = 0;
  for (int32_t i = 0; i < count; ++i) {
    TpdfPage* page = ADocument.GetPage(i);
    // A page left out may share its font dictionary with a converted one, and its text still needs
    // the fonts.
    if (!selected[size_t(i)]) conv.Protect(page->Resources());
    TpdfArray* annots = PdfDictArray(ADocument, page->Dict(), u"Annots");
    for (int32_t a = 0; annots && a < annots->Count(); ++a) {
      TpdfDict* annot = PdfResolveDict(ADocument, annots->GetItem(a));
      if (!annot) continue;
      const bool widget = PdfResolveName(ADocument, annot->Get(u"Subtype"), QString()) == u"Widget";
      if (widget || !selected[size_t(i)]) conv.ProtectAppearance(annot);
      if (widget && selected[size_t(i)] && PdfDictDict(ADocument, annot, u"AP")) ++fields;
    }
  }
  TpdfTextToPathsReport& report = conv.Report();
  for (int32_t i = 0; i < count; ++i) {
    if (!selected[size_t(i)]) continue;
    PdfProgress(i, count);
    ++report.Pages;
    if (conv.ConvertPage(ADocument.GetPage(i))) ++report.PagesChanged;
  }
  // Called here so that an error in writing reaches the caller; the destructor of the queue would
  // swallow it.
  conv.FinishContents();
  PdfProgress(count, count);
  conv.RemoveUnusedFonts();
  if (fields > 0)
    conv.Notes().insert(FvFormat("Formularfelder behalten ihre Schrift (%d); ihre Darstellung wird beim Ausfüllen neu erzeugt.", {fields}));
  // Copied because the report lives in the converter, which ends with this function.
  TpdfTextToPathsReport out = report;
  for (const QString& n : conv.Notes()) out.Notes << n;
  return out;
}
