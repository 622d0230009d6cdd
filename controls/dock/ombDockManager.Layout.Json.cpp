// Layout JSON: writing and the lenient reader of TombDockLayout.
#include "controls/dock/ombDockManager.Layout.h"

#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QSet>
#include <cmath>

namespace {

// Writes a dock layout as JSON and reads it back. Saving passes the main site, the floating sites
// and the auto-hide sides through WriteSite and WriteNode. Loading rebuilds the trees with
// ReadNode, while one TReadState carries the ids already seen and the entry count through the
// whole document. LoadFromJSON collects everything in local objects and replaces the members only
// at the end, so an exception while reading changes nothing. Many unusable values are skipped or
// defaulted, but a wrong format, version or node type raises EombDockLayoutError.
const QString kFormatName = QStringLiteral("ombDockManager.Layout");
// The order counts when reading: a panel listed at two sides stays at the one that comes first
// here.
constexpr TombDockPosition kSides[] = {dkLeft, dkTop, dkRight, dkBottom};

// 0.33333333 is written as 0.333333. Values that are not finite skip the rounding and are passed
// on unchanged.
TFvJsonValue Num6(double AValue)
{
  // Six decimals; values too large for the scaling are already whole enough.
  if (std::isfinite(AValue) && std::fabs(AValue) < 1e15) AValue = FvRoundHalfEven(AValue * 1e6) / 1e6;
  return TFvJsonValue::Number(AValue);
}

// Only tab groups carry an id; a split is described by its orientation, size and children, whose
// order is the order on screen.
TFvJsonValue WriteNode(const TombDockNode* ANode)
{
  TFvJsonValue o = TFvJsonValue::Object();
  if (auto* tab = dynamic_cast<const TombDockTabNode*>(ANode)) {
    o.Add("type", TFvJsonValue::String("tabs"));
    o.Add("id", TFvJsonValue::String(tab->Id()));
    o.Add("size", Num6(tab->Size()));
    o.Add("active", TFvJsonValue::String(tab->ActivePanel()));
    TFvJsonValue panels = TFvJsonValue::Array();
    for (const QString& p : tab->PanelsArray()) panels.Append(TFvJsonValue::String(p));
    o.Add("panels", std::move(panels));
    return o;
  }
  auto* split = static_cast<const TombDockSplitNode*>(ANode);
  o.Add("type", TFvJsonValue::String("split"));
  o.Add("orientation", TFvJsonValue::String(DockOrientationName(split->Orientation())));
  o.Add("size", Num6(split->Size()));
  TFvJsonValue children = TFvJsonValue::Array();
  for (int i = 0; i < split->Count(); ++i) children.Append(WriteNode(split->Children(i)));
  o.Add("children", std::move(children));
  return o;
}

// Bounds and the inner flag are written for floating sites only, and the flag only when set. An
// empty site gets a null root, which ReadNode turns back into no tree.
TFvJsonValue WriteSite(const TombDockSite& ASite)
{
  TFvJsonValue o = TFvJsonValue::Object();
  o.Add("id", TFvJsonValue::String(ASite.Id()));
  if (ASite.Floating()) {
    const QRectF& b = ASite.Bounds();
    TFvJsonValue bounds = TFvJsonValue::Object();
    bounds.Add("x", Num6(b.left()));
    bounds.Add("y", Num6(b.top()));
    bounds.Add("width", Num6(b.width()));
    bounds.Add("height", Num6(b.height()));
    o.Add("bounds", std::move(bounds));
    if (ASite.Inner()) o.Add("inner", TFvJsonValue::Bool(true));
  }
  o.Add("root", ASite.Root() ? WriteNode(ASite.Root()) : TFvJsonValue::Null());
  return o;
}

// Accepts null and values that are not objects, so lookups can be chained without a test at each
// step. The result points into AObj's data and is not owned by the caller.
const TFvJsonValue* Member(const TFvJsonValue* AObj, const char* AKey)
{
  return AObj && AObj->IsObject() ? AObj->Find(QString::fromLatin1(AKey)) : nullptr;
}

// "f" or "g" followed by an integer (optional sign, decimal digits, 32 bits).
bool TryIdNumber(const QString& AId, QChar APrefix, int64_t& ANumber)
{
  if (AId.size() < 2 || AId[0] != APrefix) return false;
  bool ok = false;
  const int n = AId.mid(1).toInt(&ok, 10);
  // Widened to 64 bits so that the caller can add 1 even to 2147483647.
  ANumber = n;
  return ok;
}

}  // namespace

