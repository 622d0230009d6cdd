// Allow-lists of the Factur-X profiles and the pruning against them.
#include "einvoice/xml/ombEInvoice.CiiProfiles.h"

#include "einvoice/xml/ombEInvoice.Formats.h"
#include "platform/rtl/FvRtl.StringPool.h"

#include <atomic>

#include "einvoice/xml/ombEInvoice.CiiProfiles.inc"

namespace {

// The lists as string pools: some 4000 paths, and no relocation for any of them.
constexpr auto kPoolMinimum = FV_STRING_POOL(kEiCiiPathsMinimum);
constexpr auto kPoolBasicWL = FV_STRING_POOL(kEiCiiPathsBasicWL);
constexpr auto kPoolBasic = FV_STRING_POOL(kEiCiiPathsBasic);
constexpr auto kPoolEN16931 = FV_STRING_POOL(kEiCiiPathsEN16931);
constexpr auto kPoolExtended = FV_STRING_POOL(kEiCiiPathsExtended);

// View into one pool, owning nothing. Path i runs from Starts[i] to just before the terminator
// that precedes Starts[i + 1], hence the minus 1: starts 0 and 5 give 4 characters. Starts
// therefore needs one entry more than Count.
struct TeiCiiPathTable {
  const char16_t* Chars;
  const uint32_t* Starts;
  int Count;

  QString Path(int AIndex) const { return QString::fromUtf16(Chars + Starts[AIndex], Starts[AIndex + 1] - Starts[AIndex] - 1); }
};

template <typename TPool>
constexpr TeiCiiPathTable TableOf(const TPool& APool)
{
  return {APool.Chars, APool.Starts, int(APool.size())};
}

// Same order as TeiCiiScope without csFull, so a list's index is its scope value minus one:
// csMinimum (1) is list 0, csEN16931 (4) is list 3.
constexpr TeiCiiPathTable kEiCiiTables[EiCiiListCount] = {
    TableOf(kPoolMinimum), TableOf(kPoolBasicWL), TableOf(kPoolBasic), TableOf(kPoolEN16931), TableOf(kPoolExtended),
};

// The five published sets; freed when the program ends.
struct TeiCiiSlots {
  // Null until first use; once published, a set is neither changed nor replaced, so references to
  // it hold until the program ends.
  std::atomic<const QSet<QString>*> Sets[EiCiiListCount] = {};
  ~TeiCiiSlots()
  {
    for (auto& s : Sets) delete s.exchange(nullptr);
  }
};

TeiCiiSlots gEiCiiSlots;

void CheckIndex(int AIndex)
{
  if (AIndex < 0 || AIndex >= EiCiiListCount)
    throw EInternalError(QStringLiteral("CII-Profilliste %1 gibt es nicht").arg(AIndex));
}

void Prune(TeiXmlNode* ANode, const QString& APath, const QSet<QString>& AList, QStringList* ANotes)
{
  // Runs backwards so that removing a child does not shift those still to be visited; notes
  // therefore come last sibling first.
  for (int i = ANode->Count() - 1; i >= 0; --i) {
    TeiXmlNode* child = ANode->GetChild(i);
    const QString path = APath + QLatin1Char('/') + child->LocalName();
    // Descends only into allowed elements. A forbidden one goes with its whole subtree and gives a
    // single note, for its own path.
    if (AList.contains(path)) {
      Prune(child, path, AList, ANotes);
      continue;
    }
    // An element without text and children is dropped silently, since no content is lost.
    if (!child->Text().isEmpty() || child->Count() > 0)
      EiAddNote(ANotes, QStringLiteral("Im Profil nicht vorgesehen, weggelassen: ") + path);
    ANode->RemoveChild(child);
  }
}

}  // namespace

int EiCiiAllowListSize(int AIndex)
{
  CheckIndex(AIndex);
  return kEiCiiTables[AIndex].Count;
}

const QSet<QString>& EiCiiAllowList(int AIndex)
{
  CheckIndex(AIndex);
  std::atomic<const QSet<QString>*>& slot = gEiCiiSlots.Sets[AIndex];
  // The acquire pairs with the release in the exchange below, so a reader that sees the pointer
  // also sees the filled set.
  if (const QSet<QString>* s = slot.load(std::memory_order_acquire)) return *s;
  auto built = std::make_unique<QSet<QString>>();
  const TeiCiiPathTable& t = kEiCiiTables[AIndex];
  built->reserve(t.Count);
  for (int i = 0; i < t.Count; ++i) built->insert(t.Path(i));
  const QSet<QString>* expected = nullptr;
  if (slot.compare_exchange_strong(expected, built.get(), std::memory_order_acq_rel)) return *built.release();
  return *expected;  // another thread published first; ours is discarded
}

bool EiCiiPathAllowed(int AIndex, const QString& APath)
{
  return EiCiiAllowList(AIndex).contains(APath);
}

void EiCiiPruneScope(TeiXmlNode* ARoot, int AIndex, QStringList* ANotes)
{
  const QSet<QString>& list = EiCiiAllowList(AIndex);
  // Paths start with the root's local name, without a leading slash. The root itself is never
  // checked or removed.
  if (ARoot) Prune(ARoot, ARoot->LocalName(), list, ANotes);
}
