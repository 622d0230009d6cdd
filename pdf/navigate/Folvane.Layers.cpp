/*
 * Reading runs through TLayerReader, which loads the default configuration's state arrays, walks
 * the Order tree and finally sweeps OCGs for groups not yet listed. It goes through the PdfSafe
 * accessors and swallows a failed object load, so a damaged group still gets an entry. Saving uses
 * the plain resolving calls instead, edits the ON and OFF arrays and then marks the document as
 * edited.
 */
#include "pdf/navigate/Folvane.Layers.h"

#include "pdf/core/Folvane.SafeRead.h"

#include <QSet>

#include <unordered_set>

namespace {

// Object numbers of the references an array holds; other items are ignored.
QSet<int32_t> RefNumbers(TpdfArray* AArray)
{
  QSet<int32_t> result;
  if (!AArray) return result;
  for (int32_t i = 0; i < AArray->Count(); ++i)
    if (auto r = PdfAs<TpdfRef>(AArray->GetItem(i))) result.insert(r->Num());
  return result;
}

// Holds the state of one read. Read moves the result out, so an instance serves a single call.
class TLayerReader {
public:
  explicit TLayerReader(TpdfDocument& ADoc) : FDoc(ADoc) {}

  std::vector<TpdfLayer> Read()
  {
    TpdfDict* catalog = PdfSafeCatalog(FDoc);
    TpdfDict* props = catalog ? PdfSafeDict(FDoc, catalog->Get(u"OCProperties")) : nullptr;
    if (!props) return {};
    TpdfDict* config = PdfSafeDict(FDoc, props->Get(u"D"));
    if (config) {
      // These sets and FBaseOff must be filled before Walk, because AddGroup works out visibility
      // and lock at the moment it lists a group.
      FOn = RefNumbers(PdfSafeArray(FDoc, config->Get(u"ON")));
      FOff = RefNumbers(PdfSafeArray(FDoc, config->Get(u"OFF")));
      FLocked = RefNumbers(PdfSafeArray(FDoc, config->Get(u"Locked")));
      const auto base = PdfAs<TpdfName>(PdfSafeResolve(FDoc, config->Get(u"BaseState")));
      FBaseOff = base && base->Value() == u"OFF";
      Walk(PdfSafeArray(FDoc, config->Get(u"Order")), 0);
    }
    if (TpdfArray* groups = PdfSafeArray(FDoc, props->Get(u"OCGs")))
      for (int32_t i = 0; i < groups->Count(); ++i)
        if (auto r = PdfAs<TpdfRef>(groups->GetItem(i))) AddGroup(r->Num(), 0);
    return std::move(FResult);
  }

private:
  void Walk(TpdfArray* AArray, int32_t ALevel)
  {
    // FPath holds only the arrays open above this one, and the entry is erased on leaving, so an
    // array may appear twice side by side but not inside itself. Order [A [B]] puts A at level 0
    // and B at level 1.
    if (!AArray || ALevel > kPdfLayerMaxLevel || FPath.count(AArray)) return;
    FPath.insert(AArray);
    for (int32_t i = 0; i < AArray->Count() && FBudget > 0; ++i) {
      --FBudget;
      TpdfObject* item = AArray->GetItem(i);
      if (auto r = PdfAs<TpdfRef>(item)) {
        // A reference may lead to an indirect nested array; one that leads to anything else is
        // listed as a group.
        if (auto nested = PdfSafeArray(FDoc, r))
          Walk(nested, ALevel + 1);
        else
          AddGroup(r->Num(), ALevel);
      } else if (auto nested = PdfAs<TpdfArray>(item)) {
        Walk(nested, ALevel + 1);
      } else if (auto s = PdfAs<TpdfString>(item)) {
        TpdfLayer label;
        label.Name = s->AsText();
        label.Level = ALevel;
        label.IsLabel = true;
        FResult.push_back(std::move(label));
      }
    }
    FPath.erase(AArray);
  }