TFvJsonValue TombDockLayout::SaveToJSON() const
{
  TFvJsonValue o = TFvJsonValue::Object();
  o.Add("format", TFvJsonValue::String(kFormatName));
  o.Add("version", TFvJsonValue::Number(int64_t(kFormatVersion)));
  o.Add("activeGroup", TFvJsonValue::String(FActiveGroupId));
  o.Add("main", WriteSite(*FMain));
  TFvJsonValue floating = TFvJsonValue::Array();
  for (const auto& s : FFloating) floating.Append(WriteSite(*s));
  o.Add("floating", std::move(floating));
  TFvJsonValue autoHide = TFvJsonValue::Object();
  for (TombDockPosition side : kSides) {
    TFvJsonValue items = TFvJsonValue::Array();
    for (const auto& item : FAutoHide[side]) {
      TFvJsonValue i = TFvJsonValue::Object();
      i.Add("panel", TFvJsonValue::String(item.PanelId));
      i.Add("size", Num6(item.Size));
      i.Add("group", TFvJsonValue::String(item.GroupKey));
      items.Append(std::move(i));
    }
    autoHide.Add(DockPositionName(side), std::move(items));
  }
  o.Add("autoHide", std::move(autoHide));
  return o;
}

QString TombDockLayout::SaveToString(bool AIndent) const
{
  TFvJsonWriteOptions options;
  options.Indent = AIndent ? 2 : 0;
  // The compact form is kept to ASCII characters; the indented one may hold others as they are.
  options.AsciiOnly = !AIndent;
  return QString::fromUtf8(FvJsonWrite(SaveToJSON(), options));
}

// What the reader shares across one document.
struct TombDockLayout::TReadState {
  // Shared by the main tree and the floating sites, so a panel ends up in one group only, the
  // first that names it.
  QSet<QString> Panels;    // exact
  QSet<QString> GroupIds;  // folded: lookups by group id ignore case
  int Entries = 0;

  // Items of panel, floating and auto-hide lists are counted before they are checked, so skipped
  // ones use up the limit as well.
  void Count()
  {
    if (++Entries > kMaxEntries)
      throw EombDockLayoutError(FvFormat("Layout-JSON enthält zu viele Einträge (höchstens %d).", {kMaxEntries}));
  }
};

// Returns null for anything but an object, which callers take as "no node". The root has depth 1,
// and each level of children adds 1. Groups without panels and splits without children are
// returned as they are.
std::unique_ptr<TombDockNode> TombDockLayout::ReadNode(const TFvJsonValue* AValue, TReadState& AState, int ADepth) const
{
  if (!AValue || !AValue->IsObject()) return nullptr;
  // Tested before the children are read, so the recursion cannot go deeper than the limit.
  if (ADepth > kMaxNodeDepth)
    throw EombDockLayoutError(
      FvFormat("Layout-JSON ist zu tief verschachtelt (höchstens %d Ebenen).", {kMaxNodeDepth}));
  AState.Count();
  const TFvJsonValue* type = Member(AValue, "type");
  if (!type || !type->IsString()) throw EombDockLayoutError(QStringLiteral("Layoutknoten ohne \"type\"."));
  const TFvJsonValue* sizeValue = Member(AValue, "size");
  const double size = sizeValue && sizeValue->IsNumber() ? sizeValue->AsDouble(1.0) : 1.0;
  const QString typeText = type->AsString();

  if (typeText.compare(QLatin1StringView("tabs"), Qt::CaseInsensitive) == 0) {
    auto tab = std::make_unique<TombDockTabNode>();
    tab->SetSize(size);
    const TFvJsonValue* id = Member(AValue, "id");
    const QString idText = id ? id->AsString() : QString();
    // An invalid or repeated id does not cost the group its panels: it is read without that id,
    // and LoadFromJSON later numbers the groups whose id is empty.
    if (IsValidDockId(idText) && !AState.GroupIds.contains(idText.toLower())) {
      tab->SetId(idText);
      AState.GroupIds.insert(idText.toLower());
    }
    if (const TFvJsonValue* panels = Member(AValue, "panels"); panels && panels->IsArray()) {
      for (int i = 0; i < panels->Count(); ++i) {
        AState.Count();
        const TFvJsonValue& p = panels->At(i);
        if (!p.IsString()) continue;
        const QString pid = p.AsString();
        if (!IsValidDockId(pid) || AState.Panels.contains(pid)) continue;
        AState.Panels.insert(pid);
        tab->Insert(-1, pid);
      }
    }
    // Has to follow the loop above, since it names one of the panels inserted there.
    if (const TFvJsonValue* active = Member(AValue, "active"); active && active->IsString())
      tab->Activate(active->AsString());
    return tab;
  }

  if (typeText.compare(QLatin1StringView("split"), Qt::CaseInsensitive) == 0) {
    TombDockOrientation o;
    const TFvJsonValue* orientation = Member(AValue, "orientation");
    // Unlike size or id, the orientation has no default: without it the split is refused, and the
    // whole document with it.
    if (!orientation || !orientation->IsString() || !TryParseDockOrientation(orientation->AsString(), o))
      throw EombDockLayoutError(QStringLiteral("Splitterknoten ohne gültige \"orientation\"."));
    auto split = std::make_unique<TombDockSplitNode>(o);
    split->SetSize(size);
    // Children that are not objects come back as null and are left out.
    if (const TFvJsonValue* children = Member(AValue, "children"); children && children->IsArray())
      for (int i = 0; i < children->Count(); ++i)
        if (auto child = ReadNode(&children->At(i), AState, ADepth + 1)) split->Add(std::move(child));
    return split;
  }

  throw EombDockLayoutError(FvFormat("Unbekannter Layoutknoten \"%s\".", {typeText}));
}

