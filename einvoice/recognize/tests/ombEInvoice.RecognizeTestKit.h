/*
 * Words and rules collected in a TLayoutKit become a page layout, which goes into a
 * TTestRecognizer together with an optional learner. Each run method of the recognizer detects the
 * language first and then performs one step, and all runs and setters work on the same invoice,
 * created on first use. The learner is either scripted, giving fixed answers and recording the
 * questions, or a real classifier that the test trains itself. State such as locked fields, table
 * lines or number style has to be set before the step that is to see it.
 */
#pragma once
// Test kit of the label, learned-field and feature tests: synthetic layouts placed word by word,
// a recognizer that exposes single steps, a scripted learner and a TolClassifier behind
// IolLearner.

#include "einvoice/recognize/ombEInvoice.Features.h"
#include "einvoice/recognize/ombEInvoice.Recognize.h"
#include "platform/learn/ombLearn.Model.h"

#include <functional>
#include <ostream>
#include <initializer_list>
#include <memory>
#include <stdexcept>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

// Lines of synthetic pages (595 x 842). A segment's words are 0.5 x font size wide per character
// and 0.3 x font size apart, so they form one segment; segments are placed at their own X.
class TLayoutKit {
public:
  struct TSeg {
    const char* Text;
    double X;
  };

  // Y grows upwards and ATop is the upper edge of the words. With size 10, ATop 700 and a segment
  // at X 50, "Rechnung" has 8 characters and so spans 50 to 90, from 690 up to 700, and the next
  // word starts at 93. Characters are counted as UTF-16 units, so an umlaut counts once.
  void Line(int APage, double ATop, std::initializer_list<TSeg> ASegments, double AFontSize = 10,
            bool ABold = false) {
    for (const TSeg& seg : ASegments) {
      double x = seg.X;
      // Runs of blanks collapse here and an empty text adds no item, so wider gaps have to be made
      // with a further segment.
      for (const QString& word : QString::fromUtf8(seg.Text).split(u' ', Qt::SkipEmptyParts)) {
        const double w = 0.5 * AFontSize * double(word.size());
        FItems.push_back({APage, word, TeiRect::Create(x, ATop - AFontSize, x + w, ATop), ATop - 0.8 * AFontSize,
                          AFontSize, ABold});
        x += w + 0.3 * AFontSize;
      }
    }
  }

  void Rule(int APage, double AX1, double AY1, double AX2, double AY2) {
    // The half unit on both sides gives a horizontal rule a height: AY1 = AY2 = 400 yields 399.5
    // to 400.5. The flag compares the two values exactly, so a horizontal rule needs the same
    // number twice.
    FRules.push_back({APage, {TeiRect::Create(AX1, AY1 - 0.5, AX2, AY2 + 0.5), AY1 == AY2}});
  }

  std::unique_ptr<TeiDocumentLayout> Build(int APages = 1) {
    auto layout = std::make_unique<TeiDocumentLayout>();
    for (int i = 0; i < APages; ++i) layout->AddPage(595, 842);
    // Pages are indexed directly, so APages must be greater than the highest zero-based page given
    // to Rule. The rules are already on their pages when Build receives the text.
    for (const auto& [page, rule] : FRules) layout->Pages()[size_t(page)]->Rules.push_back(rule);
    layout->Build(FItems);
    return layout;
  }

private:
  std::vector<TeiTextItem> FItems;
  std::vector<std::pair<int, TeiRule>> FRules;
};

// A recognizer whose steps tests call one by one; it keeps the layout it was given alive.
class TTestRecognizer : public TRecognizer {
public:
  // The base takes a plain pointer, so FKeep has to own the layout. Bases are initialised before
  // members, which is why get() still sees the layout before it is moved into FKeep.
  explicit TTestRecognizer(std::shared_ptr<TeiDocumentLayout> ALayout, std::shared_ptr<IolLearner> AFieldLearner = {})
      : TRecognizer(ALayout.get(), nullptr, nullptr, std::move(AFieldLearner)), FKeep(std::move(ALayout)) {}
  explicit TTestRecognizer(std::unique_ptr<TeiDocumentLayout> ALayout, std::shared_ptr<IolLearner> AFieldLearner = {})
      : TTestRecognizer(std::shared_ptr<TeiDocumentLayout>(std::move(ALayout)), std::move(AFieldLearner)) {}
  // Without this overload a literal nullptr would fit both smart pointer constructors and be
  // ambiguous. Layout() must not be called on such a recognizer, as it dereferences the pointer.
  explicit TTestRecognizer(std::nullptr_t) : TRecognizer(nullptr, nullptr, nullptr, nullptr) {}

