// The help index of a conversation: pages cut into sections, the engine over sections and the
// chat pack's knowledge, retrieval with the offered command, and learning confirmed answers.
#include "app/help/ombHelp.Conversation.h"

#include "platform/regex/FvRegex.h"

namespace {

FV_REGEX(H2Start, u"<h2[ >]", TFvRegexOptions{.Caseless = true})
FV_REGEX(H2Title, u"(?s)<h2[^>]*>(.*?)</h2>")
FV_REGEX(BeforeBody, u"(?s)^.*?<body[^>]*>")
FV_REGEX(H1Element, u"(?s)<h1[^>]*>.*?</h1>")
FV_REGEX(AfterBody, u"(?s)</body>.*$")

QString RegexEscape(const QString& AText)
{
  // A backslash goes only before ASCII characters that are neither letter nor digit, since before
  // a letter or digit it could give that character a regex meaning of its own. "A+B" becomes
  // "A\+B".
  QString out;
  for (QChar c : AText) {
    if (c.unicode() < 128 && !c.isLetterOrNumber()) out += u'\\';
    out += c;
  }
  return out;
}

}  // namespace

std::vector<TOmbHelpSection> TOmbHelpConversation::SplitPage(const QString& ATopicId, const QString& ATopicTitle,
                                                             const QString& AHtml)
{
  // Piece 0 is what stands before the first h2, and the page size closes the last piece. A page
  // with two h2 headings has four cuts and so three pieces.
  std::vector<qsizetype> cuts{0};
  for (const TFvRegexMatch& m : H2Start().MatchAll(AHtml))
    cuts.push_back(m.Start);
  cuts.push_back(AHtml.size());
  static const QStringList kSeeAlso = {QStringLiteral("siehe auch"), QStringLiteral("see also"), QStringLiteral("voir aussi"),
                                       QStringLiteral("vedi anche"), QStringLiteral("ver tambien"), QStringLiteral("zie ook")};
  const TolAnswerEngine plain;
  std::vector<TOmbHelpSection> out;
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    const QString piece = AHtml.mid(cuts[k], cuts[k + 1] - cuts[k]);
    TOmbHelpSection s;
    // The number counts pieces, not kept sections: if piece 1 is dropped below, piece 2 still gets
    // the key ending in #2. Pack questions address sections by these keys.
    s.Key = ATopicId + u'#' + QString::number(k);
    s.TopicId = s.Link = ATopicId;
    s.TopicTitle = ATopicTitle;
    TFvRegexMatch m;
    if (H2Title().Match(piece, &m)) s.SectionTitle = StripHtml(m.Captured(1));
    QString body = piece;
    // The page head and the main title belong to piece 0, so they are removed only there, while
    // the end of the body is looked for in each piece.
    if (k == 0) {
      body = RegexReplace(BeforeBody(), body, {});
      body = RegexReplace(H1Element(), body, {});
    }
    body = RegexReplace(AfterBody(), body, {});
    s.BodyHtml = body;
    // Pieces with fewer than 20 characters of plain text are not indexed. The h2 heading counts
    // towards the length, as it is still part of body.
    if (StripHtml(body).size() < 20) continue;
    const QString title = plain.Normalize(s.SectionTitle).trimmed();
    if (std::any_of(kSeeAlso.begin(), kSeeAlso.end(), [&](const QString& t) { return title.compare(t, Qt::CaseInsensitive) == 0; }))
      continue;
    // Links without a single paragraph make a mere link list, which holds no answer to show.
    if (!body.contains(QLatin1String("<p")) && body.contains(QLatin1String("<a "))) continue;
    out.push_back(std::move(s));
  }
  return out;
}

TOmbHelpChatPack* TOmbHelpConversation::Pack()
{
  return FPacks->Get(FProduct ? FProduct->LanguageTag() : QString());
}

