// The language library as its callers see it: an independent dlopen caller for the exports
// and the entry formats, and the program's own binding and translation over the real build.

#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Modules.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// The six exports, resolved by hand so that nothing of the program's binding is involved.
struct TfvLibApi {
  // Stays null when dlopen fails. The constructor then returns early and leaves the function
  // pointers null, which Complete() reports as false.
  void* Handle = nullptr;
  int32_t (*Abi)() = nullptr;
  int32_t (*Kind)(char16_t*, int32_t) = nullptr;
  int64_t (*Count)() = nullptr;
  int32_t (*Name)(int32_t, char16_t*, int32_t) = nullptr;
  int64_t (*Size)(const char16_t*) = nullptr;
  int64_t (*Read)(const char16_t*, void*, int64_t) = nullptr;

  // The functions are fetched through the handle and RTLD_LOCAL keeps their names out of the
  // global scope, so two libraries exporting the same six names can be loaded side by side, as
  // Real() and Small() do.
  explicit TfvLibApi(const char* APath)
  {
    Handle = dlopen(APath, RTLD_NOW | RTLD_LOCAL);
    if (!Handle) return;
    Abi = reinterpret_cast<decltype(Abi)>(dlsym(Handle, "fvlib_abi"));
    Kind = reinterpret_cast<decltype(Kind)>(dlsym(Handle, "fvlib_kind"));
    Count = reinterpret_cast<decltype(Count)>(dlsym(Handle, "fvlib_count"));
    Name = reinterpret_cast<decltype(Name)>(dlsym(Handle, "fvlib_name"));
    Size = reinterpret_cast<decltype(Size)>(dlsym(Handle, "fvlib_size"));
    Read = reinterpret_cast<decltype(Read)>(dlsym(Handle, "fvlib_read"));
  }
  bool Complete() const { return Handle && Abi && Kind && Count && Name && Size && Read; }

  // The library's result counts the terminating NUL, so "LANG_DE" gives 8. A result of 0 is a
  // refusal and 1 would be an empty name; both become an empty string here.
  QString NameAt(int32_t AIndex) const
  {
    char16_t buf[256] = {};
    const int32_t r = Name(AIndex, buf, 256);
    return r > 1 ? QString::fromUtf16(buf) : QString();
  }
  // Asks for the size first and then reads into a buffer of exactly that size. A missing entry
  // (-1) and an empty one (0) both come back as an empty array, so a test that must tell them
  // apart calls Size itself.
  QByteArray Entry(const QString& AName) const
  {
    const auto* name = reinterpret_cast<const char16_t*>(AName.utf16());
    const int64_t size = Size(name);
    if (size < 0) return {};
    QByteArray b(qsizetype(size), '\0');
    EXPECT_EQ(Read(name, b.data(), size), size) << AName.toStdString();
    return b;
  }
};

// Loaded on first use and kept loaded until the process ends. A failed load does not raise; tests
// check Complete() before they call through the pointers.
const TfvLibApi& Real()
{
  static const TfvLibApi api(FV_LANGPACK_LIB);
  return api;
}

const TfvLibApi& Small()
{
  static const TfvLibApi api(FV_LANGPACK_TESTLIB);
  return api;
}

// The folder is found relative to the built library, so the build has to leave the generated
// entries beside it.
QString GeneratedEntries()
{
  return QFileInfo(QStringLiteral(FV_LANGPACK_LIB)).absolutePath() + "/langpack/generated/entries";
}

// Format directives of the program's format routine, "%%" left out.
QStringList Placeholders(const QString& AText)
{
  // "%%" is matched as an alternative of its own so that its second percent sign cannot start a
  // directive: "%%d" yields "%%" and a plain "d", hence no placeholder. A lone percent sign, as in
  // "100 %", matches nothing.
  static const QRegularExpression re(
      QStringLiteral(R"(%(?:%|(?:\d+:|\*:)?-?(?:\d+|\*)?(?:\.(?:\d+|\*))?[duxXsfegnpDUSFEGNP]))"));
  QStringList out;
  for (auto it = re.globalMatch(AText); it.hasNext();) {
    const QString d = it.next().captured(0);
    if (d != QStringLiteral("%%")) out << d;
  }
  return out;
}

