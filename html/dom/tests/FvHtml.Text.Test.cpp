// FastText routines and emoji clusters, with Unicode's emoji-test.txt as the oracle of clusters.

#include "html/dom/FvHtml.Md5Task.h"
#include "html/dom/FvHtml.Text.h"
#include "platform/testing/FvTestUtil.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

QString U(std::initializer_list<char32_t> ACps)
{
  QString S;
  for (char32_t C : ACps) S += QString::fromUcs4(&C, 1);
  return S;
}

TEST(HtmlFastText, AsciiFoldingOnly)
{
  EXPECT_TRUE(FastMatchText(u"TD", {u"th", u"td"}));
  EXPECT_EQ(FastIndexText(u"Td", {u"th", u"td"}), 1);
  EXPECT_FALSE(FastSameText(u"ä", u"Ä"));
  EXPECT_TRUE(FastSameText(u"", u""));
  EXPECT_TRUE(FastStartsText(u"", u""));
  EXPECT_FALSE(FastStartsText(u"abc", u"ab"));
  EXPECT_TRUE(FastEndsText(u"PDF", u"a.pdf"));
  EXPECT_EQ(FastPosText(u"B", u"abab", 1), 2);
  EXPECT_EQ(FastPosText(u"B", u"abab", 3), 4);
  EXPECT_EQ(FastPosText(u"B", u"abab", -5), 2);
  EXPECT_EQ(FastPosText(u"ab", u"abab", 4), 0);
  EXPECT_EQ(FastPosText(u"", u"abab", 1), 0);
  EXPECT_EQ(FastPosText(u"<Body", u"x<b<BODY>", 1), 4);
  EXPECT_EQ(FastPosText(u"<b", u"<bx<", 2), 0);
  EXPECT_EQ(FastPosText(u"\u00E4b", u"\u00C4b\u00E4B", 1), 3);
  // Long enough for eight candidates a step: the pair split between steps, the last ones alone.
  EXPECT_EQ(FastPosText(u"<Body", u"0123456<bo<BODY>", 1), 11);
  EXPECT_EQ(FastPosText(u"<!doctype", u"abcdefgh<!DOCTYPE x><!doctype", 10), 21);
  EXPECT_EQ(FastPosText(u"</", u"aaaaaaa<aaaaaa</", 1), 15);
  EXPECT_EQ(FastPosText(u"<1", u"xxxxxxxx<!<1", 1), 11);
  EXPECT_EQ(FastPosText(u"<b", u"12345678<B", 1), 9);
  EXPECT_EQ(FastPosText(u"<b", u"1234567<@<`<B", 1), 12);
  EXPECT_TRUE(FastContainsText(u"Hello World", u"o w"));
}

// Candidates are looked for sixteen units a step: a match and a decoy (the first unit alone, or
// with another second) at every place of longer texts, searched from several offsets.
TEST(HtmlFastText, PosTextAtEveryPlace)
{
  struct {
    QString Sub, Match, Decoy;
  } rows[] = {
      {u"<body"_qs, u"<BoDy"_qs, u"<bOx"_qs},
      {u"</"_qs, u"</"_qs, u"<p"_qs},
      {u"<!doctype"_qs, u"<!DOCTYPE"_qs, u"<!x"_qs},
      {u"<s"_qs, u"<S"_qs, u"<"_qs},
  };
  for (const auto& r : rows)
    for (int Decoy = 0; Decoy <= 40; ++Decoy)
      for (int At = 0; At <= 40; ++At) {
        QString Text(50 + r.Sub.size(), u'y');
        Text.replace(Decoy, r.Decoy.size(), r.Decoy);
        Text.replace(At, r.Match.size(), r.Match);
        for (const int Offset : {1, 2, 9, 17}) {
          int Want = 0;
          for (qsizetype I = Offset - 1; I + r.Sub.size() <= Text.size() && Want == 0; ++I)
            if (FastSameText(QStringView(Text).mid(I, r.Sub.size()), r.Sub)) Want = int(I + 1);
          ASSERT_EQ(FastPosText(r.Sub, Text, Offset), Want) << Text.toStdString() << " " << Offset;
        }
      }
}

TEST(HtmlEmoji, CodePoints)
{
  char32_t C;
  int L;
  EXPECT_FALSE(TryReadCodePoint(u"a", 0, C, L));
  EXPECT_EQ(L, 0);
  EXPECT_TRUE(TryReadCodePoint(QString(QChar(0xDC00)), 1, C, L));
  EXPECT_EQ(C, 0xDC00u);
  const QString HighAtEnd = QStringLiteral("a") + QChar(0xD83D);
  EXPECT_TRUE(TryReadCodePoint(HighAtEnd, 2, C, L));
  EXPECT_EQ(C, 0xD83Du);
  EXPECT_EQ(L, 1);
  EXPECT_TRUE(TryReadCodePoint(U({0x1F600}), 1, C, L));
  EXPECT_EQ(C, 0x1F600u);
  EXPECT_EQ(L, 2);
}

