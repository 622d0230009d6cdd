#pragma once
// The built-in library of the form script engine, installed by TjsEngine::InitBuiltins: Object,
// Function and Array; Number, Boolean, Math and the global functions; the error types, JSON and
// console. Loops inside natives charge the engine's step budget per element, comparison or
// visited value, so a native cannot run without bound inside one step.

#include "pdf/script/Folvane.Script.Engine.h"

class TFvRegex;
struct TFvRegexMatch;

// Upper bound of console output kept in TjsEngine::FOutput, in UTF-16 code units.
constexpr qsizetype kJsMaxOutput = qsizetype(1) << 20;

// Registers a native method on an object; returns the function object.
TjsObject* JsRegister(TjsEngine* AEngine, TjsObject* ATarget, const QString& AName, int AArity,
                      TjsNative ANative);

// Installation steps, in the order InitBuiltins runs them.
void JsInstallObjectFunctionArray(TjsEngine* AEngine);
void JsInstallNumberBooleanGlobals(TjsEngine* AEngine);
void JsInstallMath(TjsEngine* AEngine);
void JsInstallString(TjsEngine* AEngine);
void JsInstallDate(TjsEngine* AEngine);
void JsInstallRegExp(TjsEngine* AEngine);
void JsInstallErrorsJsonConsole(TjsEngine* AEngine);

// Number.prototype.toFixed of X with D decimals (D at most 222), rounding the exact value half
// away from zero.
QString JsToFixed(double X, int D);
double JsParseInt(const QString& AText, int ARadix);
double JsParseFloat(const QString& AText);
QString JsEscape(const QString& AText);
// Expands a replacement template (groups, $-sequences, case changes) for one match of ARe in
// ASubject.
QString JsExpandTemplate(const QString& ATemplate, const QString& ASubject, const TFvRegexMatch& AMatch,
                         const TFvRegex& ARe);
// The serialisation of JSON.stringify; charges one step per visited value.
QString JsStringify(TjsEngine* AEngine, const TjsValue& AValue);
