#pragma once
// The live state of the forms of the one document a viewer shows: values, checked states,
// option selections, chosen files and custom validity messages, kept in records built once from
// the parsed HTML (the document itself is freed again). Snapshots are copies. Submissions are
// built here and sent by the caller. Events go out through an installable dispatcher; the default
// one does nothing, so the state works with page scripts switched off. One thread (the viewer's
// UI thread); no locks. Nothing raises for the content of a page.

#include "html/dom/FvHtml.DomEvents.h"
#include "html/binding/FvHtml.FormData.h"
#include "html/binding/FvHtml.FormValidation.h"
#include "html/dom/FvHtml.FormControls.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class THtmlNode;
class TFvRegex;

struct THtmlViewerFormOptionSnapshot {
  int Index = 0;
  QString Value;
  QString Text;
  QString GroupLabel;
  bool Selected = false;
  bool Disabled = false;
};

struct THtmlViewerFormControlSnapshot {
  uint64_t NodeId = 0;
  uint64_t FormNodeId = 0;  // 0 without a form
  THtmlViewerFormControlKind Kind = hfckNone;
  QString InputType;
  QString Name;
  QString Value;
  QString EditValue;
  QString DisplayText;
  QString Placeholder;
  bool Checked = false;
  bool Disabled = false;
  bool ReadOnly = false;
  bool Multiple = false;
  bool Required = false;
  bool WillValidate = false;
  bool Valid = true;
  THtmlViewerFormValidity Validity;
  QString ValidationMessage;
  QString Pattern;
  QString MinValue;
  QString MaxValue;
  QString Step;
  int MinLength = -1;
  int MaxLength = -1;
  QString Accept;
  int FileCount = 0;
  bool ListBox = false;
  bool Switch = false;
  int VisibleOptionCount = 1;
  int TopOptionIndex = 0;
  int ActiveOptionIndex = -1;
  std::vector<THtmlViewerFormOptionSnapshot> Options;
};

struct THtmlViewerFormSubmission {
  uint64_t FormNodeId = 0;
  uint64_t SubmitterNodeId = 0;  // 0 when the form submits without a button
  QString Action;                // as written, not resolved against a base
  THtmlViewerFormMethod Method = hfmGet;
  THtmlViewerFormEncoding Encoding = hfeUrlEncoded;
  QString Target;
  QString QueryString;  // GET only, without "?"
  QString ContentType;  // POST only
  QByteArray Body;      // POST only
  std::vector<THtmlViewerFormEntry> Entries;
};

enum THtmlViewerFormActivation { hfaNone, hfaFocus, hfaChanged, hfaSubmit, hfaReset, hfaRequestFile };

enum THtmlViewerFormSelectNavigation {
  hfsnPrevious, hfsnNext, hfsnFirst, hfsnLast, hfsnPagePrevious, hfsnPageNext
};

// A set of control kinds; empty accepts every kind.
using THtmlViewerFormControlKinds = QList<THtmlViewerFormControlKind>;

// The part of the script event runtime the form state needs. The default does nothing and
// dispatches nothing; the script layer installs its own through SetEventDispatcher.
class THtmlViewerFormEventDispatcher {
public:
  virtual ~THtmlViewerFormEventDispatcher() = default;
  virtual void Clear() {}
  // ARoot is borrowed for the call only; the dispatcher keeps node ids, never nodes.
  virtual void LoadDocument(const QString& /*AScriptSourceHtml*/, const THtmlNode* /*ARoot*/) {}
  virtual bool DispatchEvent(const QString& /*AEventType*/, uint64_t /*ATargetNodeId*/, bool /*ABubbles*/,
                             bool /*ACancelable*/, THtmlViewerDomEventResult& /*AResult*/)
  {
    return false;
  }
  virtual int StartupDispatchCount() const { return 0; }
  virtual bool TryGetStartupDispatch(int /*AIndex*/, THtmlViewerDomEventResult& /*AResult*/) const { return false; }
};

class THtmlViewerFormState {
public:
  struct TFormDefinition;