TEST(HtmlEmoji, Clusters)
{
  EXPECT_EQ(CountGraphemeClusters(u"\r\n"), 1);
  EXPECT_EQ(CountGraphemeClusters(u"\n\r"), 2);
  EXPECT_EQ(CountGraphemeClusters(U({0x1F1E9, 0x1F1EA})), 1);
  EXPECT_EQ(SplitGraphemeClusters(U({0x1F1E9, 0x1F1EA, 0x1F1EB})), QStringList({U({0x1F1E9, 0x1F1EA}), U({0x1F1EB})}));
  const QString Family = U({0x1F468, 0x1F3FD, 0x200D, 0x1F469, 0x1F3FB, 0x200D, 0x1F467});
  EXPECT_EQ(CountGraphemeClusters(Family), 1);
  EXPECT_TRUE(IsEmojiCluster(Family));
  EXPECT_EQ(EmojiAssetKeyCandidates(Family).last(), QStringLiteral("1f468"));
  EXPECT_EQ(EmojiAssetKeyCandidates(Family).first(), QStringLiteral("1f468-1f3fd-200d-1f469-1f3fb-200d-1f467"));
  const QString Keycap = U({'1', 0xFE0F, 0x20E3});
  EXPECT_EQ(CountGraphemeClusters(Keycap), 1);
  EXPECT_TRUE(IsEmojiCluster(Keycap));
  EXPECT_FALSE(IsEmojiCluster(U({0xA9})));
  EXPECT_TRUE(IsEmojiCluster(U({0xA9, 0xFE0F})));
  EXPECT_EQ(EmojiAssetKeyCandidates(U({0xA9, 0xFE0F})), QStringList({QStringLiteral("a9-fe0f"), QStringLiteral("a9")}));
  int Outside = 9;
  EXPECT_TRUE(NextGraphemeCluster(u"ab", Outside).isEmpty());
  EXPECT_EQ(Outside, 9);
}

TEST(HtmlEmoji, Runs)
{
  const auto Three = SplitEmojiTextRuns(QStringLiteral("a ") + U({0x1F600}) + QStringLiteral(" b"));
  ASSERT_EQ(Three.size(), 3u);
  EXPECT_EQ(Three[0].Kind, etrText);
  EXPECT_EQ(Three[1].Kind, etrEmoji);
  EXPECT_EQ(Three[1].AssetKey, QStringLiteral("1f600"));
  EXPECT_EQ(Three[2].Text, QStringLiteral(" b"));
  EXPECT_EQ(SplitEmojiTextRuns(U({0x1F600, 0x1F601})).size(), 2u);
  EXPECT_EQ(EmojiAdvanceWidth(0), 1.0f);
  EXPECT_EQ(EmojiAdvanceWidth(-3), 1.0f);
  EXPECT_EQ(EmojiAdvanceWidth(14), 14.0f);
}

// Every fully-qualified sequence of Unicode's emoji-test.txt (Debian unicode-data) is one
// cluster and an emoji; its first key is the whole sequence, its last the base code point(s).
TEST(HtmlEmoji, EmojiTestFileOracle)
{
  QFile F(QStringLiteral("/usr/share/unicode/emoji/emoji-test.txt"));
  if (!F.exists()) {
    if (FvTestStrict()) FAIL() << "needs Debian unicode-data";
    GTEST_SKIP() << "needs Debian unicode-data";
  }
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  int Checked = 0;
  QStringList Misses;
  for (const QByteArray& Line : F.readAll().split('\n')) {
    if (Line.startsWith('#') || !Line.contains("; fully-qualified")) continue;
    std::vector<char32_t> Cps;
    for (const QByteArray& H : Line.left(Line.indexOf(';')).simplified().split(' ')) Cps.push_back(char32_t(H.toUInt(nullptr, 16)));
    QString S;
    QStringList Hex;
    for (char32_t C : Cps) {
      S += QString::fromUcs4(&C, 1);
      Hex << QString::number(uint(C), 16);
    }
    ++Checked;
    const QStringList Keys = EmojiAssetKeyCandidates(S);
    if (CountGraphemeClusters(S) != 1 || !IsEmojiCluster(S) || Keys.isEmpty() || Keys.first() != Hex.join(u'-'))
      Misses << Hex.join(u' ');
  }
  EXPECT_GT(Checked, 3000);
  EXPECT_TRUE(Misses.isEmpty()) << Misses.size() << " misses, first: " << qPrintable(Misses.mid(0, 10).join(u", "));
}

// md5sum judges the digest of the UTF-8 bytes; Qt's encoder those of lone surrogates ("?").
TEST(HtmlMd5, DigestsTheUtf8Bytes)
{
  // 55, 56 and 64 bytes: the length's place at the end of a block, in the next one, or a block alone.
  for (const QString& T : {QString(), QStringLiteral("abc"), QStringLiteral("Größe 12,50 €"), U({0x1F600, 0x20AC}),
                           QString(1300, u'x') + u'\u00e4', QString(55, u'n'), QString(54, u'n') + u'\u00e4',
                           QString(64, u'q')}) {
    const TFvToolResult R = FvTestRunTool(QStringLiteral("md5sum"), {}, T.toUtf8());
    ASSERT_EQ(R.ExitCode, 0);
    EXPECT_EQ(HtmlMd5Hex(T).toStdString(), R.Stdout.left(32).toStdString()) << T.left(20).toStdString();
  }
}

