#pragma once
// Test helpers of the form state: node ids of elements picked by CSS selector from the same
// parse the form state makes, and a dispatcher that records the events it is given.

#include "html/binding/FvHtml.FormState.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.Selectors.h"

#include <QStringList>

#include <memory>
#include <vector>

class TFormFixture {
public:
  explicit TFormFixture(const QString& AHtml) : Html(AHtml), Root(ParseHtmlNodes(AHtml, true)) { State.LoadHtml(AHtml); }

  // The first element that matches ASelector; 0 when none does.
  uint64_t Id(const QString& ASelector) const
  {
    std::vector<const THtmlNode*> stack{Root.get()};
    while (!stack.empty()) {
      const THtmlNode* n = stack.back();
      stack.pop_back();
      if (n->Kind == hnElement && MatchesCssSelector(ASelector, n)) return n->NodeId;
      for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
    }
    return 0;
  }

  // The id attribute of the element with node id ANodeId; "?" when there is none.
  QString ElementId(uint64_t ANodeId) const
  {
    std::vector<const THtmlNode*> stack{Root.get()};
    while (!stack.empty()) {
      const THtmlNode* n = stack.back();
      stack.pop_back();
      if (n->NodeId == ANodeId) {
        const THtmlAttribute* id = n->FindAttribute(u"id");
        return id ? id->Value : QStringLiteral("?");
      }
      for (const auto& c : n->Children) stack.push_back(c.get());
    }
    return QStringLiteral("?");
  }

  THtmlViewerFormControlSnapshot Snap(const QString& ASelector) const
  {
    THtmlViewerFormControlSnapshot s;
    State.TryGetControl(Id(ASelector), s);
    return s;
  }

  QString Html;
  std::unique_ptr<THtmlNode> Root;
  THtmlViewerFormState State;
};

// Records "type@id" of every event; dispatches nothing to scripts.
class TRecordingDispatcher : public THtmlViewerFormEventDispatcher {
public:
  explicit TRecordingDispatcher(QStringList* ALog) : FLog(ALog) {}
  bool DispatchEvent(const QString& AEventType, uint64_t ATargetNodeId, bool ABubbles, bool ACancelable,
                     THtmlViewerDomEventResult& AResult) override
  {
    *FLog << QStringLiteral("%1@%2%3").arg(AEventType).arg(ATargetNodeId).arg(ABubbles && !ACancelable ? "" : "!");
    if (AEventType == u"change" && !ValidityTarget.isEmpty())
      AResult.AddCustomValidityChange(ATargetNodeId, ValidityTarget);
    return true;
  }
  QString ValidityTarget;

private:
  QStringList* FLog;
};

inline QString EntriesText(const std::vector<THtmlViewerFormEntry>& AEntries)
{
  QStringList parts;
  for (const THtmlViewerFormEntry& e : AEntries) parts << e.Name + u'=' + (e.IsFile ? u'@' + e.FileName : e.Value);
  return parts.join(u'&');
}
