#include "pdf/script/Folvane.Script.Library.h"

#include "platform/regex/FvRegex.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using A = const TjsArgs&;
using T = const TjsValue&;

bool IsRegExp(const TjsValue& AValue)
{
  return AValue.IsObject() && AValue.O->ClassName == QLatin1String("RegExp");
}

// A regular-expression failure (refused pattern, limit reached) as the script's "Error".
template <typename F>
auto Guarded(TjsEngine* E, F AWork) -> decltype(AWork())
{
  try {
    return AWork();
  } catch (const EFvRegexError& e) {
    E->Throw(e.Message(), QStringLiteral("Error"));
  }
}

std::shared_ptr<const TFvRegex> Compile(TjsEngine* E, const QString& ASource, const QString& AFlags, bool ANoEmpty)
{
  TFvRegexOptions options;
  options.Caseless = AFlags.contains(QLatin1Char('i'));
  options.Multiline = AFlags.contains(QLatin1Char('m'));
  options.NoEmpty = ANoEmpty;
  // Form scripts apply the same few patterns over and over: compiled ones are kept per engine.
  const QString key = QString::number(int(options.Caseless) + 2 * int(options.Multiline) + 4 * int(ANoEmpty)) +
                      QLatin1Char(':') + ASource;
  if (std::shared_ptr<const TFvRegex> hit = E->CachedRegex(key)) return hit;
  std::shared_ptr<const TFvRegex> re = Guarded(E, [&] { return std::make_shared<const TFvRegex>(ASource, options); });
  E->CacheRegex(key, re);
  return re;
}

bool MatchAt(TjsEngine* E, const TFvRegex& ARe, const QString& ASubject, qsizetype AStart, TFvRegexMatch& AMatch)
{
  E->Step();
  const bool found = Guarded(E, [&] { return ARe.Match(ASubject, AStart, AMatch); });
  // The text searched is the work done.
  E->ChargeWork((found ? AMatch.Start + AMatch.Length : ASubject.size()) - AStart);
  return found;
}

// Every match from the start (only the first unless AAll); after an empty match the next search
// starts one code unit further.
void ForEachMatch(TjsEngine* E, const TFvRegex& ARe, const QString& AText, bool AAll,
                  const std::function<void(const TFvRegexMatch&)>& AEach)
{
  qsizetype pos = 0;
  TFvRegexMatch m;
  while (pos <= AText.size() && MatchAt(E, ARe, AText, pos, m)) {
    AEach(m);
    if (!AAll) return;
    pos = m.Start + m.Length + (m.Length == 0 ? 1 : 0);
  }
}

TjsValue GroupsArray(TjsEngine* E, const TFvRegexMatch& AMatch, const QString& AText)
{
  TjsArgs items;
  for (size_t i = 0; i < AMatch.Groups.size(); ++i) items.push_back(TjsValue::Str(AMatch.Group(AText, i)));
  TjsObject* a = E->NewArray(items);
  a->Put(QStringLiteral("index"), TjsValue::Num(double(AMatch.Start)));
  a->Put(QStringLiteral("input"), TjsValue::Str(AText));
  return TjsValue::Obj(a);
}

bool IsTitleSeparator(char16_t c)
{
  return c <= 38 || c == '(' || (c >= '*' && c <= '.') || c == '<' || c == '?' || c == '[' || c == '{' ||
         c == 0xB7;
}

QString TitleCase(const QString& AText)
{
  QString out = AText.toLower();
  bool start = true;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const char16_t c = out[i].unicode();
    if (start && out[i].isLetter()) {
      out.replace(i, 1, out.mid(i, 1).toUpper());
      start = false;
    } else if (IsTitleSeparator(c)) {
      start = true;
    } else if (c != '\'') {
      start = false;
    }
  }
  return out;
}

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Reads a group number at APos: one digit, or two when the pattern has that many groups.
int GroupNumberAt(const QString& ATemplate, qsizetype& APos, int AGroupCount)
{
  int n = ATemplate[APos].unicode() - '0';
  if (APos + 1 < ATemplate.size() && IsDigit(ATemplate[APos + 1])) {
    const int two = n * 10 + (ATemplate[APos + 1].unicode() - '0');
    if (two <= AGroupCount) {
      ++APos;
      n = two;
    }
  }
  ++APos;
  return n;
}

}  // namespace

