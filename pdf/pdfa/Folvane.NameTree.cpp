/*
 * Reads name and number trees into flat lists through one recursive walk, and builds a flat name
 * tree from parallel lists of keys and values. PdfNameTreeEntries and PdfReadNumberTree each run a
 * fresh TTreeWalk with a callback that filters by key type, so the visited set and work budget
 * belong to one call. PdfNameTreeLookup searches the collected entries instead of descending by
 * key, so it also finds keys in unsorted trees. PdfCompareKeys gives the lookup and the builder
 * the same byte order.
 */
#include "pdf/pdfa/Folvane.NameTree.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <unordered_set>

namespace {

// One walk over a name or number tree. The same walk serves both: only the leaf key differs.
class TTreeWalk {
public:
  using TPairFunc = std::function<void(TpdfObject* AKey, TpdfObject* AValue)>;

  TTreeWalk(TpdfDocument& ADocument, const char* ALeafKey, TPairFunc AOnPair)
      : FDocument(ADocument), FLeafKey(ALeafKey), FOnPair(std::move(AOnPair)) {}

  void Run(TpdfDict* ARoot) { Node(ARoot, 0); }

private:
  // False once the budget is spent: the walk then ends with what it has.
  bool Spend(int64_t ACount)
  {
    // The budget stays negative once overdrawn, so the entry test in Node and both loops end the
    // walk on every level of the recursion.
    FBudget -= ACount;
    return FBudget >= 0;
  }

  void Node(TpdfDict* ANode, int32_t ADepth)
  {
    if (!ANode || ADepth > kPdfTreeMaxDepth || FBudget < 0) return;
    // A kid shared by two parents yields its pairs once, at the place where it is first reached.
    if (!FVisited.insert(ANode).second) return;

    if (TpdfArray* leaf = PdfDictArray(FDocument, ANode, QLatin1StringView(FLeafKey))) {
      // Pairs while the key index is below count - 1: an odd trailing element is ignored.
      for (int32_t i = 0; i + 1 < leaf->Count(); i += 2) {
        if (!Spend(2)) return;
        FOnPair(FDocument.Resolve(leaf->GetItem(i)), leaf->GetItem(i + 1));
      }
    }
    if (TpdfArray* kids = PdfDictArray(FDocument, ANode, u"Kids")) {
      for (int32_t i = 0; i < kids->Count(); ++i) {
        if (!Spend(1)) return;
        Node(PdfResolveDict(FDocument, kids->GetItem(i)), ADepth + 1);
        if (FBudget < 0) return;
      }
    }
  }

  TpdfDocument& FDocument;
  const char* FLeafKey;
  TPairFunc FOnPair;
  std::unordered_set<const TpdfDict*> FVisited;
  int64_t FBudget = kPdfTreeWorkBudget;
};

}  // namespace

QString TpdfNameEntry::KeyText() const
{
  return TpdfString(Key).AsText();
}

std::vector<TpdfNameEntry> PdfNameTreeEntries(TpdfDocument& ADocument, TpdfDict* ARoot)
{
  std::vector<TpdfNameEntry> result;
  TTreeWalk walk(ADocument, "Names", [&](TpdfObject* AKey, TpdfObject* AValue) {
    if (const auto* s = PdfAs<TpdfString>(AKey)) result.push_back({s->Bytes(), AValue});
  });
  walk.Run(ARoot);
  return result;
}

TpdfObject* PdfNameTreeLookup(TpdfDocument& ADocument, TpdfDict* ARoot, const QByteArray& AKey)
{
  if (!ARoot) return nullptr;
  // Each call collects the complete list first; for many keys it is cheaper to search one
  // PdfNameTreeEntries result.
  for (const TpdfNameEntry& e : PdfNameTreeEntries(ADocument, ARoot))
    if (PdfCompareKeys(e.Key, AKey) == 0) return ADocument.Resolve(e.Value);
  return nullptr;
}

std::vector<TpdfNumberEntry> PdfReadNumberTree(TpdfDocument& ADocument, TpdfDict* ARoot)
{
  std::vector<TpdfNumberEntry> result;
  TTreeWalk walk(ADocument, "Nums", [&](TpdfObject* AKey, TpdfObject* AValue) {
    const auto* n = PdfAs<TpdfNumber>(AKey);
    if (!n) return;
    const double v = n->Value();
    // NaN fails the comparison and is dropped with the out-of-range keys.
    if (!(std::fabs(v) < 2147483647.0)) return;
    // 2.9 becomes 2 and -2.9 becomes -2; the range test above keeps the cast within int32_t.
    result.emplace_back(static_cast<int32_t>(std::trunc(v)), AValue);
  });
  walk.Run(ARoot);
  std::stable_sort(result.begin(), result.end(),
                   [](const TpdfNumberEntry& A, const TpdfNumberEntry& B) { return A.first < B.first; });
  return result;
}

int PdfCompareKeys(const QByteArray& A, const QByteArray& B)
{
  const qsizetype n = std::min(A.size(), B.size());
  for (qsizetype i = 0; i < n; ++i) {
    // Without the cast, bytes from 0x80 up would compare as negative where char is signed and sort
    // before ASCII.
    const int a = static_cast<uint8_t>(A[i]);
    const int b = static_cast<uint8_t>(B[i]);
    if (a != b) return a - b;
  }
  // The clamp keeps the sign when the length difference exceeds int; "ab" against "abcd" gives -2.
  return static_cast<int>(std::clamp<qsizetype>(A.size() - B.size(), -INT_MAX, INT_MAX));
}

std::unique_ptr<TpdfDict> PdfBuildNameTree(const std::vector<QByteArray>& AKeys,
                                           std::vector<std::unique_ptr<TpdfObject>> AValues)
{
  if (AValues.size() < AKeys.size())
    throw EInternalError(QStringLiteral("Namensbaum: weniger Werte als Schlüssel."));
  std::vector<size_t> order(AKeys.size());
  std::iota(order.begin(), order.end(), size_t(0));
  // Sorting indexes leaves both lists in place, so AValues[i] still belongs to AKeys[i]; equal
  // keys keep the caller's order.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t A, size_t B) { return PdfCompareKeys(AKeys[A], AKeys[B]) < 0; });

  auto names = std::make_unique<TpdfArray>();
  for (size_t i : order) {
    names->Add(std::make_unique<TpdfString>(AKeys[i], false));
    std::unique_ptr<TpdfObject> value = std::move(AValues[i]);
    // Names must alternate key and value, so a null pointer still takes up a slot.
    if (!value) value = std::make_unique<TpdfNull>();
    names->Add(std::move(value));
  }
  auto dict = std::make_unique<TpdfDict>();
  dict->Put(QStringLiteral("Names"), std::move(names));
  return dict;
}