  void AddGroup(int32_t ANum, int32_t ALevel)
  {
    // The first mention wins: a group met in Order keeps that level, and the OCGs sweep adds
    // nothing for it.
    if (FListed.contains(ANum)) return;
    FListed.insert(ANum);
    TpdfLayer layer;
    layer.Num = ANum;
    layer.Level = ALevel;
    TpdfObject* object = nullptr;
    try {
      object = FDoc.GetObject(ANum);
    } catch (const EpdfError&) {
    }
    if (TpdfDict* group = PdfSafeDict(FDoc, object))
      if (auto name = PdfAs<TpdfString>(PdfSafeResolve(FDoc, group->Get(u"Name")))) layer.Name = name->AsText();
    // With a BaseState of OFF only the groups in ON start visible; otherwise every group does
    // except those in OFF.
    layer.DefaultVisible = FBaseOff ? FOn.contains(ANum) : !FOff.contains(ANum);
    layer.Locked = FLocked.contains(ANum);
    FResult.push_back(std::move(layer));
  }

  TpdfDocument& FDoc;
  QSet<int32_t> FOn, FOff, FLocked, FListed;
  bool FBaseOff = false;
  std::unordered_set<const TpdfArray*> FPath;
  int64_t FBudget = kPdfLayerWalkBudget;
  std::vector<TpdfLayer> FResult;
};

// The array under AKey of ADict, resolved; a new direct one put there when missing or not an array.
TpdfArray* ArrayForWrite(TpdfDocument& ADoc, TpdfDict* ADict, const QString& AKey)
{
  // An indirect array is edited where it is stored, not copied into ADict.
  if (TpdfArray* a = PdfAs<TpdfArray>(ADoc.Resolve(ADict->Get(AKey)))) return a;
  return ADict->Put(AKey, std::make_unique<TpdfArray>());
}

void RemoveRefs(TpdfArray* AArray, int32_t ANum)
{
  // Runs backwards because a deletion shifts the later items down; a forward loop would skip the
  // item after each hit.
  for (int32_t i = AArray->Count() - 1; i >= 0; --i)
    if (auto r = PdfAs<TpdfRef>(AArray->GetItem(i)); r && r->Num() == ANum) AArray->Delete(i);
}

// The generation under which the document stores object ANum (0 inside object streams and for
// objects made in memory).
int32_t GenerationOf(TpdfDocument& ADoc, int32_t ANum)
{
  const auto& table = ADoc.Slots();
  if (ANum < 1 || ANum >= static_cast<int32_t>(table.size())) return 0;
  const TpdfSlot& slot = table[static_cast<size_t>(ANum)];
  return slot.Kind == xkInUse ? slot.Gen : 0;
}

}  // namespace

std::vector<TpdfLayer> PdfReadLayers(TpdfDocument& ADocument) { return TLayerReader(ADocument).Read(); }

void PdfSaveLayerVisibility(TpdfDocument& ADocument, int32_t ANum, bool AVisible)
{
  TpdfDict* catalog = ADocument.Catalog();
  TpdfDict* props = catalog ? PdfResolveDict(ADocument, catalog->Get(u"OCProperties")) : nullptr;
  if (!props) throw EpdfError(QStringLiteral("Das Dokument hat keine Ebenen."));
  TpdfDict* config = PdfAs<TpdfDict>(ADocument.Resolve(props->Get(u"D")));
  if (!config) config = props->Put(QStringLiteral("D"), std::make_unique<TpdfDict>());
  TpdfArray* on = ArrayForWrite(ADocument, config, QStringLiteral("ON"));
  TpdfArray* off = ArrayForWrite(ADocument, config, QStringLiteral("OFF"));
  // Clearing both arrays first makes the result hold under either base state: a group only in OFF
  // is hidden and a group only in ON is visible.
  RemoveRefs(on, ANum);
  RemoveRefs(off, ANum);
  (AVisible ? on : off)->Add(std::make_unique<TpdfRef>(ANum, GenerationOf(ADocument, ANum)));
  ADocument.NoteEdit();
}