// The members of a JSON object at the top level, in the order they are written; and whether
// the text is written compactly and with non-ASCII characters unescaped.
struct TJsonShape {
  QStringList TopKeys;
  // Cleared by whitespace between tokens; blanks inside strings do not count.
  bool Compact = true;
  bool AsciiEscapes = false;
};

// Scans the bytes by hand because a parsed QJsonObject sorts its keys and no longer shows
// whitespace or escapes. It expects well-formed JSON, and the caller checks that separately with
// the real parser.
TJsonShape ShapeOf(const QByteArray& AJson)
{
  TJsonShape shape;
  int depth = 0;
  bool inString = false;
  QByteArray current;
  bool keyExpected = false;
  for (qsizetype i = 0; i < AJson.size(); ++i) {
    const char c = AJson[i];
    if (inString) {
      if (c == '\\') {
        if (AJson.mid(i + 1, 1) == "u" && AJson.mid(i + 2, 4).toUInt(nullptr, 16) >= 0x20)
          shape.AsciiEscapes = true;
        // The backslash and the byte after it are taken together, otherwise an escaped quote would
        // end the string. Keys therefore keep their escapes in raw form.
        current += AJson.mid(i, 2);
        ++i;
      } else if (c == '"') {
        inString = false;
        // For {"a":{"b":1},"c":2} the result is a, c: "b" is in key position too, but at depth 2.
        if (keyExpected && depth == 1) shape.TopKeys << QString::fromUtf8(current);
        // Reset at the end of the string, so a string value after the colon is not taken for a
        // key. The next comma or opening brace sets it again.
        keyExpected = false;
      } else {
        current += c;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; current.clear(); break;
      case '{': ++depth; keyExpected = true; break;
      case '}': case ']': --depth; break;
      case '[': ++depth; break;
      case ',': keyExpected = true; break;
      case ' ': case '\n': case '\r': case '\t': shape.Compact = false; break;
      default: break;
    }
    if (c == ':') keyExpected = false;
  }
  return shape;
}

bool ValidUtf8(const QByteArray& ABytes)
{
  // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
  // next call. Decoding happens when the result is converted to QString, so hasError() may only be
  // asked after that.
  auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)QString(decoder(ABytes));
  return !decoder.hasError();
}

// A program folder holding a copy of a library as libFolvaneLanguages.so.
QString ProgramFolderWith(const char* ALibrary)
{
  // Gives each call a folder of its own. QFile::copy does not overwrite an existing file, so a
  // second library could not be put into the same folder.
  static int n = 0;
  const QString prog = FvTestTempDir() + QStringLiteral("/prog%1").arg(++n);
  QDir().mkpath(prog);
  // The copy gets the fixed name whichever library is passed, so a test variant is found where the
  // binder looks for the real one. EXPECT is used because a fatal assertion cannot stand in a
  // function that returns a value.
  EXPECT_TRUE(QFile::copy(ALibrary, prog + "/libFolvaneLanguages.so"));
  return prog;
}

TfvLibraryBinder& RealBinder()
{
  // Created on first use, with its program folder, and shared by the tests that only read. It is
  // not deleted, so its destructor does not run at process exit.
  static TfvLibraryBinder* binder = new TfvLibraryBinder(ProgramFolderWith(FV_LANGPACK_LIB));
  return *binder;
}

}  // namespace

TEST(FolvaneLanguages, ExportsAreTheSixFunctionsOnly)
{
  const TFvToolResult r = FvTestRunTool("nm", {"-D", "--defined-only", FV_LANGPACK_LIB});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  QStringList exported;
  for (const QByteArray& line : r.Stdout.split('\n')) {
    // A defined symbol is printed as address, type letter and name. simplified() trims the line
    // and joins runs of blanks, so anything without exactly three parts is skipped.
    const QList<QByteArray> parts = line.simplified().split(' ');
    // The capital letters mark global symbols: T code, D data, B zero-initialised data, R
    // read-only data. An exported variable would therefore fail the test as well as a seventh
    // function.
    if (parts.size() == 3 && (parts[1] == "T" || parts[1] == "D" || parts[1] == "B" || parts[1] == "R"))
      exported << QString::fromLatin1(parts[2]);
  }
  exported.sort();
  EXPECT_EQ(exported, QStringList({"fvlib_abi", "fvlib_count", "fvlib_kind", "fvlib_name", "fvlib_read",
                                   "fvlib_size"}));
}

