/*
 * Turns typed questions and clicked links into HTML turns at the end of FTurns. Submit tries its
 * sources in a fixed order: a request for more or for another answer, the host's special answer,
 * small talk, and last the help index. An index answer leaves its hits, question and offered
 * command in the members, and later calls of Submit and HandleLink work from that state. Wording
 * comes from the product, and a missing product gives empty texts. Greet works only on an empty
 * turn list, so Reset has to come before a second greeting.
 */
#include "app/help/ombHelp.Conversation.h"

#include "app/help/ombHelp.Renderer.h"
#include "platform/regex/FvRegex.h"

#include <QRandomGenerator>

namespace {

// The blanks inside these patterns stand for word borders, so they match only text that went
// through Padded. FollowUpStart is tied to the start of the question, while MoreRequest and
// OtherRequest must cover all of it: "mehr" asks for more, but "mehr speicher" is a new question.
FV_REGEX(FollowUpStart,
         u"^ (und|aber|auch|oder|sowie|was ist mit|wie ist es mit|und wenn|und bei|und unter|und mit|und fuer|und wie|"
         u"und wo|und was|geht das|kann man das|klappt das|funktioniert das|gilt das|unter|bei|mit|fuer|in|auf|ohne|and|"
         u"what about|how about) ")
FV_REGEX(FollowUpReference, u" (das|dies|diese|dieser|dieses|es|dafuer|dazu|damit|davon|dort|da|this|that|it) ")
FV_REGEX(MoreRequest,
         u"^ (mehr dazu|mehr|genauer|ausfuehrlicher|erklaer (das|es) (genauer|ausfuehrlicher|naeher)|details|weiter|"
         u"und weiter|more|tell me more) $")
FV_REGEX(OtherRequest,
         u"^ (nein|passt nicht|das passt nicht|falsch|das meine ich nicht|meinte ich nicht|was anderes|etwas anderes|"
         u"andere antwort|naechste|noch was|wrong|not that|something else)( das meine ich nicht| nicht das)? $")
FV_REGEX(TopicTarget, u"^[\\p{L}\\p{N}_.#\\-]+$")

QString Cut(const QString& AText)
{
  return AText.size() > TOmbHelpConversation::kMaxInputLength ? AText.left(TOmbHelpConversation::kMaxInputLength) : AText;
}

}  // namespace

TOmbHelpConversation::TOmbHelpConversation(std::shared_ptr<IOmbHelpProduct> AProduct) : FProduct(std::move(AProduct))
{
  // The loader holds the product weakly, so the pack cache does not keep it alive; once the
  // product is gone, it delivers empty bytes.
  std::weak_ptr<IOmbHelpProduct> product = FProduct;
  FPacks = std::make_unique<TOmbHelpChatPacks>([product](const QString& ATag) {
    const auto p = product.lock();
    return p ? p->ChatPackBytes(ATag) : QByteArray();
  });
  FRandom = [](int ARange) { return ARange > 0 ? int(QRandomGenerator::global()->bounded(ARange)) : 0; };
  FClock = [] { return QDateTime::currentDateTime(); };
}

TOmbHelpConversation::~TOmbHelpConversation() = default;

// The result is a valid index for ACount entries even if a replaced random function returns a
// number out of range, which becomes 0. With one entry or none the random function is not called.
int TOmbHelpConversation::Pick(int ACount)
{
  if (ACount <= 1) return 0;
  const int r = FRandom ? FRandom(ACount) : 0;
  return r >= 0 && r < ACount ? r : 0;
}

// Picks a variant anew at each call, so two calls with the same id can differ in wording.
QString TOmbHelpConversation::Text(TOmbHelpText AId)
{
  if (!FProduct) return {};
  const QStringList variants = FProduct->Texts(AId);
  if (variants.isEmpty()) return {};
  return variants[Pick(int(variants.size()))];
}

