// Allow-lists of the Factur-X profiles and the pruning against them.
#include "einvoice/xml/ombEInvoice.CiiProfiles.h"

#include "einvoice/xml/ombEInvoice.Formats.h"

#include <atomic>
#include <iterator>

#include "einvoice/xml/ombEInvoice.CiiProfiles.inc"

namespace {

struct TeiCiiPathTable {
  const char16_t* const* Paths;
  int Count;
};

constexpr TeiCiiPathTable kEiCiiTables[EiCiiListCount] = {
    {kEiCiiPathsMinimum, int(std::size(kEiCiiPathsMinimum))},
    {kEiCiiPathsBasicWL, int(std::size(kEiCiiPathsBasicWL))},
    {kEiCiiPathsBasic, int(std::size(kEiCiiPathsBasic))},
    {kEiCiiPathsEN16931, int(std::size(kEiCiiPathsEN16931))},
    {kEiCiiPathsExtended, int(std::size(kEiCiiPathsExtended))},
};

// The five published sets; freed when the program ends.
struct TeiCiiSlots {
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
  for (int i = ANode->Count() - 1; i >= 0; --i) {
    TeiXmlNode* child = ANode->GetChild(i);
    const QString path = APath + QLatin1Char('/') + child->LocalName();
    if (AList.contains(path)) {
      Prune(child, path, AList, ANotes);
      continue;
    }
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
  if (const QSet<QString>* s = slot.load(std::memory_order_acquire)) return *s;
  auto built = std::make_unique<QSet<QString>>();
  const TeiCiiPathTable& t = kEiCiiTables[AIndex];
  built->reserve(t.Count);
  for (int i = 0; i < t.Count; ++i) built->insert(QString::fromUtf16(t.Paths[i]));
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
  if (ARoot) Prune(ARoot, ARoot->LocalName(), list, ANotes);
}