// Loads the pack's vocabulary before any document is added, so that documents and questions are
// cut into terms by the same rules. An empty DefinePattern leaves the engine's own setting in
// place.
std::unique_ptr<TolAnswerEngine> TOmbHelpConversation::NewEngine(TOmbHelpChatPack& APack)
{
  auto engine = std::make_unique<TolAnswerEngine>();
  for (const auto& [pattern, replacement] : APack.Compounds) engine->AddCompound(pattern, replacement);
  for (const QString& g : APack.Synonyms) engine->AddSynonyms(g);
  engine->AddStopwords(APack.Stopwords);
  engine->AddKnownWords(APack.BasicWords);
  if (!APack.DefinePattern.isEmpty()) engine->SetDefinePattern(APack.DefinePattern);
  return engine;
}

void TOmbHelpConversation::EnsureIndex()
{
  const QString tag = FProduct ? FProduct->LanguageTag() : QString();
  // The index is kept while the product's language stays the same. An engine that never got as far
  // as Build counts as missing, so a build broken off by an exception is started again.
  if (FEngine && FEngine->Built() && tag == FLang) return;
  FEngine.reset();
  FSections.clear();
  FLang = tag;
  TOmbHelpChatPack& pack = *Pack();
  FEngine = NewEngine(pack);
  TolAnswerEngine& e = *FEngine;
  if (FProduct) {
    for (const TOmbHelpSection& s : FProduct->Sections()) {
      // Engine documents and FSections must grow in step, because Ask uses the engine's hit index
      // to pick from FSections. A repeated key is therefore skipped for both, and the first
      // section with it stays.
      if (e.IndexOfKey(s.Key) >= 0) continue;
      e.AddDocument(s.Key, s.TopicTitle, s.SectionTitle, StripHtml(s.BodyHtml), s.Kind);
      FSections.push_back(s);
    }
  }
  for (const TOmbHelpSection& s : FSections)
    if (!s.Require.isEmpty()) e.SetRequire(s.Key, s.Require);
  for (const auto& [key, questions] : pack.Questions) {
    QString target = key;
    // A pack key may name a section that is not indexed. Its questions then go to the first
    // section of the same topic, found by the part before the #, and are dropped when the topic
    // has no section.
    if (e.IndexOfKey(key) < 0) {
      const QString topic = key.section(u'#', 0, 0);
      target.clear();
      for (const TOmbHelpSection& s : FSections)
        if (s.TopicId == topic) {
          target = s.Key;
          break;
        }
      if (target.isEmpty()) continue;
    }
    e.AddQuestions(target, questions);
  }
  for (const TOmbHelpSection& s : FSections)
    if (!s.Questions.isEmpty()) e.AddQuestions(s.Key, s.Questions);
  // Knowledge follows the product's sections, so the topic search above can settle only on those.
  for (size_t i = 0; i < pack.Knowledge.size(); ++i) {
    const TOmbHelpKnowledge& k = pack.Knowledge[i];
    TOmbHelpSection s;
    s.Key = QStringLiteral("wissen#") + QString::number(i);
    s.TopicId = QStringLiteral("wissen");
    // All knowledge entries share one TopicId, so the help topic an entry names travels in Link,
    // which stays empty if it names none.
    s.Link = k.Topic;
    s.TopicTitle = Text(TOmbHelpText::ztKnowledgeTitle);
    s.SectionTitle = k.Title;
    s.Kind = TolAnswerKind::akKnowledge;
    s.BodyHtml = QStringLiteral("<h2>") + k.Title + QStringLiteral("</h2>") + k.Answer;
    if (!k.Source.isEmpty())
      s.BodyHtml += QStringLiteral("<p class=\"chat-source\">") + Text(TOmbHelpText::ztSource) + u' ' + k.Source + QStringLiteral("</p>");
    e.AddDocument(s.Key, s.TopicTitle, k.Title, StripHtml(k.Answer), TolAnswerKind::akKnowledge);
    e.AddQuestions(s.Key, k.Questions);
    FSections.push_back(std::move(s));
  }
  // Comes last, once all documents, required words and questions are in.
  e.Build();
}

QString TOmbHelpConversation::Normalize(const QString& AText)
{
  EnsureIndex();
  return FEngine->Normalize(AText);
}