QString TOmbHelpConversation::TextFmt(TOmbHelpText AId, const QStringList& AArgs)
{
  const QString text = Text(AId);
  QString out;
  int next = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // "%s" and "%d" are treated alike, and a placeholder without an argument becomes empty. The
    // scan runs over the template only, so a "%s" inside an argument stays as it is. "%s: 100%%"
    // with "Druck" gives "Druck: 100%".
    if (text[i] == u'%' && i + 1 < text.size() && (text[i + 1] == u's' || text[i + 1] == u'd')) {
      out += next < AArgs.size() ? AArgs[next] : QString();
      ++next;
      ++i;
    } else if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u'%') {
      out += u'%';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

QString TOmbHelpConversation::MissingTexts()
{
  QStringList missing;
  for (int i = 0; i < kOmbHelpTextCount; ++i) {
    const auto id = TOmbHelpText(i);
    const QStringList variants = FProduct ? FProduct->Texts(id) : QStringList();
    // Only the first variant is looked at: a text that starts with an empty variant counts as
    // missing even if others follow. Without a product every id is listed.
    if (variants.isEmpty() || variants.first().isEmpty()) missing << OmbHelpTextName(id);
  }
  return missing.join(QStringLiteral(", "));
}

QString TOmbHelpConversation::Greeting()
{
  // Without a clock the hour is 12, which gives the day greeting. The borders belong to the
  // earlier part: 4 is still night, 10 morning and 16 day, and 17 starts the evening.
  const int hour = FClock ? FClock().time().hour() : 12;
  const TOmbHelpText id = hour <= 4    ? TOmbHelpText::ztGreetNight
                          : hour <= 10 ? TOmbHelpText::ztGreetMorning
                          : hour <= 16 ? TOmbHelpText::ztGreetDay
                                       : TOmbHelpText::ztGreetEvening;
  QString s = Text(id);
  if (!FUserName.isEmpty()) {
    // Exclamation marks at the end of the name are dropped because one is added here: "Tom!!"
    // becomes ", Tom!".
    QString name = FUserName;
    while (name.endsWith(u'!')) name.chop(1);
    s += QStringLiteral(", ") + name + u'!';
  }
  return s;
}

void TOmbHelpConversation::AddTurn(const QString& AHtml)
{
  // When the list is too long, the entry at index 1 goes, so the first turn stays and the oldest
  // one after it is lost. The limit is never below 2, because with 1 the removal would hit the
  // turn just added.
  FTurns << ChatJoinLinks(AHtml);
  while (FTurns.size() > std::max(FMaxTurns, 2)) FTurns.removeAt(1);
}

QString TOmbHelpConversation::HitCaption(const TOmbHelpHit& AHit)
{
  return AHit.Title.isEmpty() ? AHit.TopicTitle : AHit.TopicTitle + QStringLiteral(" \u203A ") + AHit.Title;
}

// Adds the border blanks the patterns need, so a word at either end of the question matches like
// one in the middle.
QString TOmbHelpConversation::Padded(const QString& AQuestion)
{
  return u' ' + Normalize(AQuestion).trimmed() + u' ';
}

bool TOmbHelpConversation::Named(const QString& AName, const QString& AText)
{
  return PackPattern(Pack()->Smalltalk.value(AName), AText);
}

bool TOmbHelpConversation::PackPattern(const QString& APattern, const QString& AText)
{
  const QString& pattern = APattern;
  if (pattern.isEmpty()) return false;
  auto it = FNamedRegex.find(pattern);
  if (it == FNamedRegex.end()) {
    std::shared_ptr<TFvRegex> re;
    try {
      re = std::make_shared<TFvRegex>(pattern);
    } catch (const EFvRegexError&) {
      // A pattern that does not compile never matches; the other checks stay.
    }
    // A failed pattern is stored as null too, so it is not compiled again at the next question.
    it = FNamedRegex.insert(pattern, re);
  }
  return *it && (*it)->Contains(AText);
}

void TOmbHelpConversation::Greet(const QString& AContextTopic)
{
  if (!FTurns.isEmpty()) return;
  // The context "start" gets no hint of its own, since the manual link below already leads there.
  const QString contextTitle =
      FProduct && !AContextTopic.isEmpty() && AContextTopic != QLatin1String("start") ? FProduct->TopicTitle(AContextTopic) : QString();
  const QString greeting = Greeting();
  const QStringList candidates = {greeting + u' ' + Text(TOmbHelpText::ztHowCanIHelp),
                                  greeting + u' ' + Text(TOmbHelpText::ztWhatToDo),
                                  greeting + u' ' + Text(TOmbHelpText::ztGreetIntro)};
  // The 3 must equal the number of candidates above.
  QString html = QStringLiteral("<div class=\"chat-a\"><p><b>") + HtmlEscape(candidates[Pick(3)]) + QStringLiteral("</b></p><p>") +
                 HtmlEscape(Text(TOmbHelpText::ztGreetExamples)) + QStringLiteral("</p>");
  if (!contextTitle.isEmpty())
    html += QStringLiteral("<p class=\"chat-hint\">") + HtmlEscape(Text(TOmbHelpText::ztContextHint)) + u' ' +
            ChatLinkHtml(QStringLiteral("hilfe"), AContextTopic, contextTitle) + QStringLiteral("</p>");
  html += QStringLiteral("<p class=\"chat-hint\">") +
          ChatLinkHtml(QStringLiteral("hilfe"), QStringLiteral("start"), Text(TOmbHelpText::ztOpenManual)) + QStringLiteral("</p></div>");
  AddTurn(html);
}

// The branches before the index search return without touching FLastHits. After small talk or a
// special answer, "mehr" therefore still refers to the last answer from the index.
void TOmbHelpConversation::Submit(const QString& AQuestionIn)
{
  const QString question = Cut(AQuestionIn);
  if (question.trimmed().isEmpty()) return;
  const QString q = ChatQuestionHtml(question);
  // The closing div belongs to the "chat-a" block that the caller has opened, so this piece must
  // come last in it.
  const QString manualLink = QStringLiteral("<p class=\"chat-hint\">") +
                             ChatLinkHtml(QStringLiteral("hilfe"), QStringLiteral("start"), Text(TOmbHelpText::ztOpenManual)) +
                             QStringLiteral("</p></div>");

  // FLastShown is a valid index whenever FLastHits is not empty: it is set to 0 with each new
  // result and moves on only while a further hit exists.
  if (!FLastHits.empty() && IsMoreRequest(question)) {
    const TOmbHelpHit& hit = FLastHits[size_t(FLastShown)];
    if (!hit.Link.isEmpty()) {
      if (OnOpenTopic) OnOpenTopic(hit.Link);
      AddTurn(q + QStringLiteral("<div class=\"chat-a\"><p>") +
              HtmlEscape(TextFmt(TOmbHelpText::ztChapterOpened, {hit.TopicTitle})) + QStringLiteral("</p></div>"));
    } else {
      AddTurn(q + QStringLiteral("<div class=\"chat-a\"><p>") + HtmlEscape(Text(TOmbHelpText::ztNoMore)) + QStringLiteral("</p></div>"));
    }
    return;
  }
  if (!FLastHits.empty() && IsOtherRequest(question)) {
    // Walks through the stored hits without a new search. With three hits, the first two requests
    // show the second and the third, and the next one ends with the manual link.
    if (FLastShown < int(FLastHits.size()) - 1) {
      ++FLastShown;
      const TOmbHelpHit& hit = FLastHits[size_t(FLastShown)];
      AddTurn(q + QStringLiteral("<div class=\"chat-a\"><p>") + HtmlEscape(Text(TOmbHelpText::ztMaybeThis)) +
              QStringLiteral("</p><p class=\"chat-hint\">") + HtmlEscape(HitCaption(hit)) + QStringLiteral("</p>") + hit.Html +
              QStringLiteral("</div><div class=\"chat-meta\">") +
              ChatLinkHtml(QStringLiteral("ok"), hit.Key, Text(TOmbHelpText::ztHelped)) + QStringLiteral("</div>"));
    } else {
      AddTurn(q + QStringLiteral("<div class=\"chat-a\"><p>") + HtmlEscape(Text(TOmbHelpText::ztNoMoreSuggestions)) +
              QStringLiteral("</p>") + manualLink);
    }
    return;
  }
  if (OnSpecialAnswer) {
    QString html;
    // Both conditions must hold, otherwise the question goes on to small talk. The HTML is
    // inserted as it is, so the handler must deliver finished markup.
    if (OnSpecialAnswer(question, html) && !html.isEmpty()) {
      AddTurn(q + QStringLiteral("<div class=\"chat-a\">") + html + QStringLiteral("</div>"));
      return;
    }
  }
  const QString talk = SmallTalk(question);
  if (!talk.isEmpty()) {
    // Small talk is plain text: ChatTextHtml escapes it and builds its paragraphs and lists.
    QString html = q + QStringLiteral("<div class=\"chat-a\">") + ChatTextHtml(Cut(talk)) + QStringLiteral("</div>");
    const QStringList suggestions = TalkSuggestions();
    if (!suggestions.isEmpty()) {
      html += QStringLiteral("<div class=\"chat-more\">") + HtmlEscape(Text(TOmbHelpText::ztAskAlso));
      for (qsizetype i = 0; i < std::min<qsizetype>(3, suggestions.size()); ++i)
        html += (i == 0 ? QStringLiteral(" ") : QStringLiteral(" \u00B7 ")) +
                ChatLinkHtml(QStringLiteral("frage"), suggestions[i], suggestions[i]);
      html += QStringLiteral("</div>");
    }
    AddTurn(html);
    return;
  }

  bool followUp = false;
  QString effective = FollowUp(question, FLastQuestion, followUp);
  std::vector<TOmbHelpHit> hits = Ask(effective, 5);
  // The words of the previous question can spoil the search, so a follow-up without hits is asked
  // once more on its own, and the follow-up hint is then left out.
  if (followUp && hits.empty()) {
    followUp = false;
    effective = question;
    hits = Ask(effective, 5);
  }
  FLastHits = hits;
  FLastShown = 0;
  // The joined question is kept, not the typed one, so a chain of follow-ups carries its subject
  // along. New words stand in front, so the cut drops the oldest ones. This happens before the
  // check for hits: an unanswered question can be followed up too.
  FLastQuestion = Cut(effective);
  if (hits.empty()) {
    AddTurn(q + QStringLiteral("<div class=\"chat-a\"><p>") + HtmlEscape(Text(TOmbHelpText::ztNotFound)) + QStringLiteral("</p>") +
            manualLink);
    return;
  }
  const TOmbHelpHit& first = hits.front();
  QString html = q + QStringLiteral("<div class=\"chat-a\">");
  if (followUp) html += QStringLiteral("<p class=\"chat-hint\">") + HtmlEscape(Text(TOmbHelpText::ztFollowUpHint)) + QStringLiteral("</p>");
  // Named unknown words tell the user more than the general "unsure" text, so they take its place.
  if (!first.UnknownWords.isEmpty())
    html += QStringLiteral("<p>") + HtmlEscape(TextFmt(TOmbHelpText::ztNotUnderstood, {first.UnknownWords})) + QStringLiteral("</p>");
  else if (first.Unsure)
    html += QStringLiteral("<p>") + HtmlEscape(Text(TOmbHelpText::ztUnsure)) + QStringLiteral("</p>");
  html += QStringLiteral("<p class=\"chat-hint\">") + HtmlEscape(HitCaption(first)) + QStringLiteral("</p>") + first.Html +
          QStringLiteral("</div><div class=\"chat-meta\">");
  if (!first.Command.isEmpty()) {
    // HandleLink runs a command only if its id is in this set.
    FOffered.insert(first.Command);
    html += ChatLinkHtml(QStringLiteral("cmd"), first.Command, TextFmt(TOmbHelpText::ztRunCommand, {first.CommandName}));
  }
  html += ChatLinkHtml(QStringLiteral("ok"), first.Key, Text(TOmbHelpText::ztHelped));
  if (!first.Link.isEmpty())
    html += ChatLinkHtml(QStringLiteral("hilfe"), first.Link,
                         Text(first.Topic == QLatin1String("wissen") ? TOmbHelpText::ztMoreInHelp : TOmbHelpText::ztWholeChapter));
  const size_t shown = std::min<size_t>(3, hits.size());
  for (size_t i = 1; i < shown; ++i)
    html += ChatLinkHtml(QStringLiteral("alt"), hits[i].Key, Text(TOmbHelpText::ztRather) + u' ' + HitCaption(hits[i]));
  html += QStringLiteral("</div>");
  // HandleLink needs these entries: an "ok" click looks up the question by key, and an "alt" click
  // also takes the stored hit. A key that appears again gets the newer question.
  for (size_t i = 0; i < shown; ++i) {
    FHits.insert(hits[i].Key, hits[i]);
    FQuestions.insert(hits[i].Key, FLastQuestion);
  }
  AddTurn(html);
}

// Joins the new question with the previous one, new words first: "und unter linux" after "wie
// drucke ich" gives "und unter linux wie drucke ich". An opening word is enough by itself. A
// reference such as "das" counts only with at most two terms, because longer questions usually
// stand on their own. The pack can widen both tests through "anschluss" and "verweis".
QString TOmbHelpConversation::FollowUp(const QString& AQuestion, const QString& APrevious, bool& AIsFollowUp)
{
  AIsFollowUp = false;
  if (APrevious.trimmed().isEmpty()) return AQuestion;
  const QString p = Padded(AQuestion);
  const bool a = FollowUpStart().Contains(p) || Named(QStringLiteral("anschluss"), p);
  const bool b = !a && Terms(AQuestion).size() <= 2 &&
                 (FollowUpReference().Contains(p) || Named(QStringLiteral("verweis"), p));
  if (!a && !b) return AQuestion;
  AIsFollowUp = true;
  return AQuestion + u' ' + APrevious;
}

bool TOmbHelpConversation::IsMoreRequest(const QString& AQuestion)
{
  const QString p = Padded(AQuestion);
  return MoreRequest().Contains(p) || Named(QStringLiteral("mehr"), p);
}

bool TOmbHelpConversation::IsOtherRequest(const QString& AQuestion)
{
  const QString p = Padded(AQuestion);
  return OtherRequest().Contains(p) || Named(QStringLiteral("anders"), p);
}

// Schemes are compared without regard to case, and an unknown one does nothing. Opening a topic or
// an address or running a command returns false, since no turn is added.
bool TOmbHelpConversation::HandleLink(const QString& AHref)
{
  const QString href = AHref.trimmed();
  auto rest = [&](int APrefix) { return href.mid(APrefix); };
  if (href.startsWith(QLatin1String("hilfe:"), Qt::CaseInsensitive)) {
    const QString target = rest(6);
    bool ok = false;
    // Lets only names of letters, digits and "_", ".", "#" or "-" through, so an empty target or
    // one with a slash is refused before the product is asked.
    if (TopicTarget().Contains(target)) {
      ok = target == QLatin1String("start") || (FProduct && !FProduct->TopicTitle(target).isEmpty());
      if (!ok) {
        // The sections are searched only if the product has no title for the target; they also
        // match a full link, not just a topic id.
        EnsureIndex();
        ok = std::any_of(FSections.begin(), FSections.end(),
                         [&](const TOmbHelpSection& s) { return s.TopicId == target || s.Link == target; });
      }
    }
    if (ok && OnOpenTopic) OnOpenTopic(target);
    return false;
  }
  if (href.startsWith(QLatin1String("frage:"), Qt::CaseInsensitive)) {
    const QString question = rest(6).trimmed();
    if (question.isEmpty()) return false;
    Submit(question);
    return true;
  }
  if (href.startsWith(QLatin1String("cmd:"), Qt::CaseInsensitive)) {
    const QString id = rest(4);
    if (FOffered.contains(id) && OnExecuteCommand) OnExecuteCommand(id);
    return false;
  }
  if (href.startsWith(QLatin1String("ok:"), Qt::CaseInsensitive)) {
    const QString key = rest(3);
    if (!FQuestions.contains(key)) return false;
    Learn(FQuestions.value(key), key);
    AddTurn(QStringLiteral("<div class=\"chat-meta\">") + HtmlEscape(Text(TOmbHelpText::ztLearned)) + QStringLiteral("</div>"));
    return true;
  }
  if (href.startsWith(QLatin1String("alt:"), Qt::CaseInsensitive)) {
    const QString key = rest(4);
    if (!FHits.contains(key)) return false;
    // Choosing an alternative counts as feedback: the question is learned for this key before the
    // stored answer is shown.
    if (FQuestions.contains(key)) Learn(FQuestions.value(key), key);
    const TOmbHelpHit hit = FHits.value(key);
    AddTurn(QStringLiteral("<div class=\"chat-a\"><p class=\"chat-hint\">") + HtmlEscape(HitCaption(hit)) + QStringLiteral("</p>") +
            hit.Html + QStringLiteral("</div><div class=\"chat-meta\">") +
            ChatLinkHtml(QStringLiteral("hilfe"), hit.Link.isEmpty() ? QStringLiteral("start") : hit.Link,
                         Text(TOmbHelpText::ztWholeChapter)) +
            QStringLiteral("</div>"));
    return true;
  }
  if (href.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
      href.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
    if (OnOpenUrl) OnOpenUrl(href);
    return false;
  }
  return false;
}

// Forgets the dialogue but keeps the index, the packs and the compiled patterns. Links of old
// turns lose their effect, because their keys and command ids are gone.
void TOmbHelpConversation::Reset()
{
  FTurns.clear();
  FHits.clear();
  FQuestions.clear();
  FOffered.clear();
  FLastQuestion.clear();
  FLastHits.clear();
  FLastShown = 0;
  ResetTalk();
}

// Drops what was derived from sections and packs, while turns and stored hits stay. FNamedRegex is
// emptied with the packs, so patterns of an old pack do not pile up.
void TOmbHelpConversation::InvalidateIndex()
{
  FSections.clear();
  FEngine.reset();
  FLang.clear();
  FTalk.reset();
  FTalkEntries.clear();
  FTalkTerms.clear();
  FTalkDf.clear();
  FTalkStop.clear();
  FTalkBasic.clear();
  FTalkLang.clear();
  FPacks->Clear();
  FNamedRegex.clear();
}