  struct TOptionState {
    QString Value;
    QString Text;
    QString GroupLabel;
    bool Selected = false;
    bool DefaultSelected = false;
    bool Disabled = false;
    bool PlaceholderLabel = false;
  };

  struct TControlState {
    uint64_t NodeId = 0;
    TFormDefinition* Form = nullptr;  // not owned
    THtmlViewerFormControlKind Kind = hfckNone;
    QString InputType;
    QString Name;
    QString Caption;
    QString CommittedEditValue;
    QString Value;
    QString EditValue;
    QString DefaultValue;
    QString Placeholder;
    QString Accept;
    QString DirName;
    bool Checked = false;
    bool DefaultChecked = false;
    bool Switch = false;
    bool Disabled = false;
    bool ReadOnly = false;
    bool Multiple = false;
    int VisibleOptionCount = 1;
    int TopOptionIndex = 0;
    int ActiveOptionIndex = -1;
    int SelectionAnchorIndex = -1;
    bool Required = false;
    QString Pattern;
    bool PatternSpecified = false;
    QString MinValue;
    QString MaxValue;
    QString Step;
    int MinLength = -1;
    int MaxLength = -1;
    bool DirtyValue = false;
    bool BadInput = false;
    QString CustomValidityMessage;
    QString FormAction;
    QString FormMethod;
    QString FormEncoding;
    QString FormTarget;
    bool FormActionSpecified = false;
    bool FormMethodSpecified = false;
    bool FormEncodingSpecified = false;
    bool FormTargetSpecified = false;
    bool FormNoValidate = false;
    std::vector<THtmlViewerFormFile> Files;
    std::vector<TOptionState> Options;

    // The compiled pattern (once per control) and the last value it was matched against.
    mutable std::shared_ptr<const TFvRegex> PatternRegex;
    mutable bool PatternCompiled = false;
    mutable bool PatternUsable = false;
    mutable QString PatternCheckedValue;
    mutable bool PatternCheckedResult = true;
    mutable bool PatternChecked = false;

    QString DisplayText() const;
    void Reset();
  };

  struct TFormDefinition {
    uint64_t NodeId = 0;
    QString Id;
    QString Action;
    QString Method;
    QString Encoding;
    QString Target;
    bool NoValidate = false;
    std::vector<TControlState*> Controls;  // not owned
  };

  THtmlViewerFormState();
  ~THtmlViewerFormState();
  THtmlViewerFormState(const THtmlViewerFormState&) = delete;
  THtmlViewerFormState& operator=(const THtmlViewerFormState&) = delete;

  void Clear();
  void SetScriptEventsEnabled(bool AValue);
  bool ScriptEventsEnabled() const { return FScriptEventsEnabled; }
  // Takes ownership; null puts the do-nothing dispatcher back.
  void SetEventDispatcher(std::unique_ptr<THtmlViewerFormEventDispatcher> ADispatcher);
  void LoadHtml(const QString& AHtml, const QString& AScriptSourceHtml = QString());

  bool DispatchScriptEvent(const QString& AEventType, uint64_t ATargetNodeId, bool ABubbles, bool ACancelable,
                           THtmlViewerDomEventResult& AResult);
  int ScriptStartupDispatchCount() const;
  bool TryGetScriptStartupDispatch(int AIndex, THtmlViewerDomEventResult& AResult) const;

  int ControlCount() const { return int(FControls.size()); }
  bool TryGetControl(uint64_t ANodeId, THtmlViewerFormControlSnapshot& ASnapshot) const;
  bool TryGetFirstControl(const THtmlViewerFormControlKinds& AKinds, THtmlViewerFormControlSnapshot& ASnapshot) const;
  bool TryGetAdjacentControl(uint64_t ANodeId, bool ABackwards, THtmlViewerFormControlSnapshot& ASnapshot) const;
  bool SetCustomValidity(uint64_t ANodeId, const QString& AMessage);
  bool ResetFormForControl(uint64_t ANodeId);

