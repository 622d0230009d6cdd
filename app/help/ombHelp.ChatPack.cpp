/*
 * Turns the JSON text of a language pack into a TOmbHelpChatPack and keeps one pack for each asked
 * language. Data flows from the reader function through Load into Parse, and Get stores the
 * outcome in FPacks. Parse throws when the text is no JSON object or names a foreign format, but
 * passes over single entries of an unexpected shape, so a partly usable pack still loads. Get
 * swallows those exceptions, moves on to English, then German, and borrows small talk from them
 * when the chosen pack has none.
 */
#include "app/help/ombHelp.ChatPack.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

QString StringOf(const QJsonObject& AObject, const char* AKey)
{
  const QJsonValue v = AObject.value(QLatin1String(AKey));
  return v.isString() ? v.toString() : QString();
}

// A value that is no array gives an empty list. An element that is no string stays in the list as
// an empty string.
QStringList StringsOf(const QJsonValue& AValue)
{
  QStringList out;
  if (!AValue.isArray()) return out;
  for (const QJsonValue& e : AValue.toArray()) out << e.toString();
  return out;
}

// Ends each element with a semicolon, the last one too: the questions a and b become "a;b;".
QString Joined(const QJsonArray& AArray)
{
  QString s;
  for (const QJsonValue& e : AArray) s += e.toString() + u';';
  return s;
}

}  // namespace