// Texts given in pieces digest as their concatenation wherever they are cut: inside a surrogate
// pair, beside lone surrogates, across blocks, with ASCII letters lower-cased, and with other
// digests open at once.
TEST(HtmlMd5, PiecesDigestAsTheirConcatenation)
{
  const QChar High(char16_t(0xD83D)), Low(char16_t(0xDE00));
  const QString Texts[] = {QStringLiteral("Rechnung 12,50 EUR"), U({0x1F600}) + QStringLiteral("Ab") + U({0x1F601}),
                           QString(High) + u'a' + Low + High, QString(Low) + Low + High + High,
                           QStringLiteral("GRÖSSE über Äpfel"), QString(700, u'Q') + u'\u00c4' + QString(600, u'z'),
                           QString(511, u'k') + High + Low + QStringLiteral("END"),
                           // Units of 0x8000 and above in runs of ASCII, each block's place met.
                           QString(37, u'M') + u'\ue000' + QString(21, u'x') + u'\uffff' + QStringLiteral("Zeile") +
                               u'\u4e2d' + QString(90, u'A') + High + QString(17, u'@') + u'\u00e9' + QString(33, u'Z')};
  std::mt19937 Random(11);
  int Checked = 0;
  for (const QString& T : Texts)
    for (int Round = 0; Round < 60; ++Round) {
      const bool Lower = Round % 2 == 1;
      std::vector<qsizetype> Cuts = {0, T.size()};
      for (int K = Round % 4; K > 0; --K) Cuts.push_back(qsizetype(Random() % uint32_t(T.size() + 1)));
      std::sort(Cuts.begin(), Cuts.end());
      QString Reference = T;
      if (Lower)
        for (QChar& C : Reference)
          if (C >= u'A' && C <= u'Z') C = QChar(C.unicode() + 32);
      const QString Expected =
          QString::fromLatin1(QCryptographicHash::hash(Reference.toUtf8(), QCryptographicHash::Md5).toHex());
      // Digests opened around this one take the thread's hash objects.
      std::vector<std::unique_ptr<THtmlMd5>> Open;
      for (int K = 0; K < Round % 6; ++K) Open.push_back(std::make_unique<THtmlMd5>());
      THtmlMd5 Digest;
      for (size_t K = 0; K + 1 < Cuts.size(); ++K) {
        Digest.Add(QStringView(T).mid(Cuts[K], Cuts[K + 1] - Cuts[K]), Lower);
        if (!Open.empty()) Open.back()->Add(u"noise");
      }
      EXPECT_EQ(Digest.Hex(), Expected) << "text " << (&T - Texts) << " round " << Round;
      ++Checked;
    }
  EXPECT_EQ(Checked, int(std::size(Texts)) * 60);
}

// Every length over three blocks, ASCII and ending in a two-byte character, so that the padding
// meets each place in a block.
TEST(HtmlMd5, EveryLengthOverThreeBlocks)
{
  for (int N = 0; N <= 192; ++N)
    for (const bool Wide : {false, true}) {
      QString T;
      for (int K = 0; K < N; ++K) T += QChar(char16_t(u'a' + K % 26));
      if (Wide) T += u'\u00e4';
      const QString Expected = QString::fromLatin1(QCryptographicHash::hash(T.toUtf8(), QCryptographicHash::Md5).toHex());
      EXPECT_EQ(HtmlMd5Hex(T), Expected) << N << (Wide ? " wide" : "");
    }
}

// The pool's digest equals the caller's, with a free pool and with one whose threads are all
// busy (taken back and run on the caller); the caller may drop or change its text meanwhile.
TEST(HtmlMd5, TaskDigestsAsTheCaller)
{
  const QString Texts[] = {QString(), QStringLiteral("abc"), QString(kHtmlMd5TaskMinLength, u'x') + u'\u00e4' + QChar(char16_t(0xD800))};
  QThreadPool* Pool = QThreadPool::globalInstance();
  for (const bool Busy : {false, true}) {
    QSemaphore Started, Go;
    const int Threads = Busy ? Pool->maxThreadCount() : 0;
    for (int I = 0; I < Threads; ++I)
      Pool->start([&] {
        Started.release();
        Go.acquire();
      });
    Started.acquire(Threads);
    for (const QString& T : Texts) {
      QString Mine = T;
      THtmlMd5Task Task(Mine);
      Mine = QStringLiteral("changed");
      EXPECT_EQ(Task.Take(), HtmlMd5Hex(T)) << T.size() << (Busy ? " busy" : "");
    }
    { THtmlMd5Task Dropped(Texts[2]); }  // joined without a Take
    Go.release(Threads);
    Pool->waitForDone();
  }
}

}  // namespace