// Expands a replacement template for one match of ARe in ASubject.
QString JsExpandTemplate(const QString& ATemplate, const QString& ASubject, const TFvRegexMatch& AMatch,
                         const TFvRegex& ARe)
{
  const int groups = ARe.GroupCount();
  const auto group = [&](int AIndex) { return AMatch.Group(ASubject, size_t(std::max(AIndex, 0))); };
  const auto isNameStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
  const auto isNamePart = [&](QChar c) { return isNameStart(c) || IsDigit(c); };
  QString out;
  const qsizetype n = ATemplate.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = ATemplate[i];
    const QChar next = i + 1 < n ? ATemplate[i + 1] : QChar();
    if (c != QLatin1Char('$') && c != QLatin1Char('\\')) {
      out += c;
      ++i;
      continue;
    }
    const bool dollar = c == QLatin1Char('$');
    if (IsDigit(next)) {
      qsizetype p = i + 1;
      const int g = GroupNumberAt(ATemplate, p, groups);
      if (g <= groups) out += group(g);
      i = p;
    } else if (next == QLatin1Char('&')) {
      out += group(0);
      i += 2;
    } else if (next == QLatin1Char('`')) {
      out += ASubject.left(AMatch.Start);
      i += 2;
    } else if (next == QLatin1Char('\'')) {
      out += ASubject.mid(AMatch.Start + AMatch.Length);
      i += 2;
    } else if (next == QLatin1Char('+')) {
      out += group(groups);
      i += 2;
    } else if (dollar && next == QLatin1Char('_')) {
      out += ASubject;
      i += 2;
    } else if (dollar && next == QLatin1Char('$')) {
      out += QLatin1Char('$');
      i += 2;
    } else if (dollar && next == QLatin1Char('{')) {
      const qsizetype close = ATemplate.indexOf(QLatin1Char('}'), i + 2);
      const QString inner = close > 0 ? ATemplate.mid(i + 2, close - i - 2) : QString();
      bool number = !inner.isEmpty() && std::all_of(inner.begin(), inner.end(), IsDigit);
      bool name = !inner.isEmpty() && isNameStart(inner[0]) && std::all_of(inner.begin(), inner.end(), isNamePart);
      if (number) {
        const int g = inner.toInt();
        if (g <= groups) out += group(g);
        i = close + 1;
      } else if (name && ARe.GroupNumber(inner) > 0) {
        out += group(ARe.GroupNumber(inner));
        i = close + 1;
      } else {
        out += c;
        ++i;
      }
    } else if (!dollar && (next == QLatin1Char('\\') || next == QLatin1Char('$'))) {
      out += next;
      i += 2;
    } else if (!dollar && next == QLatin1Char('g') && i + 2 < n && ATemplate[i + 2] == QLatin1Char('<')) {
      const qsizetype close = ATemplate.indexOf(QLatin1Char('>'), i + 3);
      if (close < 0) {
        out += c;
        ++i;
      } else {
        const int g = ARe.GroupNumber(ATemplate.mid(i + 3, close - i - 3));
        if (g > 0) out += group(g);
        i = close + 1;
      }
    } else if (!dollar && QStringLiteral("ULFIulfi").contains(next) && i + 2 < n && IsDigit(ATemplate[i + 2])) {
      qsizetype p = i + 2;
      const int g = GroupNumberAt(ATemplate, p, groups);
      const QString text = g <= groups ? group(g) : QString();
      switch (next.toUpper().unicode()) {
        case 'U': out += text.toUpper(); break;
        case 'L': out += text.toLower(); break;
        case 'F': out += text.left(1).toUpper() + text.mid(1).toLower(); break;
        default: out += TitleCase(text);
      }
      i = p;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::shared_ptr<const TFvRegex> TjsEngine::RegexOf(const TjsObject* ARegExp)
{
  return Compile(this, ARegExp->Prim.ToStr(), ARegExp->Flags, false);
}

void JsInstallString(TjsEngine* E)
{
  TjsObject* string = E->NewFunction(QStringLiteral("String"), [](T, A AArgs) {
    return TjsValue::Str(AArgs.empty() ? QString() : AArgs[0].ToStr());
  }, 1);
  string->Put(QStringLiteral("prototype"), TjsValue::Obj(E->FStringProto));
  JsRegister(E, string, QStringLiteral("fromCharCode"), 1, [E](T, A AArgs) {
    QString s;
    for (const TjsValue& v : AArgs) {
      E->Step();
      s += QChar(char16_t(uint32_t(v.ToInt32()) & 0xFFFF));
    }
    return TjsValue::Str(s);
  });
  TjsObject* sp = E->FStringProto;
  const auto method = [E, sp](const char* AName, int AArity, std::function<TjsValue(const QString&, A)> ABody) {
    // A new string costs its characters.
    JsRegister(E, sp, QString::fromLatin1(AName), AArity, [ABody, E](T AThis, A AArgs) {
      const TjsValue r = ABody(AThis.ToStr(), AArgs);
      if (r.Kind == jkString) E->ChargeWork(r.S.size());
      return r;
    });
  };
  const auto intArg = [](A AArgs, int AIndex, int ADefault) { return TjsEngine::ArgToInt(TjsEngine::ArgAt(AArgs, AIndex), ADefault); };
  const auto clampLen = [](const QString& S) { return int(std::min<qsizetype>(S.size(), INT32_MAX)); };
  method("toString", 0, [](const QString& S, A) { return TjsValue::Str(S); });
  method("valueOf", 0, [](const QString& S, A) { return TjsValue::Str(S); });
  method("charAt", 1, [intArg](const QString& S, A AArgs) {
    const int p = intArg(AArgs, 0, 0);
    return TjsValue::Str(p >= 0 && p < S.size() ? QString(S[p]) : QString());
  });
  method("charCodeAt", 1, [intArg](const QString& S, A AArgs) {
    const int p = intArg(AArgs, 0, 0);
    return TjsValue::Num(p >= 0 && p < S.size() ? double(S[p].unicode()) : std::nan(""));
  });
  method("indexOf", 1, [intArg, E](const QString& S, A AArgs) {
    const QString t = TjsEngine::ArgAt(AArgs, 0).ToStr();
    const int p = intArg(AArgs, 1, 0);
    if (t.isEmpty() || p < 0 || p > S.size() - t.size()) return TjsValue::Num(-1);
    const qsizetype at = S.indexOf(t, p);
    E->ChargeWork((at < 0 ? S.size() : at + t.size()) - p);
    return TjsValue::Num(double(at));
  });
  method("lastIndexOf", 1, [E](const QString& S, A AArgs) {
    const QString t = TjsEngine::ArgAt(AArgs, 0).ToStr();
    if (t.isEmpty()) return TjsValue::Num(double(S.size()));
    if (t.size() > S.size()) return TjsValue::Num(-1);
    const qsizetype at = S.lastIndexOf(t, S.size() - t.size());
    E->ChargeWork(at < 0 ? S.size() : S.size() - at);
    return TjsValue::Num(double(at));
  });
  method("substring", 2, [intArg, clampLen](const QString& S, A AArgs) {
    const int len = clampLen(S);
    int a = std::clamp(intArg(AArgs, 0, 0), 0, len), b = std::clamp(intArg(AArgs, 1, len), 0, len);
    if (b < a) std::swap(a, b);
    return TjsValue::Str(S.mid(a, b - a));
  });
  method("substr", 2, [intArg, clampLen](const QString& S, A AArgs) {
    const int len = clampLen(S);
    int a = intArg(AArgs, 0, 0);
    if (a < 0) a = std::max(0, len + a);
    if (a >= len) return TjsValue::Str(QString());
    const int count = std::max(0, intArg(AArgs, 1, len - a));
    return TjsValue::Str(S.mid(a, count));
  });
  method("slice", 2, [intArg, clampLen](const QString& S, A AArgs) {
    const int len = clampLen(S);
    int a = intArg(AArgs, 0, 0), b = intArg(AArgs, 1, len);
    if (a < 0) a = std::max(0, len + a);
    if (b < 0) b = std::max(0, len + b);
    b = std::min(b, len);
    return TjsValue::Str(a < b ? S.mid(a, b - a) : QString());
  });
  method("toUpperCase", 0, [](const QString& S, A) { return TjsValue::Str(S.toUpper()); });
  method("toLowerCase", 0, [](const QString& S, A) { return TjsValue::Str(S.toLower()); });
  method("trim", 0, [](const QString& S, A) {
    qsizetype a = 0, b = S.size();
    while (a < b && S[a].unicode() <= 32) ++a;
    while (b > a && S[b - 1].unicode() <= 32) --b;
    return TjsValue::Str(S.mid(a, b - a));
  });
  method("concat", 1, [E](const QString& S, A AArgs) {
    QString r = S;
    for (const TjsValue& v : AArgs) {
      E->Step();
      r += v.ToStr();
      E->CheckLength(r.size());
    }
    E->CheckString(r);
    return TjsValue::Str(r);
  });
  method("split", 2, [E](const QString& S, A AArgs) {
    const TjsValue sep = TjsEngine::ArgAt(AArgs, 0);
    TjsArgs parts;
    const auto add = [&](const QString& APart) {
      E->Step();
      E->ChargeWork(APart.size());
      if (int64_t(parts.size()) >= kJsMaxItems) E->Throw(QStringLiteral("Ungültige Arraylänge"), QStringLiteral("RangeError"));
      parts.push_back(TjsValue::Str(APart));
    };
    if (sep.IsUndef()) {
      add(S);
    } else if (IsRegExp(sep)) {
      if (!S.isEmpty()) {
        const std::shared_ptr<const TFvRegex> re = E->RegexOf(sep.O);
        qsizetype prev = 0;
        ForEachMatch(E, *re, S, true, [&](const TFvRegexMatch& m) {
          add(S.mid(prev, m.Start - prev));
          if (m.Groups.size() > 1) add(m.Group(S, m.Groups.size() - 1));
          prev = m.Start + m.Length;
        });
        add(S.mid(prev));
      }
    } else {
      const QString t = sep.ToStr();
      if (!S.isEmpty()) {
        if (t.isEmpty()) {
          for (const QChar c : S) add(QString(c));
        } else {
          qsizetype prev = 0, at = 0;
          while ((at = S.indexOf(t, prev)) >= 0) {
            add(S.mid(prev, at - prev));
            prev = at + t.size();
          }
          add(S.mid(prev));
        }
      }
    }
    return TjsValue::Obj(E->NewArray(parts));
  });
  method("replace", 2, [E](const QString& S, A AArgs) {
    const TjsValue pattern = TjsEngine::ArgAt(AArgs, 0), with = TjsEngine::ArgAt(AArgs, 1);
    const bool callable = with.IsObject() && with.O->IsCallable();
    if (!IsRegExp(pattern)) {
      const QString p = pattern.ToStr();
      const qsizetype at = p.isEmpty() ? -1 : S.indexOf(p);
      if (at < 0) return TjsValue::Str(S);
      QString r = callable ? E->Call(with, TjsValue(), {TjsValue::Str(p), TjsValue::Num(double(at)), TjsValue::Str(S)}).ToStr()
                           : with.ToStr().replace(QStringLiteral("$&"), p);
      const QString out = S.left(at) + r + S.mid(at + p.size());
      E->CheckString(out);
      return TjsValue::Str(out);
    }
    const std::shared_ptr<const TFvRegex> re = E->RegexOf(pattern.O);
    const bool global = pattern.O->Flags.contains(QLatin1Char('g'));
    if (callable) {
      QString out;
      qsizetype prev = 0;
      ForEachMatch(E, *re, S, global, [&](const TFvRegexMatch& m) {
        TjsArgs args;
        for (size_t i = 0; i < m.Groups.size(); ++i) args.push_back(TjsValue::Str(m.Group(S, i)));
        args.push_back(TjsValue::Num(double(m.Start)));
        args.push_back(TjsValue::Str(S));
        out += S.mid(prev, m.Start - prev) + E->Call(with, TjsValue(), args).ToStr();
        E->ChargeWork(m.Start - prev);
        E->CheckLength(out.size());
        prev = m.Start + m.Length;
      });
      out += S.mid(prev);
      E->CheckString(out);
      return TjsValue::Str(out);
    }
    // Each match is replaced in the subject itself and the search goes on after the inserted
    // text, which is the rest of S: the result is built in one pass. Only a template that names
    // the text before the match or the whole subject needs the subject as it stands.
    const QString tmpl = with.ToStr();
    const bool needsSubject = tmpl.contains(QLatin1String("$`")) || tmpl.contains(QLatin1String("\\`")) ||
                              tmpl.contains(QLatin1String("$_"));
    QString out;
    qsizetype prev = 0, pos = 0;
    TFvRegexMatch m;
    while (pos <= S.size() && MatchAt(E, *re, S, pos, m)) {
      out += QStringView(S).mid(prev, m.Start - prev);
      QString text;
      if (needsSubject) {
        const QString subject = out + S.mid(m.Start);
        const qsizetype shift = out.size() - m.Start;
        TFvRegexMatch moved = m;
        moved.Start += shift;
        for (auto& g : moved.Groups)
          if (g.first >= 0) g.first += shift;
        E->ChargeWork(subject.size());
        text = JsExpandTemplate(tmpl, subject, moved, *re);
      } else {
        text = JsExpandTemplate(tmpl, S, m, *re);
      }
      E->CheckLength(out.size() + text.size() + (S.size() - m.Start - m.Length));
      out += text;
      E->ChargeWork(text.size());
      prev = m.Start + m.Length;
      if (!global) break;
      pos = prev + (m.Length == 0 ? 1 : 0);
    }
    out += QStringView(S).mid(prev);
    E->CheckString(out);
    return TjsValue::Str(out);
  });
  method("match", 1, [E](const QString& S, A AArgs) {
    const TjsValue pattern = TjsEngine::ArgAt(AArgs, 0);
    std::shared_ptr<const TFvRegex> re;
    bool global = false;
    if (IsRegExp(pattern)) {
      re = E->RegexOf(pattern.O);
      global = pattern.O->Flags.contains(QLatin1Char('g'));
    } else {
      re = Compile(E, pattern.ToStr(), QString(), true);
    }
    if (global) {
      TjsArgs found;
      ForEachMatch(E, *re, S, true, [&](const TFvRegexMatch& m) { found.push_back(TjsValue::Str(m.Group(S, 0))); });
      return found.empty() ? TjsValue::Null() : TjsValue::Obj(E->NewArray(found));
    }
    TFvRegexMatch m;
    if (!MatchAt(E, *re, S, 0, m)) return TjsValue::Null();
    return GroupsArray(E, m, S);
  });
  method("search", 1, [E](const QString& S, A AArgs) {
    const TjsValue pattern = TjsEngine::ArgAt(AArgs, 0);
    const std::shared_ptr<const TFvRegex> re =
        IsRegExp(pattern) ? E->RegexOf(pattern.O) : Compile(E, pattern.ToStr(), QString(), false);
    TFvRegexMatch m;
    return TjsValue::Num(MatchAt(E, *re, S, 0, m) ? double(m.Start) : -1);
  });
  // Methods beyond the core set come last, so the core keeps its key order.
  method("repeat", 1, [E, intArg](const QString& S, A AArgs) {
    const int count = intArg(AArgs, 0, 0);
    if (count < 0) E->Throw(QStringLiteral("Ungültige Anzahl"), QStringLiteral("RangeError"));
    if (S.isEmpty() || count == 0) return TjsValue::Str(QString());
    E->CheckLength(S.size() * qsizetype(std::min(count, int(kJsMaxStringLength + 1))));
    E->ChargeWork(S.size() * int64_t(count));
    const QString r = S.repeated(count);
    E->CheckString(r);
    return TjsValue::Str(r);
  });
  // padStart and padEnd: the filler (default one blank) repeated and cut to reach the length.
  const auto pad = [E, intArg](const QString& S, A AArgs, bool AAtStart) {
    const int length = intArg(AArgs, 0, 0);
    const TjsValue fillArg = TjsEngine::ArgAt(AArgs, 1);
    const QString fill = fillArg.IsUndef() ? QStringLiteral(" ") : fillArg.ToStr();
    if (length <= S.size() || fill.isEmpty()) return TjsValue::Str(S);
    E->CheckLength(length);
    E->ChargeWork(length);
    const qsizetype missing = length - S.size();
    QString filler = fill.repeated(missing / fill.size() + 1);
    filler.truncate(missing);
    const QString r = AAtStart ? filler + S : S + filler;
    E->CheckString(r);
    return TjsValue::Str(r);
  };
  method("padStart", 2, [pad](const QString& S, A AArgs) { return pad(S, AArgs, true); });
  method("padEnd", 2, [pad](const QString& S, A AArgs) { return pad(S, AArgs, false); });
  E->SetGlobal(QStringLiteral("String"), TjsValue::Obj(string));
}

void JsInstallRegExp(TjsEngine* E)
{
  TjsObject* regexp = E->NewFunction(QStringLiteral("RegExp"), [E](T, A AArgs) {
    const TjsValue src = TjsEngine::ArgAt(AArgs, 0), flags = TjsEngine::ArgAt(AArgs, 1);
    TjsObject* re = E->NewObject(QStringLiteral("RegExp"));
    re->Proto = E->FRegExpProto;
    const QString source = IsRegExp(src) ? src.O->Prim.ToStr() : src.ToStr();
    re->Prim = TjsValue::Str(source);
    re->Flags = flags.IsUndef() ? QString() : flags.ToStr();
    re->Put(QStringLiteral("source"), TjsValue::Str(source));
    re->Put(QStringLiteral("global"), TjsValue::Bool(re->Flags.contains(QLatin1Char('g'))));
    re->Put(QStringLiteral("lastIndex"), TjsValue::Num(0));
    return TjsValue::Obj(re);
  }, 2);
  regexp->Put(QStringLiteral("prototype"), TjsValue::Obj(E->FRegExpProto));
  const auto thisRegExp = [E](T AThis) {
    if (!IsRegExp(AThis)) E->Throw(QStringLiteral("Kein regulärer Ausdruck"), QStringLiteral("TypeError"));
    return AThis.O;
  };
  JsRegister(E, E->FRegExpProto, QStringLiteral("test"), 1, [E, thisRegExp](T AThis, A AArgs) {
    const std::shared_ptr<const TFvRegex> re = E->RegexOf(thisRegExp(AThis));
    TFvRegexMatch m;
    return TjsValue::Bool(MatchAt(E, *re, TjsEngine::ArgAt(AArgs, 0).ToStr(), 0, m));
  });
  JsRegister(E, E->FRegExpProto, QStringLiteral("exec"), 1, [E, thisRegExp](T AThis, A AArgs) {
    TjsObject* o = thisRegExp(AThis);
    const QString s = TjsEngine::ArgAt(AArgs, 0).ToStr();
    const bool global = o->Flags.contains(QLatin1Char('g'));
    const int start = global ? TjsEngine::ArgToInt(o->Get(QStringLiteral("lastIndex")), 0) : 0;
    const QString lastIndex = QStringLiteral("lastIndex");
    if (start > s.size()) {
      o->Put(lastIndex, TjsValue::Num(0));
      return TjsValue::Null();
    }
    const std::shared_ptr<const TFvRegex> re = E->RegexOf(o);
    TFvRegexMatch m;
    if (!MatchAt(E, *re, s, std::max(start, 0), m)) {
      o->Put(lastIndex, TjsValue::Num(0));
      return TjsValue::Null();
    }
    if (global) o->Put(lastIndex, TjsValue::Num(double(m.Start + m.Length)));
    return GroupsArray(E, m, s);
  });
  E->SetGlobal(QStringLiteral("RegExp"), TjsValue::Obj(regexp));
}