QStringList TOmbHelpConversation::Terms(const QString& AText)
{
  EnsureIndex();
  return FEngine->Terms(AText);
}

int TOmbHelpConversation::SectionCount()
{
  EnsureIndex();
  return int(FSections.size());
}

TOmbHelpSection TOmbHelpConversation::GetSection(int AIndex)
{
  EnsureIndex();
  if (AIndex < 0 || size_t(AIndex) >= FSections.size())
    throw EolAnswerRange(QStringLiteral("Abschnitt %1 au\u00DFerhalb von 0..%2").arg(AIndex).arg(int(FSections.size()) - 1));
  return FSections[size_t(AIndex)];
}

QStringList TOmbHelpConversation::Problems()
{
  EnsureIndex();
  return FEngine->Problems();
}

std::vector<TOmbHelpHit> TOmbHelpConversation::Ask(const QString& AQuestion, int AMax)
{
  std::vector<TOmbHelpHit> out;
  // A blank question returns before EnsureIndex and so does not set off a build.
  if (AQuestion.trimmed().isEmpty()) return out;
  EnsureIndex();
  // Held for the whole search, as the engine receives only the raw pointer.
  const std::shared_ptr<IolLearner> learner = FProduct ? FProduct->Learner() : nullptr;
  for (const TolAnswerHit& h : FEngine->Ask(AQuestion, AMax, learner.get())) {
    const TOmbHelpSection& s = FSections[size_t(h.Index)];
    TOmbHelpHit hit;
    hit.Key = s.Key;
    hit.Topic = s.TopicId;
    hit.Link = s.Link;
    hit.TopicTitle = s.TopicTitle;
    hit.Title = s.SectionTitle;
    hit.Html = s.BodyHtml;
    hit.Score = h.Score;
    hit.Unsure = h.Unsure;
    hit.UnknownWords = h.UnknownWords;
    // Only the first hit gets a command, and it is chosen from the terms of the question together
    // with the text of that section.
    if (out.empty()) MatchCommand(FEngine->ExpandedTerms(AQuestion), hit.Html, hit);
    out.push_back(std::move(hit));
  }
  return out;
}

void TOmbHelpConversation::MatchCommand(const std::map<QString, double>& ATerms, const QString& AHtml, TOmbHelpHit& AHit)
{
  if (!FProduct) return;
  int best = 0;
  for (const TOmbHelpCommand& c : FProduct->Commands()) {
    const QStringList nameTerms = FEngine->Terms(c.Name);
    // The command name with the most terms wins: if both a one-term and a two-term name fit, the
    // two-term one is offered. On a tie the earlier command stays.
    if (nameTerms.isEmpty() || nameTerms.size() <= best) continue;
    // All terms of the name must occur among the expanded terms of the question; a partial match
    // does not count.
    if (!std::all_of(nameTerms.begin(), nameTerms.end(), [&](const QString& t) { return ATerms.count(t) > 0; })) continue;
    try {
      // The section must also show the name in bold. The name is HTML-escaped first to match the
      // page source, where an ampersand stands as its entity, and then escaped for the regex.
      const TFvRegex re(QStringLiteral("<(strong|b)>[^<]*") + RegexEscape(HtmlEscape(c.Name)) + QStringLiteral("[^<]*</(strong|b)>"),
                        TFvRegexOptions{.Caseless = true});
      if (!re.Contains(AHtml)) continue;
    } catch (const EFvRegexError&) {
      continue;
    }
    best = int(nameTerms.size());
    AHit.Command = c.Id;
    AHit.CommandName = c.Name;
  }
}

void TOmbHelpConversation::Learn(const QString& AQuestion, const QString& AKey)
{
  EnsureIndex();
  const TolFeatureList features = FEngine->Features(AQuestion);
  // Without usable features, a section key or a product there is nothing to tie together, so the
  // call ends quietly; the same happens when the product has no learner.
  if (features.empty() || AKey.isEmpty() || !FProduct) return;
  if (const std::shared_ptr<IolLearner> learner = FProduct->Learner())
    learner->Learn(features, AKey, 2.0, FLearnSource);
}
