#pragma once
// TRun: the content interpreter of the page renderer (internal to pdf/render). It executes
// content streams against a TpdfDevice: graphics state, paths, colours, ExtGState, marked
// and optional content, images, forms and text; patterns, shadings and soft masks enter
// through PaintPattern, PaintShading and the mask hooks.
//
// Ownership: borrows the renderer and the device; owns the colour spaces it loaded.
// Errors: operators with missing or mistyped operands use defaults or do nothing; errors of
// the parser, the object layer and the device end the innermost Run after its clean-up
// (states restored, device frames closed) and travel outward. Past the page's work budget
// Run raises EpdfRenderBudget. Threads: the rendering thread only.

#include "pdf/core/Folvane.Objects.h"
#include "pdf/render/Folvane.Device.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

class TpdfColorSpace;
class TpdfContentParser;
class TpdfDocument;
class TpdfFont;
class TpdfRenderer;

FV_DECLARE_EXCEPTION(EpdfRenderBudget, EpdfError);

struct TGState {
  TpdfMatrix CTM;
  TpdfColorSpace* FillCS = nullptr;    // nullptr: DeviceGray on first use
  TpdfColorSpace* StrokeCS = nullptr;
  std::vector<double> FillComps;
  std::vector<double> StrokeComps;
  TpdfObject* FillPattern = nullptr;
  TpdfObject* StrokePattern = nullptr;
  TpdfStrokeStyle Stroke{1, lcButt, ljMiter, 10, {}, 0};
  double FillAlpha = 1;
  double StrokeAlpha = 1;
  bool FillOP = false;
  bool StrokeOP = false;
  int OPM = 0;
  QString Blend = QStringLiteral("Normal");
  TpdfFont* Font = nullptr;
  double FontSize = 0;
  double CharSpace = 0;
  double WordSpace = 0;
  double HScale = 1;
  double Leading = 0;
  double Rise = 0;
  int RenderMode = 0;
  TpdfSoftMaskRef SoftMask;
};

class TRun {
public:
  static constexpr int kMaxRunDepth = 30;
  static constexpr int kMaxFormDepth = 24;
  static constexpr int kMaxType3Depth = 4;
  static constexpr int kMaxMarkedDepth = 4096;

  TRun(TpdfRenderer* ARenderer, TpdfDevice* ADevice);
  ~TRun();
  TRun(const TRun&) = delete;
  TRun& operator=(const TRun&) = delete;

  // Interprets one content stream with ARes as its resources; re-entrant.
  void Run(const QByteArray& AData, TpdfDict* ARes);
  // Runs a form XObject: its matrix, bbox clip, resources, transparency group.
  void PaintForm(TpdfStream* AForm, TpdfDict* AResources, const TpdfMatrix& AMatrix, double AAlpha);

  TGState& State() { return FState; }
  // Resets the graphics state to all zeros for an annotation appearance (Blend empty).
  void ResetStateForAnnotation();
  void SetBaseCTM(const TpdfMatrix& AMatrix) { FBaseCTM = AMatrix; }
  void SetBaseClip(const TpdfPath& APath) { FBaseClipPath = APath; }
  // Work units left for the page; shared by content and annotations.
  void SetBudget(int64_t* ABudget) { FBudget = ABudget; }

private:
  struct TParserScope;
  void Execute(TpdfContentParser& P, std::string_view AOp, TpdfDict* ARes, bool& ATookLock);
  void Charge(int64_t AUnits);
  const std::vector<double>& NumberOperands(const TpdfContentParser& P);

  // Colour.
  TpdfColorSpace* LoadColorSpace(TpdfObject* AObject, TpdfDict* AResources);
  TpdfColorSpace* NamedColorSpace(const QString& AName, TpdfDict* AResources);
  TpdfColorSpace* DeviceSpace(int AComponents);
  TpdfRGBA FillColor();
  TpdfRGBA StrokeColor();
  TpdfRGBA Color(TpdfColorSpace*& ASpace, const std::vector<double>& AComps, double AAlpha, bool AOP);

  void ApplyExtGState(TpdfDict* AGS, TpdfDict* AResources);
  void PaintPath(bool AFill, bool AStroke, bool AEvenOdd, TpdfDict* AResources);
  void PaintImage(TpdfStream* AImage, TpdfDict* AResources, bool ACacheable, int32_t ANum);
  void DoXObject(TpdfStream* AXObject, TpdfDict* AResources, int32_t ANum);
  void BeginMarked(const TpdfContentParser& P, bool AWithProperties, TpdfDict* ARes);
  void EndMarked();

  // Patterns, shadings and soft masks: drawn as far as this interpreter knows them.
  void PaintPattern(const TpdfPath& APath, bool AEvenOdd, TpdfObject* APattern, TpdfDict* AResources, bool AFill);
  // "sh": the named shading over the current clip.
  void PaintShading(const QString& AName, TpdfDict* AResources);
  // A shading dictionary or stream inside APath; APath and the shading's coordinates are in
  // the space AMatrix maps to device pixels. AUseBackground paints its Background first.
  void PaintShadingObject(TpdfObject* AShading, const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AUseBackground);
  TpdfSoftMaskRef BuildSoftMask(TpdfDict* ASMask, TpdfDict* AResources);
  bool BeginMaskUse();
  void EndMaskUse(bool AOpened);

  // Text.
  void TextOperator(const TpdfContentParser& P, std::string_view AOp, TpdfDict* ARes);
  void ShowText(const QByteArray& ABytes, TpdfDict* AResources);
  // AVisible: the clip's device bounds when a glyph wholly outside them may be skipped.
  void DrawGlyph(TpdfFont* AFont, uint32_t ACode, const TpdfMatrix& ATrm, double AWidth, TpdfDict* AResources,
                 const TpdfRect* AVisible);
  void NextLine();
  // One tiling pattern cell (content, resources, state and clip as PaintPattern sets them up)
  // painted once and repeated by the device over the clip, the steps being positive; false
  // when the device cannot repeat it (nothing is drawn then).
  bool PaintTiles(const QByteArray& AContent, TpdfDict* AResources, const TGState& ACellState,
                  const TpdfPath& ACellClip, const TpdfRect& ABBox, double AXStep, double AYStep,
                  const TpdfMatrix& APattern);

  TpdfRenderer* FR;
  TpdfDevice* FDev;
  TpdfDocument* FDoc;
  TGState FState;
  std::vector<TGState> FStack;
  TpdfPath FPath;
  int FPendingClip = 0;
  TpdfMatrix FTm;
  TpdfMatrix FTlm;
  TpdfPath FTextClip;
  bool FHasTextClip = false;
  std::vector<std::unique_ptr<TpdfColorSpace>> FColorSpaces;
  QHash<QString, TpdfColorSpace*> FNamedSpaces;
  TpdfColorSpace* FDeviceSpaces[3] = {nullptr, nullptr, nullptr};
  int FDepth = 0;
  int FHiddenDepth = 0;
  std::vector<bool> FMarkedHidden;
  int FType3Depth = 0;
  int FColorLocked = 0;
  TpdfPath FBaseClipPath;
  TpdfMatrix FBaseCTM;
  std::unordered_map<QString, TpdfSoftMaskRef> FMasks;
  // Tiling patterns whose cells are being painted, innermost last.
  std::vector<const TpdfDict*> FPatterns;
  std::vector<double> FNumbers;
  int64_t FOwnBudget = PdfRunDefaultBudget;
  int64_t* FBudget = &FOwnBudget;

public:
  static constexpr int64_t PdfRunDefaultBudget = 40'000'000;
};