std::unique_ptr<TOmbHelpChatPack> TOmbHelpChatPack::Parse(const QString& AJson, const QString& ALanguageTag)
{
  QJsonParseError error{};
  // Qt's reader refuses nesting deeper than its own limit with an error, so no recursion runs away.
  const QJsonDocument doc = QJsonDocument::fromJson(AJson.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject())
    throw EOmbHelpChatPack(QStringLiteral("Chat-Sprachpaket %1: kein JSON-Objekt").arg(ALanguageTag));
  const QJsonObject root = doc.object();
  const QJsonValue format = root.value(QLatin1String("format"));
  // A missing or null format is accepted. A format of another type, such as the number 2, converts
  // to an empty string and so counts as unknown.
  if (!format.isUndefined() && !format.isNull() && format.toString() != QLatin1String(kFormat)) {
    // A QJsonDocument is built from an array or object, so a value that is no string is wrapped in
    // an array and the brackets are cut off again: [2] gives 2 for the message.
    const QString found = format.isString() ? format.toString()
                                            : QString::fromUtf8(QJsonDocument(QJsonArray{format}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    throw EOmbHelpChatPack(QStringLiteral("Chat-Sprachpaket %1: unbekanntes Format \u201E%2\u201C").arg(ALanguageTag, found));
  }
  auto pack = std::make_unique<TOmbHelpChatPack>();
  pack->Language = ALanguageTag;

  const QJsonValue wissen = root.value(QLatin1String("wissen"));
  if (wissen.isArray()) {
    for (const QJsonValue& e : wissen.toArray()) {
      if (!e.isObject()) continue;
      const QJsonObject o = e.toObject();
      TOmbHelpKnowledge k;
      k.Title = StringOf(o, "titel");
      k.Answer = StringOf(o, "antwort");
      // Title and answer are required. An entry without one of them is dropped silently, and the
      // index later numbers only the kept entries.
      if (k.Title.isEmpty() || k.Answer.isEmpty()) continue;
      k.Topic = StringOf(o, "hilfe");
      k.Source = StringOf(o, "quelle");
      const QJsonValue f = o.value(QLatin1String("fragen"));
      if (f.isArray()) k.Questions = Joined(f.toArray());
      pack->Knowledge.push_back(std::move(k));
    }
  }
  const QJsonValue fragen = root.value(QLatin1String("fragen"));
  if (fragen.isObject()) {
    const QJsonObject o = fragen.toObject();
    // QJsonObject keeps its members sorted by name; the order only decides that of sample questions.
    for (auto it = o.begin(); it != o.end(); ++it)
      if (it.value().isArray()) pack->Questions.emplace_back(it.key(), Joined(it.value().toArray()));
  }
  pack->Synonyms = StringsOf(root.value(QLatin1String("synonyme")));
  const QJsonValue fach = root.value(QLatin1String("fachbegriffe"));
  if (fach.isArray()) {
    for (const QJsonValue& e : fach.toArray()) {
      if (!e.isArray()) continue;
      const QJsonArray pair = e.toArray();
      if (pair.size() == 2) pack->Compounds.emplace_back(pair[0].toString(), pair[1].toString());
    }
  }
  pack->Stopwords = StringOf(root, "stoppwoerter");
  pack->DefinePattern = StringOf(root, "wissensfragen");
  pack->BasicWords = StringOf(root, "grundwortschatz");
  const QJsonValue small = root.value(QLatin1String("smalltalk"));
  if (small.isObject()) {
    const QJsonObject o = small.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) pack->Smalltalk.insert(it.key(), it.value().toString());
  }
  const QJsonValue plaudern = root.value(QLatin1String("plaudern"));
  if (plaudern.isArray()) {
    for (const QJsonValue& e : plaudern.toArray()) {
      if (!e.isObject()) continue;
      const QJsonObject o = e.toObject();
      TOmbHelpTalk t;
      t.Id = StringOf(o, "id");
      t.After = StringOf(o, "nach");
      t.Questions = StringsOf(o.value(QLatin1String("fragen")));
      t.Answers = StringsOf(o.value(QLatin1String("antworten")));
      t.Next = StringsOf(o.value(QLatin1String("weiter")));
      // TalkAnswer relies on this test when it picks from Answers without checking for an empty
      // list.
      if (t.Id.isEmpty() || t.Questions.isEmpty() || t.Answers.isEmpty()) continue;
      pack->Talk.push_back(std::move(t));
    }
  }
  return pack;
}

TOmbHelpChatPacks::TOmbHelpChatPacks(TOmbHelpPackReader AReader) : FReader(std::move(AReader)) {}

std::unique_ptr<TOmbHelpChatPack> TOmbHelpChatPacks::Load(const QString& ALanguageTag) const
{
  if (!FReader) return nullptr;
  const QByteArray bytes = FReader(ALanguageTag);
  if (bytes.isEmpty()) return nullptr;
  return TOmbHelpChatPack::Parse(QString::fromUtf8(bytes), ALanguageTag);
}

TOmbHelpChatPack* TOmbHelpChatPacks::Get(const QString& ALanguageTag)
{
  // An entry stays until Clear, even one that holds a fallback or an empty pack, so a language
  // without its own pack is not read again on each call.
  if (auto it = FPacks.find(ALanguageTag); it != FPacks.end()) return it->second.get();
  auto tryLoad = [this](const QString& ATag) -> std::unique_ptr<TOmbHelpChatPack> {
    try {
      return Load(ATag);
    } catch (const Exception&) {
      return nullptr;
    }
  };
  std::unique_ptr<TOmbHelpChatPack> pack;
  // The first tag that loads wins. If fr has no usable pack, the English one is stored under fr
  // while its Language stays en.
  for (const QString& tag : {ALanguageTag, QStringLiteral("en"), QStringLiteral("de")}) {
    pack = tryLoad(tag);
    if (pack) break;
  }
  if (!pack) pack = std::make_unique<TOmbHelpChatPack>();
  for (const QString& tag : {QStringLiteral("en"), QStringLiteral("de")}) {
    // Only Talk is borrowed; knowledge and word lists stay those of the chosen pack. The pack's
    // own language is skipped because it was just read.
    if (!pack->Talk.empty() || tag == pack->Language) continue;
    if (auto other = tryLoad(tag)) pack->Talk = other->Talk;
  }
  // Taken before the move empties pack. The pointer survives the loading of further languages, as
  // the map entry owns the object on the heap, but not Clear.
  TOmbHelpChatPack* result = pack.get();
  FPacks[ALanguageTag] = std::move(pack);
  return result;
}