TEST(FolvaneLanguages, AbiAndKind)
{
  ASSERT_TRUE(Real().Complete()) << dlerror();
  EXPECT_EQ(Real().Abi(), 1);
  char16_t buf[256];
  // Nine letters of "languages" plus the NUL make 10. The call with a null buffer and capacity 0
  // further down has to give the same number, so a caller can ask for the length first.
  EXPECT_EQ(Real().Kind(buf, 256), 10);
  EXPECT_EQ(QString::fromUtf16(buf), "languages");
  EXPECT_EQ(Real().Kind(nullptr, 0), 10);
}

// The index names every entry that the build produced, in the languages' order, and each
// entry reads back byte for byte.
TEST(FolvaneLanguages, IndexListsEveryEntryAndEntriesReadExactly)
{
  ASSERT_TRUE(Real().Complete());
  const QByteArray index = Real().Entry("FVLIB_INDEX");
  ASSERT_FALSE(index.isEmpty());
  // These three checks fix the line format: each name ends in one line feed, with no blank lines
  // and no carriage returns. The split below then yields exactly the names.
  EXPECT_TRUE(index.endsWith('\n'));
  EXPECT_FALSE(index.contains("\n\n"));
  EXPECT_FALSE(index.contains('\r'));
  const QStringList lines = QString::fromUtf8(index).split('\n', Qt::SkipEmptyParts);

  QStringList listed;
  // Goes through Count and Name, while the lines come from the raw index entry; both views must
  // agree in content and order.
  for (int32_t i = 0; i < Real().Count(); ++i) listed << Real().NameAt(i);
  EXPECT_EQ(listed, lines);
  EXPECT_FALSE(listed.contains("FVLIB_INDEX"));
  EXPECT_TRUE(listed.contains("LANG_DE"));
  EXPECT_TRUE(listed.contains("LANG_EN"));

  // The directory shows what the build wrote. The index is a file there too but does not list
  // itself, so it is taken out before the comparison.
  QStringList built = QDir(GeneratedEntries()).entryList(QDir::Files, QDir::Name);
  built.removeAll("FVLIB_INDEX");
  // Sorting is done on a copy, since the order of the original list is still tested at the end.
  QStringList sortedListed = listed;
  sortedListed.sort();
  EXPECT_EQ(sortedListed, built);

  static const QRegularExpression nameRe(QStringLiteral("^(LANG|CHAT|HELP)_[A-Z]{2,3}$"));
  for (const QString& name : listed) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_TRUE(nameRe.match(name).hasMatch());
    EXPECT_EQ(Real().Entry(name), FvTestReadFile(GeneratedEntries() + "/" + name));
  }
  // Language packs first, in the table's order: German before English.
  EXPECT_LT(listed.indexOf("LANG_DE"), listed.indexOf("LANG_EN"));
}

TEST(FolvaneLanguages, LanguagePacksFollowTheEntryFormat)
{
  ASSERT_TRUE(Real().Complete());
  for (int32_t i = 0; i < Real().Count(); ++i) {
    const QString name = Real().NameAt(i);
    // Chat and help entries have other formats and are passed over.
    if (!name.startsWith("LANG_")) continue;
    SCOPED_TRACE(name.toStdString());
    const QByteArray bytes = Real().Entry(name);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(ValidUtf8(bytes));
    const TJsonShape shape = ShapeOf(bytes);
    EXPECT_TRUE(shape.Compact);
    EXPECT_FALSE(shape.AsciiEscapes);
    // Compares the order as well as the set of keys, so a new header field has to be added here in
    // its written place.
    EXPECT_EQ(shape.TopKeys,
              QStringList({"schema", "locale", "name", "nativeName", "fallback", "direction", "messages"}));

    QJsonParseError err{};
    // A parse error gives an empty object, so the error code is asserted before any field is
    // looked at.
    const QJsonObject pack = QJsonDocument::fromJson(bytes, &err).object();
    ASSERT_EQ(err.error, QJsonParseError::NoError);
    EXPECT_EQ(pack.value("schema").toInt(), 1);
    // Position 5 skips "LANG_": the entry LANG_DE must carry the locale "de".
    EXPECT_EQ(pack.value("locale").toString(), name.mid(5).toLower());
    EXPECT_EQ(pack.value("direction").toString(), "ltr");
    const QJsonObject messages = pack.value("messages").toObject();
    EXPECT_FALSE(messages.isEmpty());
    static const QStringList kCategories{"zero", "one", "two", "few", "many", "other"};
    for (auto it = messages.begin(); it != messages.end(); ++it) {
      // A translation, or the plural forms of a counted text: CLDR categories, "other" required.
      QJsonObject forms;
      // Both shapes are brought into one: a plain string becomes a single "other" form, and the
      // loop below then checks plain and counted texts alike.
      if (it.value().isObject()) {
        forms = it.value().toObject();
        EXPECT_TRUE(forms.contains("other")) << it.key().toStdString();
      } else {
        ASSERT_TRUE(it.value().isString()) << it.key().toStdString();
        forms.insert("other", it.value());
      }
      for (auto f = forms.begin(); f != forms.end(); ++f) {
        EXPECT_TRUE(kCategories.contains(f.key())) << it.key().toStdString() << ": " << f.key().toStdString();
        ASSERT_TRUE(f.value().isString()) << it.key().toStdString();
        EXPECT_FALSE(f.value().toString().isEmpty()) << it.key().toStdString();
        // The key is the German source text, and each form must have its directives in the same
        // order. For "%d von %d Rechnungen gültig." that is %d, %d, so even a "one" form may not
        // leave its number out.
        EXPECT_EQ(Placeholders(f.value().toString()), Placeholders(it.key())) << it.key().toStdString();
      }
    }
  }
}