  // Submission (FvHtml.FormSubmit.cpp).
  bool TryGetFirstInvalidControl(uint64_t AControlNodeId, THtmlViewerFormControlSnapshot& ASnapshot) const;
  std::vector<THtmlViewerFormControlSnapshot> GetInvalidControls(uint64_t AControlNodeId) const;
  bool BuildSubmission(uint64_t AControlNodeId, const QString& ACurrentUrl, THtmlViewerFormSubmission& ASubmission,
                       int AImageX = 0, int AImageY = 0) const;
  bool BuildImplicitSubmission(uint64_t AControlNodeId, const QString& ACurrentUrl,
                               THtmlViewerFormSubmission& ASubmission) const;

  // User actions (FvHtml.FormOperations.cpp). Each fires "input"/"change" when it changed the
  // control's state, and answers false without changes for an unknown or unfit control.
  bool ActivateControl(uint64_t ANodeId, THtmlViewerFormActivation& AActivation);
  bool SelectOption(uint64_t ANodeId, int AOptionIndex, bool AToggle = false, bool AExtend = false,
                    bool AAdditive = false);
  bool NavigateSelect(uint64_t ANodeId, THtmlViewerFormSelectNavigation ANavigation, bool AExtend = false,
                      bool APreserveSelection = false);
  bool ToggleActiveSelectOption(uint64_t ANodeId);
  bool MoveSelectActiveOption(uint64_t ANodeId, int AOptionIndex);
  bool SelectAllOptions(uint64_t ANodeId);
  bool SetControlValue(uint64_t ANodeId, const QString& AValue);
  bool CommitControlChange(uint64_t ANodeId);
  bool SetControlFiles(uint64_t ANodeId, const std::vector<THtmlViewerFormFile>& AFiles);
  bool SetControlFile(uint64_t ANodeId, const QString& AFileName, const QString& AContentType, const QByteArray& AData);
  bool AppendControlText(uint64_t ANodeId, const QString& AText);
  bool DeleteLastControlCharacter(uint64_t ANodeId);

  // Validity of one control (FvHtml.FormValidity.cpp).
  bool ControlWillValidate(const TControlState& AControl) const;
  THtmlViewerFormValidity ControlValidity(const TControlState& AControl) const;
  QString ControlValidationMessage(const TControlState& AControl) const;

  // Read access for the operations and the tests; null when the id names no control.
  const TControlState* FindControl(uint64_t ANodeId) const;
  TControlState* FindControl(uint64_t ANodeId);

private:
  void CollectForms(const THtmlNode* ARoot);
  void CollectControls(const THtmlNode* ARoot);
  void MergeHiddenControlsFromSource(const QString& ASourceHtml);
  void FireChangeEvents(const TControlState& AControl);
  QString StateKey(const TControlState& AControl) const;
  TFormDefinition* FormOfNodeId(uint64_t ANodeId) const;
  void BuildEntries(const TFormDefinition& AForm, const TControlState* ASubmitter, int AImageX, int AImageY,
                    std::vector<THtmlViewerFormEntry>& AEntries) const;
  static QString ValidationMessageFor(const TControlState& AControl, THtmlViewerFormValidity AValidity);
  void ScrollActiveOptionIntoView(TControlState& AControl) const;
  void FireInput(const TControlState& AControl);
  void FireChange(const TControlState& AControl);
  bool PatternMatches(const TControlState& AControl) const;
  const std::vector<TControlState*>& RadioGroupOf(const TControlState& AControl) const;
  void AddControl(std::unique_ptr<TControlState> AControl);

  std::vector<std::unique_ptr<TControlState>> FControls;
  QHash<uint64_t, TControlState*> FControlsByNodeId;
  std::vector<std::unique_ptr<TFormDefinition>> FForms;
  QHash<QString, TFormDefinition*> FFormsById;
  QHash<uint64_t, TFormDefinition*> FFormsByNodeId;
  // Compiled patterns by pattern text (null for one that does not compile), shared by the
  // controls of one load.
  mutable QHash<QString, std::shared_ptr<const TFvRegex>> FPatternCache;
  // Radio controls by form and ASCII-lower-cased name: the groups never change after a load.
  QHash<QString, std::vector<TControlState*>> FRadioGroups;
  bool FScriptEventsEnabled = false;
  std::unique_ptr<THtmlViewerFormEventDispatcher> FScriptEventRuntime;
};

