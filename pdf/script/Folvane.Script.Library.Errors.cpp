/*
 * Installs the error constructors, JSON.stringify and the console object. JsStringify has
 * Serialise append a value recursively to one shared string, with work bounded by a step per
 * value, a depth limit and a check on the text's length. Console lines collect in E->FOutput up to
 * a fixed size.
 */
#include "pdf/script/Folvane.Script.Library.h"

namespace {

QString Quote(const QString& AText)
{
  QString s = AText;
  // Backslashes must be doubled first; done later, this would also double those added by the
  // replacements below.
  s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  s.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  s.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
  return QLatin1Char('"') + s + QLatin1Char('"');
}

void Serialise(TjsEngine* E, const TjsValue& AValue, int ADepth, QString& AOut)
{
  // Each visited value costs a step: an object that refers to itself several times would
  // otherwise fan out to millions of values inside one call.
  E->Step();
  switch (AValue.Kind) {
    // Undefined is written as null even as a property value, so its key stays in the output.
    case jkUndefined:
    case jkNull: AOut += QStringLiteral("null"); return;
    case jkBool:
    case jkNumber: AOut += AValue.ToStr(); return;
    case jkString: AOut += Quote(AValue.S); break;
    case jkObject: {
      TjsObject* o = AValue.O;
      // The depth limit ends cycles: an object whose only property is itself is written as 21
      // nested objects, depths 0 to 20, with null inside the last. Functions become null at any
      // depth.
      if (ADepth > 20 || o->IsCallable()) {
        AOut += QStringLiteral("null");
        return;
      }
      if (o->IsArray()) {
        AOut += QLatin1Char('[');
        // Iterates over a copy, so the loop stays valid should the array change while its elements
        // are written.
        const TjsArgs items = *o->Items;
        for (size_t i = 0; i < items.size(); ++i) {
          if (i) AOut += QLatin1Char(',');
          Serialise(E, items[i], ADepth + 1, AOut);
        }
        AOut += QLatin1Char(']');
      } else {
        AOut += QLatin1Char('{');
        const QStringList keys = o->Keys();
        for (qsizetype i = 0; i < keys.size(); ++i) {
          if (i) AOut += QLatin1Char(',');
          AOut += Quote(keys[i]);
          AOut += QLatin1Char(':');
          Serialise(E, o->Get(keys[i]), ADepth + 1, AOut);
        }
        AOut += QLatin1Char('}');
      }
      break;
    }
  }
  // AOut holds everything written so far, so the check after each string or closed container stops
  // a growing result midway. The kinds that return early add little and are covered by the next
  // check or by the one in JsStringify.
  E->CheckLength(AOut.size());
}

}  // namespace

QString JsStringify(TjsEngine* AEngine, const TjsValue& AValue)
{
  QString out;
  Serialise(AEngine, AValue, 0, out);
  AEngine->CheckString(out);
  return out;
}

void JsInstallErrorsJsonConsole(TjsEngine* E)
{
  using A = const TjsArgs&;
  using T = const TjsValue&;
  // One factory serves all error types; the name is captured by value because the constructor
  // outlives this call. It ignores its this value, so calls with and without new both return a new
  // error object.
  const auto errorCtor = [E](const QString& AName) {
    return E->NewFunction(AName, [E, AName](T, A AArgs) {
      return E->NewError(TjsEngine::ArgAt(AArgs, 0).ToStr(), AName);
    }, 1);
  };
  TjsObject* error = errorCtor(QStringLiteral("Error"));
  error->Put(QStringLiteral("prototype"), TjsValue::Obj(E->FErrorProto));
  E->FErrorProto->Put(QStringLiteral("name"), TjsValue::Str(QStringLiteral("Error")));
  JsRegister(E, E->FErrorProto, QStringLiteral("toString"), 0, [E](T AThis, A) {
    // The text is built anew each time: a long message costs its characters.
    const QString text = AThis.ToStr();
    E->ChargeWork(text.size());
    return TjsValue::Str(text);
  });
  E->SetGlobal(QStringLiteral("Error"), TjsValue::Obj(error));
  for (const char* name : {"TypeError", "RangeError", "SyntaxError", "ReferenceError"})
    E->SetGlobal(QString::fromLatin1(name), TjsValue::Obj(errorCtor(QString::fromLatin1(name))));

  TjsObject* json = E->NewObject(QStringLiteral("JSON"));
  JsRegister(E, json, QStringLiteral("stringify"), 1, [E](T, A AArgs) {
    return TjsValue::Str(JsStringify(E, TjsEngine::ArgAt(AArgs, 0)));
  });
  E->SetGlobal(QStringLiteral("JSON"), TjsValue::Obj(json));

  TjsObject* console = E->NewObject(QStringLiteral("console"));
  TjsObject* println = JsRegister(E, console, QStringLiteral("println"), 1, [E](T, A AArgs) {
    // Nobody reads the output, so it is kept only up to a bound.
    if (E->FOutput.size() < kJsMaxOutput) {
      E->FOutput += TjsEngine::ArgAt(AArgs, 0).ToStr() + QStringLiteral("\r\n");
      if (E->FOutput.size() > kJsMaxOutput) E->FOutput.truncate(kJsMaxOutput);
    }
    return TjsValue();
  });
  // log shares println's function object, so both write to the same bounded output.
  console->Put(QStringLiteral("log"), TjsValue::Obj(println));
  // show and clear do nothing and return undefined, so scripts that call them carry on; clear
  // leaves FOutput as it is.
  JsRegister(E, console, QStringLiteral("show"), 0, [](T, A) { return TjsValue(); });
  JsRegister(E, console, QStringLiteral("clear"), 0, [](T, A) { return TjsValue(); });
  E->SetGlobal(QStringLiteral("console"), TjsValue::Obj(console));
}