void TombDockLayout::LoadFromJSON(const TFvJsonValue* AObj)
{
  if (!AObj) throw EombDockLayoutError(QStringLiteral("Kein Layout-JSON übergeben."));
  // A missing format name is accepted, a different one is not.
  if (const TFvJsonValue* format = Member(AObj, "format")) {
    if (!format->IsString() || format->AsString() != kFormatName)
      throw EombDockLayoutError(FvFormat("Unbekanntes Layoutformat \"%s\".",
                                         {format->IsString() ? format->AsString() : format->NumberText()}));
  }
  const TFvJsonValue* versionValue = Member(AObj, "version");
  int64_t version = 0;
  if (!versionValue || !versionValue->TryAsInt64(version))
    throw EombDockLayoutError(QStringLiteral("Layout-JSON ohne \"version\"."));
  if (version > kFormatVersion)
    throw EombDockLayoutError(FvFormat("Layout-Version %d ist neuer als die unterstützte Version %d.",
                                       {static_cast<long long>(version), kFormatVersion}));
  if (version < 1)
    throw EombDockLayoutError(FvFormat("Ungültige Layout-Version %d.", {static_cast<long long>(version)}));
  // A new format version needs a case here besides the higher kFormatVersion; otherwise the
  // default branch refuses its files.
  switch (version) {
    case 1:
    case 2:
    case 3: break;  // older versions only lack keys, which take their defaults
    default:
      throw EombDockLayoutError(
        FvFormat("Keine Migration von Layout-Version %d vorhanden.", {static_cast<long long>(version)}));
  }

  // Everything is read into new objects first, so that a refusal leaves the layout as it was.
  TReadState state;
  std::unique_ptr<TombDockNode> mainRoot;
  if (const TFvJsonValue* main = Member(AObj, "main"); main && main->IsObject())
    mainRoot = ReadNode(Member(main, "root"), state, 1);

  std::vector<std::unique_ptr<TombDockSite>> floating;
  QSet<QString> siteIds;  // folded
  // Floating sites are read after the main tree with the same state, so a panel already docked
  // there is dropped here.
  if (const TFvJsonValue* list = Member(AObj, "floating"); list && list->IsArray()) {
    for (int i = 0; i < list->Count(); ++i) {
      state.Count();
      const TFvJsonValue& s = list->At(i);
      if (!s.IsObject()) continue;
      auto site = std::make_unique<TombDockSite>(QString(), true);
      const TFvJsonValue* id = Member(&s, "id");
      const QString idText = id ? id->AsString() : QString();
      if (IsValidDockId(idText) && !siteIds.contains(idText.toLower())) {
        site->SetId(idText);
        siteIds.insert(idText.toLower());
      }
      if (const TFvJsonValue* b = Member(&s, "bounds"); b && b->IsObject()) {
        const TFvJsonValue* x = Member(b, "x");
        const TFvJsonValue* y = Member(b, "y");
        const TFvJsonValue* w = Member(b, "width");
        const TFvJsonValue* h = Member(b, "height");
        // The bounds are taken as a whole or not at all; with one number missing the site keeps
        // the bounds it was created with.
        if (x && y && w && h && x->IsNumber() && y->IsNumber() && w->IsNumber() && h->IsNumber()) {
          const double left = x->AsDouble(), top = y->AsDouble();
          // Width and height are raised to at least 50: left 10 and width 20 give a right edge of
          // 60.
          const QRectF r(QPointF(left, top), QPointF(left + std::max(w->AsDouble(), 50.0), top + std::max(h->AsDouble(), 50.0)));
          // Values beyond double range would leave a window nobody can reach.
          if (std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) && std::isfinite(r.bottom()))
            site->SetBounds(r);
        }
      }
      const TFvJsonValue* inner = Member(&s, "inner");
      // Only a literal true counts; a missing key means false.
      site->SetInner(inner && inner->Kind() == TFvJsonKind::jkTrue);
      site->SetRoot(ReadNode(Member(&s, "root"), state, 1));
      floating.push_back(std::move(site));
    }
  }

  const TFvJsonValue* activeValue = Member(AObj, "activeGroup");
  const QString activeGroup = activeValue && activeValue->IsString() ? activeValue->AsString() : QString();

  std::array<std::vector<TombDockAutoHideItem>, 6> autoHide;
  if (const TFvJsonValue* ah = Member(AObj, "autoHide"); ah && ah->IsObject()) {
    QSet<QString> hidden;  // folded: auto-hide lookups ignore case
    for (TombDockPosition side : kSides) {
      const TFvJsonValue* items = ah->Find(DockPositionName(side));
      if (!items || !items->IsArray()) continue;
      for (int i = 0; i < items->Count(); ++i) {
        state.Count();
        const TFvJsonValue& item = items->At(i);
        if (!item.IsObject()) continue;
        const TFvJsonValue* panel = Member(&item, "panel");
        const QString pid = panel && panel->IsString() ? panel->AsString() : QString();
        // The trees have been read by now, so a panel that is both docked and hidden stays docked.
        if (!IsValidDockId(pid) || state.Panels.contains(pid) || hidden.contains(pid.toLower())) continue;
        hidden.insert(pid.toLower());
        TombDockAutoHideItem entry;
        entry.PanelId = pid;
        const TFvJsonValue* size = Member(&item, "size");
        const float s = size && size->IsNumber() ? float(size->AsDouble(240)) : 240.0f;
        // Small sizes are raised, for example 12 to 40. The test comes after the conversion to
        // float, so a number that is finite only as a double also falls back to 240.
        entry.Size = std::isfinite(s) ? std::max(40.0f, s) : 240.0f;
        const TFvJsonValue* group = Member(&item, "group");
        // Without a group key the panel forms a group of its own under its id.
        entry.GroupKey = group && group->IsString() ? group->AsString() : pid;
        autoHide[side].push_back(std::move(entry));
      }
    }
  }

  // Replace.
  FMain->SetRoot(std::move(mainRoot));
  FFloating = std::move(floating);
  // The counters start again at 1 and are moved past the numbers in use: a site "f7" sets the next
  // number to 8.
  FNextGroup = 1;
  FNextFloat = 1;
  for (const auto& s : FFloating) {
    int64_t n;
    if (TryIdNumber(s->Id(), u'f', n) && n + 1 > FNextFloat) FNextFloat = n + 1;
  }
  // A separate pass, because the counter is above the used numbers only once all sites have been
  // looked at. The groups below follow the same pattern.
  for (const auto& s : FFloating)
    if (s->Id().isEmpty()) s->SetId(NewFloatId());
  std::vector<TombDockTabNode*> tabs;
  // Collects from the members, so the new trees must already be in place.
  CollectTabNodes(tabs);
  for (auto* t : tabs) {
    int64_t n;
    if (TryIdNumber(t->Id(), u'g', n) && n + 1 > FNextGroup) FNextGroup = n + 1;
  }
  for (auto* t : tabs)
    if (t->Id().isEmpty()) t->SetId(NewGroupId());
  FActiveGroupId = activeGroup;
  FAutoHide = std::move(autoHide);
  // Runs after every group has its id and the active group is set; Changed comes last, when the
  // members hold the complete new layout.
  NormalizeTree();
  Changed();
}

void TombDockLayout::LoadFromString(const QString& AText)
{
  const QByteArray bytes = AText.toUtf8();
  TFvJsonValue doc;
  try {
    // The limit applies to the UTF-8 bytes, not the characters, and is tested before parsing. The
    // exception is caught just below, so text that is too long gives the same message as invalid
    // JSON.
    if (bytes.size() > kMaxTextBytes) throw EFvJsonError(QString());
    doc = FvJsonParse(bytes);
  } catch (const EFvJsonError&) {
    throw EombDockLayoutError(QStringLiteral("Layoutdaten sind kein gültiges JSON-Objekt."));
  }
  // An array or a plain value is valid JSON too, but LoadFromJSON itself refuses only null and
  // would then complain about a missing version.
  if (!doc.IsObject()) throw EombDockLayoutError(QStringLiteral("Layoutdaten sind kein gültiges JSON-Objekt."));
  // Outside the try block, so the more precise messages of LoadFromJSON reach the caller.
  LoadFromJSON(&doc);
}