  void SetStyle(TeiDecimalStyle AStyle, bool AUsDates) {
    FStyle = AStyle;
    FUsDates = AUsDates;
  }
  bool UsDates() const { return FUsDates; }
  QString Strip(const QString& AText) const { return StripLabel(AText); }
  static void Best(const std::vector<TCandidate>& AList, int& AIndex, int& AConfidence) {
    BestCandidate(AList, AIndex, AConfidence);
  }
  // Only pointers are kept, so the lines must live as long as the recognizer uses them; lines of
  // its own layout do.
  void SetTableLines(std::vector<TeiTextLine*> AHeader, std::vector<TeiTextLine*> ARows) {
    FHeaderLines = std::move(AHeader);
    FRowLines = std::move(ARows);
  }
  // A template's value that no later step may change.
  void Lock(TeiFieldKey AKey, const QString& AValue) {
    Start();
    FInv->SetRecognized(AKey, AValue, EiNoSource(), QString(), QStringLiteral("template"), 90);
    // The lock is a bit in the recognizer, apart from the value in the invoice. SetRecognized
    // below stores a value without setting it.
    FLocked.set(AKey);
  }
  void SetRecognized(TeiFieldKey AKey, const QString& AValue, int AConfidence) {
    Start();
    FInv->SetRecognized(AKey, AValue, EiNoSource(), QString(), QStringLiteral("rule"), AConfidence);
  }
  void RunLabels() {
    Start();
    DetectLanguage();
    RecognizeLabels();
  }
  void RunLearned() {
    Start();
    DetectLanguage();
    RecognizeLearnedFields();
  }
  TeiExtractedInvoice& Inv() {
    Start();
    return *FInv;
  }
  const TeiDocumentLayout& Layout() const { return *FLayout; }
  TolFeatureList FeaturesOf(const TeiTextLine& ALine, int ASegment) { return SegmentFeaturesOf(ALine, ASegment); }

private:
  // Creating the invoice only once lets a test preset fields, run several steps and read the
  // result from one object.
  void Start() {
    if (!FInv) FInv = std::make_unique<TeiExtractedInvoice>();
  }
  std::shared_ptr<TeiDocumentLayout> FKeep;
};

// Answers by the first rule whose feature key the list holds, else "sonst" at 0.9; counts calls.
class TScriptedLearner : public IolLearner {
public:
  struct TRule {
    QString Feature;
    QString ClassName;
    double Probability;
  };
  std::vector<TRule> Rules;
  // Only Ready() reports this; Predict answers whatever the value is.
  bool IsReady = true;
  bool Throw = false;
  int Calls = 0;
  std::vector<TolFeatureList> Asked;

  TolPrediction Predict(const TolFeatureList& AFeatures) override {
    ++Calls;
    // Recorded before the throw, so failed calls also show up in Calls and Asked.
    Asked.push_back(AFeatures);
    if (Throw) throw EolError(QStringLiteral("ombLearn: Modell beschädigt"));
    // The rules form the outer loop, so their order decides, not that of the features: with rules
    // for A then B and a list holding B then A, the answer is A's.
    for (const TRule& rule : Rules)
      for (const TolFeature& f : AFeatures)
        if (f.Key == rule.Feature) return Answer(rule.ClassName, rule.Probability);
    return Answer(QStringLiteral("sonst"), 0.9);
  }
  void Learn(const TolFeatureList&, const QString&, double, const QString&) override {}
  std::vector<TolContribution> Explain(const TolFeatureList&, const QString&) override { return {}; }
  QStringList ClassNames() override { return {}; }
  bool Ready() override { return IsReady; }

private:
  static TolPrediction Answer(const QString& AClass, double AProbability) {
    TolPrediction p;
    p.Best = AClass;
    p.Confidence = AProbability;
    // The score list holds just the chosen class, even when its probability is below 1.
    p.Scores.push_back({AClass, AProbability});
    return p;
  }
};

// The in-process classifier behind the learner interface.
class TClassifierLearner : public IolLearner {
public:
  TClassifierLearner() : Model(1 << 14, 0) {}
  // Public so that a test can train or inspect the model directly, past the interface.
  TolClassifier Model;

  TolPrediction Predict(const TolFeatureList& AFeatures) override { return Model.Predict(AFeatures); }
  void Learn(const TolFeatureList& AFeatures, const QString& AClassName, double AWeight, const QString&) override {
    Model.Learn(AFeatures, AClassName, AWeight);
  }
  std::vector<TolContribution> Explain(const TolFeatureList& AFeatures, const QString& AClassName) override {
    return Model.Explain(AFeatures, AClassName);
  }
  QStringList ClassNames() override { return Model.ClassNames(); }
  // With a single class every prediction could only name that class, so two are needed before the
  // answers mean anything.
  bool Ready() override { return Model.ClassCount() > 1; }
};