TEST(FolvaneLanguages, EveryGermanTextHasAnEnglishTranslation)
{
  QByteArray de, en;
  // Reads through the program's own binding, so this also covers the route from binder to entry.
  // The parse results are not checked singly: a broken German pack fails as empty, a broken
  // English one at each lookup.
  ASSERT_TRUE(RealBinder().Read(lkLanguages, "LANG_DE", de));
  ASSERT_TRUE(RealBinder().Read(lkLanguages, "LANG_EN", en));
  const QJsonObject german = QJsonDocument::fromJson(de).object().value("messages").toObject();
  const QJsonObject english = QJsonDocument::fromJson(en).object().value("messages").toObject();
  ASSERT_FALSE(german.isEmpty());
  // A text with plural forms: the German "other" form is the text itself.
  auto other = [](const QJsonValue& AValue) {
    // A key that is absent gives an undefined value, which becomes an empty string here and so
    // counts as untranslated.
    return AValue.isObject() ? AValue.toObject().value("other").toString() : AValue.toString();
  };
  for (auto it = german.begin(); it != german.end(); ++it) {
    // The German pack maps each text to itself, because the German text serves as the lookup key.
    EXPECT_EQ(other(it.value()), it.key());
    const QJsonValue t = english.value(it.key());
    EXPECT_FALSE(other(t).isEmpty()) << "no English for: " << it.key().toStdString();
  }
}

TEST(FolvaneLanguages, BindingLoadsTheLibraryAndReportsItsProbe)
{
  const QString prog = ProgramFolderWith(FV_LANGPACK_LIB);
  // Uses a fresh binder instead of the shared one, so the probe text holds the trace of this one
  // attempt.
  TfvLibraryBinder b(prog);
  ASSERT_TRUE(b.Bind(lkLanguages));
  EXPECT_EQ(b.File(lkLanguages), prog + "/libFolvaneLanguages.so");
  // On success nothing follows the "; " after the path; a refusal puts its reason there, as the
  // next test shows. The text is compared exactly.
  EXPECT_EQ(b.Probe(lkLanguages), prog + "/libFolvaneLanguages.so; ");
  QStringList listed;
  for (int32_t i = 0; i < Real().Count(); ++i) listed << Real().NameAt(i);
  EXPECT_EQ(b.Names(lkLanguages), listed);
}

TEST(FolvaneLanguages, BindingRefusesAWrongAbi)
{
  // The library with the other ABI number is stored under the regular name, so it is found and
  // opened and then turned down for its version.
  const QString prog = ProgramFolderWith(FV_LANGPACK_TESTLIB_ABI2);
  TfvLibraryBinder b(prog);
  EXPECT_FALSE(b.Bind(lkLanguages));
  EXPECT_EQ(b.Probe(lkLanguages), prog + "/libFolvaneLanguages.so; ABI falsch");
  QByteArray bytes;
  // After a refused Bind, reading has to fail too, so no entry of a library with a foreign ABI
  // reaches the program.
  EXPECT_FALSE(b.Read(lkLanguages, "LANG_DE", bytes));
}

TEST(FolvaneLanguages, EnglishPackTranslates)
{
  TfvTranslator t(&RealBinder());
  // The command line asks for English while the last argument says "de"; the command line has to
  // win.
  t.Init({"--sprache=en"}, "", "de");
  EXPECT_EQ(t.Current(), "en");
  EXPECT_EQ(t.Tr("Fehler: %s"), "Error: %s");
  EXPECT_EQ(FvFormat(t.Tr("%d von %d Rechnungen gültig."), {3, 4}), "3 of 4 invoices valid.");
  // A text without an entry comes back unchanged, so the user sees the German source text and not
  // a blank.
  EXPECT_EQ(t.Tr("Kein solcher Text"), "Kein solcher Text");
  const std::vector<TfvLanguage> langs = t.Languages();
  EXPECT_NE(std::find(langs.begin(), langs.end(), TfvLanguage{"en", "English", "English"}), langs.end());
  EXPECT_NE(std::find(langs.begin(), langs.end(), TfvLanguage{"de", "German", "Deutsch"}), langs.end());
}

TEST(FolvaneLanguages, ProgramSpeaksEnglishWhenAsked)
{
  const QString program = QStringLiteral(FV_BINARY_DIR "/folvane");
  // Not a headless command: the window road, which without a display only prints its note.
  const TFvToolResult r = FvTestRunTool("env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                                program, "--sprache=en", "--help"});
  // The note in English shows that the switch takes effect before the program gives up for want of
  // a display.
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_TRUE(r.Stderr.contains("the program window needs a graphical display")) << r.Stderr.toStdString();
}

// The exports' edges, over the small hand-written table.
TEST(FolvaneLanguagesExports, NameRefusesOutOfRangeAndWritesNothing)
{
  ASSERT_TRUE(Small().Complete());
  const int32_t count = int32_t(Small().Count());
  // The two nearest values outside the valid range 0 to count - 1.
  for (int32_t index : {-1, count}) {
    // Filled beforehand, so that writing even a single terminator would show.
    char16_t buf[8] = {u'x', u'x', 0};
    EXPECT_EQ(Small().Name(index, buf, 8), 0);
    EXPECT_EQ(buf[0], u'x');
  }
}

TEST(FolvaneLanguagesExports, NameCopyRule)
{
  char16_t buf[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
  // Seven letters and the NUL make 8. A null buffer, a zero capacity and a negative one are all
  // length queries: they return 8 and write nothing.
  EXPECT_EQ(Small().Name(0, nullptr, 100), 8);
  EXPECT_EQ(Small().Name(0, buf, 0), 8);
  EXPECT_EQ(Small().Name(0, buf, -5), 8);
  EXPECT_EQ(buf[0], u'x');
  // Capacity 4 holds three letters and the NUL, "LAN". The result stays 8, so a caller recognises
  // a cut name by a result larger than its buffer.
  EXPECT_EQ(Small().Name(0, buf, 4), 8);
  EXPECT_EQ(std::u16string(buf), u"LAN");
  EXPECT_EQ(buf[4], u'x');
  EXPECT_EQ(Small().Name(0, buf, 8), 8);
  EXPECT_EQ(std::u16string(buf), u"LANG_DE");
}

TEST(FolvaneLanguagesExports, IndexLinesAreTrimmedAndEmptyOnesSkipped)
{
  // Count and Name work on the cleaned lines, so skipped blank lines leave no gaps in the
  // numbering.
  QStringList listed;
  for (int32_t i = 0; i < Small().Count(); ++i) listed << Small().NameAt(i);
  EXPECT_EQ(listed, QStringList({"LANG_DE", "LANG_EN", "NO_SUCH_ENTRY"}));
  // Sizes look the entries up directly: a listed name may be missing, an unlisted one present.
  EXPECT_EQ(Small().Size(u"NO_SUCH_ENTRY"), -1);
  EXPECT_EQ(Small().Entry("HIDDEN"), "not in the index");
}

TEST(FolvaneLanguagesExports, SizeAndReadRules)
{
  EXPECT_EQ(Small().Size(nullptr), -1);
  EXPECT_EQ(Small().Size(u"LANG_XX"), -1);
  // Entry names are case-sensitive.
  EXPECT_EQ(Small().Size(u"lang_de"), -1);
  EXPECT_EQ(Small().Read(nullptr, nullptr, 0), -1);
  EXPECT_EQ(Small().Read(u"LANG_XX", nullptr, 0), -1);
  // An empty entry has size 0 and a missing one -1, so callers must test for below zero, not for
  // zero.
  EXPECT_EQ(Small().Size(u"EMPTY"), 0);
  char one = 'x';
  EXPECT_EQ(Small().Read(u"EMPTY", &one, 1), 0);
  EXPECT_EQ(one, 'x');

  const int64_t size = Small().Size(u"LANG_EN");
  ASSERT_GT(size, 0);
  // Four spare bytes behind the entry show whether Read writes past the end.
  QByteArray buf(qsizetype(size) + 4, 'x');
  EXPECT_EQ(Small().Read(u"LANG_EN", nullptr, 1000), size);
  // One byte short: Read returns the needed size and copies nothing at all, unlike Name, which
  // cuts the text to fit.
  EXPECT_EQ(Small().Read(u"LANG_EN", buf.data(), size - 1), size);
  EXPECT_EQ(buf, QByteArray(qsizetype(size) + 4, 'x'));
  EXPECT_EQ(Small().Read(u"LANG_EN", buf.data(), size + 4), size);
  EXPECT_EQ(buf.left(size), R"({"schema":1,"locale":"en","messages":{"Datei":"File"}})");
  // The spare bytes are untouched, so no terminator is added; callers have to go by the returned
  // size.
  EXPECT_EQ(buf.mid(size), "xxxx");
}

// The pack builder refuses packs that would mislead the program.
struct TBadPackCase { const char* Name; const char* File; const char* Messages; const char* Complaint; };
// Runs once for each row of kBadPacks. Messages is the raw JSON of the "messages" member, and
// Complaint is a piece of text the builder must print; an empty Complaint means the pack has to be
// accepted.
class FolvaneLanguagesBuildTest : public testing::TestWithParam<TBadPackCase> {};
TEST_P(FolvaneLanguagesBuildTest, RefusesPack)
{
  const TBadPackCase& c = GetParam();
  const QString packs = FvTestTempDir() + "/packs-" + c.Name;
  QDir().mkpath(packs);
  // The header is sound and suits the file name, so a refusal comes from the messages. The LANG_XX
  // row gets the English header and fails for its file name.
  const QByteArray header = QByteArray(c.File) == "LANG_DE.json"
      ? R"({"schema":1,"locale":"de","name":"German","nativeName":"Deutsch","fallback":"","direction":"ltr",)"
      : R"({"schema":1,"locale":"en","name":"English","nativeName":"English","fallback":"","direction":"ltr",)";
  // The pack is put together as text because a JSON object could not hold the same key twice,
  // which the DuplicateText row needs.
  ASSERT_TRUE(FvTestWriteFile(packs + "/" + c.File, header + "\"messages\":" + c.Messages + "}"));
  const TFvToolResult r = FvTestRunTool(FV_PYTHON, {FV_SOURCE_DIR "/tools/build-langpack.py", packs,
                                                    FvTestTempDir() + "/out-" + c.Name});
  // A refusal must end with code 1. For the accepted row the text check below holds trivially,
  // since any output contains the empty string.
  EXPECT_EQ(r.ExitCode, QByteArray(c.Complaint).isEmpty() ? 0 : 1) << r.Stderr.toStdString();
  EXPECT_TRUE(r.Stderr.contains(c.Complaint)) << r.Stderr.toStdString();
}
// The first row proves that the builder does not refuse everything, and that the lone percent sign
// in "100 %" is not taken for a placeholder. PlaceholderSwapped keeps the same directives and
// changes only their order.
const TBadPackCase kBadPacks[] = {
  {"Sound", "LANG_EN.json", R"({"%d von %d":"%d of %d","100 %":"100 %"})", ""},
  {"PlaceholderMissing", "LANG_EN.json", R"({"Datei %s":"File"})", "placeholders"},
  {"PlaceholderSwapped", "LANG_EN.json", R"({"%s: %d":"%d: %s"})", "placeholders"},
  {"PlaceholderChanged", "LANG_EN.json", R"({"%.2f EUR":"EUR %f"})", "placeholders"},
  {"PlaceholderAdded", "LANG_EN.json", R"({"Datei":"File %s"})", "placeholders"},
  {"EmptyTranslation", "LANG_EN.json", R"({"Datei":""})", "translation missing"},
  {"NotAString", "LANG_EN.json", R"({"Datei":5})", "translation missing"},
  {"DuplicateText", "LANG_EN.json", R"({"Datei":"File","Datei":"Data"})", "twice"},
  {"GermanNotItself", "LANG_DE.json", R"({"Datei":"File"})", "to itself"},
  {"UnknownLanguage", "LANG_XX.json", R"({})", "not a language pack"},
};
// The row's Name becomes part of the test name, so it must be unique and made of letters and
// digits. It also names the row's folders.
INSTANTIATE_TEST_SUITE_P(Langpack, FolvaneLanguagesBuildTest, testing::ValuesIn(kBadPacks),
                         [](const auto& I) { return std::string(I.param.Name); });

// The source-list tool reads literals the way the compiler does, and only the program's.
TEST(FolvaneLanguagesSourceList, CollectsTheLiteralsOfTranslationCalls)
{
  const QString root = FvTestTempDir() + "/tree";
  QDir().mkpath(root + "/langpack/packs");
  QDir().mkpath(root + "/app/x/tests");
  ASSERT_TRUE(FvTestWriteFile(root + "/app/x/Unit.cpp", R"cpp(
    FvTr(QStringLiteral("Datei „%s“"));
    FvTrFmt("Zwei " "Teile: %d", {1});
    FvTr(QStringLiteral("Zeile\n\"zitiert\"\t\\"
                        "\u00e4"));
    FvTr(u"Wide");  // a comment with FvTr("Nicht")
    /* FvTr("Auch nicht") */
    x.FvTr("Methode");
    FvTr(Variable);
    FvTr(QStringLiteral("Teil") + Rest);
    const char* c = "FvTr(\"im Text\")";
    char q = '"'; FvTr("Nach Zeichen");
    return QStringLiteral("Markiert");  // fvtr
    FvTr("");
  )cpp"));
  // A call in a tests folder; its text must not turn up in the pack.
  ASSERT_TRUE(FvTestWriteFile(root + "/app/x/tests/Unit.Test.cpp", R"(FvTr("Nur Test");)"));
  const TFvToolResult r = FvTestRunTool(FV_PYTHON, {FV_SOURCE_DIR "/tools/gen-langpack-source.py", root});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  EXPECT_TRUE(r.Stderr.contains("app/x/Unit.cpp:9:")) << r.Stderr.toStdString();
  EXPECT_TRUE(r.Stderr.contains("app/x/Unit.cpp:10:")) << r.Stderr.toStdString();

  const QJsonObject pack =
      QJsonDocument::fromJson(FvTestReadFile(root + "/langpack/packs/LANG_DE.json")).object();
  EXPECT_EQ(pack.value("locale").toString(), "de");
  const QJsonObject messages = pack.value("messages").toObject();
  // keys() is sorted, so this is not source order. Adjacent literals are joined and escapes
  // decoded, and "Markiert" is there through its trailing fvtr mark. The commented calls, the
  // method call, the call inside a string and the empty text are absent.
  EXPECT_EQ(messages.keys(), QStringList({"Datei „%s“", "Markiert", "Nach Zeichen", "Wide",
                                          "Zeile\n\"zitiert\"\t\\ä", "Zwei Teile: %d"}));
  for (auto it = messages.begin(); it != messages.end(); ++it) EXPECT_EQ(it.value().toString(), it.key());

  // The check mode accepts what it wrote and notices a text that is new in the code.
  EXPECT_EQ(FvTestRunTool(FV_PYTHON, {FV_SOURCE_DIR "/tools/gen-langpack-source.py", "--check", root}).ExitCode, 0);
  // "Neu" is not in the pack written above, so the check has to end with 1.
  ASSERT_TRUE(FvTestWriteFile(root + "/app/x/New.cpp", R"(FvTr("Neu");)"));
  EXPECT_EQ(FvTestRunTool(FV_PYTHON, {FV_SOURCE_DIR "/tools/gen-langpack-source.py", "--check", root}).ExitCode, 1);
}
