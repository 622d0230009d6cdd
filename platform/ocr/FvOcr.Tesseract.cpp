/*
 * Recognises words in raw pixels through Tesseract's C interface, which is bound at run time.
 * Tesseract() yields the table of entry points or null; InstalledCodes() uses it once to list the
 * language data, and the language queries and CreateEngine build on that list. A recognition
 * creates its own engine, fits the image into an RGB buffer, runs under a deadline and copies the
 * words out before iterator and engine are released. Shared between calls are just the entry
 * points and the list of codes, both filled once under a lock and not changed afterwards.
 */
#include "platform/ocr/FvOcr.Tesseract.h"

#include "platform/rtl/FvRtl.Exception.h"

#include <QLibrary>
#include <QLocale>

#include <tesseract/capi.h>
#include <tesseract/ocrclass.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <type_traits>

namespace {

// Tesseract is loaded at the first recognition or language query, not with the program: it and
// the image libraries it pulls in would cost every start of the program, most of which never
// recognise text. Its C entry points are bound; the deadline monitor is the header's own.
struct TTesseract {
  // decltype takes the signatures from capi.h without referring to the functions at link time, so
  // the program starts without the library. Each member must name the same function as its bind
  // call below, because the cast there accepts a mismatch silently.
  decltype(&TessBaseAPICreate) Create = nullptr;
  decltype(&TessBaseAPIDelete) Delete = nullptr;
  decltype(&TessBaseAPIInit2) Init = nullptr;
  decltype(&TessBaseAPIEnd) End = nullptr;
  decltype(&TessBaseAPISetVariable) SetVariable = nullptr;
  decltype(&TessBaseAPISetPageSegMode) SetPageSegMode = nullptr;
  decltype(&TessBaseAPISetImage) SetImage = nullptr;
  decltype(&TessBaseAPISetSourceResolution) SetSourceResolution = nullptr;
  decltype(&TessBaseAPIRecognize) Recognize = nullptr;
  decltype(&TessBaseAPIGetIterator) GetIterator = nullptr;
  // Returns an array that ends with a null pointer and has to go back through DeleteTextArray.
  decltype(&TessBaseAPIGetAvailableLanguagesAsVector) AvailableLanguages = nullptr;
  decltype(&TessDeleteText) DeleteText = nullptr;
  decltype(&TessDeleteTextArray) DeleteTextArray = nullptr;
  decltype(&TessResultIteratorDelete) IteratorDelete = nullptr;
  decltype(&TessResultIteratorGetUTF8Text) IteratorText = nullptr;
  // Gives a view of the result iterator, not a new object; it is not deleted separately and must
  // not be used after the iterator is gone.
  decltype(&TessResultIteratorGetPageIteratorConst) IteratorPage = nullptr;
  decltype(&TessPageIteratorBoundingBox) BoundingBox = nullptr;
  decltype(&TessResultIteratorNext) IteratorNext = nullptr;
};

// The entry points; null when the library or one of them is missing (then no language is
// installed, as without language data).
const TTesseract* Tesseract()
{
  // The initialiser of a local static runs once, even with several threads calling. A null result
  // is kept too: a library installed later is not noticed until the program restarts.
  static const TTesseract* loaded = []() -> const TTesseract* {
    // The 5 is the major version of the shared library, on Linux libtesseract.so.5, in line with
    // the headers compiled in here.
    static QLibrary library(QStringLiteral("tesseract"), 5);
    if (!library.load()) return nullptr;
    static TTesseract t;
    bool all = true;
    // Derives the pointer type from the member it fills. One name that does not resolve turns all
    // to false for good, while the remaining ones are still tried.
    const auto bind = [&](auto& AEntry, const char* AName) {
      AEntry = reinterpret_cast<std::remove_reference_t<decltype(AEntry)>>(library.resolve(AName));
      all = all && AEntry;
    };
    bind(t.Create, "TessBaseAPICreate");
    bind(t.Delete, "TessBaseAPIDelete");
    bind(t.Init, "TessBaseAPIInit2");
    bind(t.End, "TessBaseAPIEnd");
    bind(t.SetVariable, "TessBaseAPISetVariable");
    bind(t.SetPageSegMode, "TessBaseAPISetPageSegMode");
    bind(t.SetImage, "TessBaseAPISetImage");
    bind(t.SetSourceResolution, "TessBaseAPISetSourceResolution");
    bind(t.Recognize, "TessBaseAPIRecognize");
    bind(t.GetIterator, "TessBaseAPIGetIterator");
    bind(t.AvailableLanguages, "TessBaseAPIGetAvailableLanguagesAsVector");
    bind(t.DeleteText, "TessDeleteText");
    bind(t.DeleteTextArray, "TessDeleteTextArray");
    bind(t.IteratorDelete, "TessResultIteratorDelete");
    bind(t.IteratorText, "TessResultIteratorGetUTF8Text");
    bind(t.IteratorPage, "TessResultIteratorGetPageIteratorConst");
    bind(t.BoundingBox, "TessPageIteratorBoundingBox");
    bind(t.IteratorNext, "TessResultIteratorNext");
    // All or nothing: whoever gets a non-null table may call each entry without checking it.
    return all ? &t : nullptr;
  }();
  return loaded;
}

// Tesseract() is not null here: unique_ptr calls a deleter just for a non-null pointer, and such a
// pointer came from the bound Create.
struct TEngineDelete {
  void operator()(TessBaseAPI* AApi) const { Tesseract()->Delete(AApi); }
};
using TEngine = std::unique_ptr<TessBaseAPI, TEngineDelete>;

struct TIteratorDelete {
  void operator()(TessResultIterator* AIt) const { Tesseract()->IteratorDelete(AIt); }
};

// The text was allocated inside the library, so it must be released there and not with delete or
// free.
struct TTextDelete {
  void operator()(char* AText) const { Tesseract()->DeleteText(AText); }
};

struct TLanguage {
  const char* Tag;
  const char* Code;
};

// Primary BCP 47 subtags (with a script where Tesseract splits by script) and their codes; the
// first row of a code is its tag.
constexpr TLanguage kLanguages[] = {
    {"af", "afr"},      {"am", "amh"},      {"ar", "ara"},          {"as", "asm"},          {"az", "aze"},
    {"az-Cyrl", "aze_cyrl"}, {"be", "bel"}, {"bn", "ben"},          {"bo", "bod"},          {"bs", "bos"},
    {"br", "bre"},      {"bg", "bul"},      {"ca", "cat"},          {"ceb", "ceb"},         {"cs", "ces"},
    {"zh-Hans", "chi_sim"}, {"zh-Hant", "chi_tra"}, {"chr", "chr"}, {"co", "cos"},          {"cy", "cym"},
    {"da", "dan"},      {"de", "deu"},      {"dv", "div"},          {"dz", "dzo"},          {"el", "ell"},
    {"en", "eng"},      {"enm", "enm"},     {"eo", "epo"},          {"et", "est"},          {"eu", "eus"},
    {"fo", "fao"},      {"fa", "fas"},      {"fil", "fil"},         {"fi", "fin"},          {"fr", "fra"},
    {"frm", "frm"},     {"fy", "fry"},      {"gd", "gla"},          {"ga", "gle"},          {"gl", "glg"},
    {"grc", "grc"},     {"gu", "guj"},      {"ht", "hat"},          {"he", "heb"},          {"hi", "hin"},
    {"hr", "hrv"},      {"hu", "hun"},      {"hy", "hye"},          {"iu", "iku"},          {"id", "ind"},
    {"is", "isl"},      {"it", "ita"},      {"jv", "jav"},          {"ja", "jpn"},          {"kn", "kan"},
    {"ka", "kat"},      {"kk", "kaz"},      {"km", "khm"},          {"ky", "kir"},          {"ku", "kmr"},
    {"ko", "kor"},      {"lo", "lao"},      {"la", "lat"},          {"lv", "lav"},          {"lt", "lit"},
    {"lb", "ltz"},      {"ml", "mal"},      {"mr", "mar"},          {"mk", "mkd"},          {"mt", "mlt"},
    {"mn", "mon"},      {"mi", "mri"},      {"ms", "msa"},          {"my", "mya"},          {"ne", "nep"},
    {"nl", "nld"},      {"no", "nor"},      {"nb", "nor"},          {"nn", "nor"},          {"oc", "oci"},
    {"or", "ori"},      {"pa", "pan"},      {"pl", "pol"},          {"pt", "por"},          {"ps", "pus"},
    {"qu", "que"},      {"ro", "ron"},      {"ru", "rus"},          {"sa", "san"},          {"si", "sin"},
    {"sk", "slk"},      {"sl", "slv"},      {"sd", "snd"},          {"es", "spa"},          {"sq", "sqi"},
    {"sr", "srp"},      {"sr-Latn", "srp_latn"}, {"su", "sun"},     {"sw", "swa"},          {"sv", "swe"},
    {"syr", "syr"},     {"ta", "tam"},      {"tt", "tat"},          {"te", "tel"},          {"tg", "tgk"},
    {"th", "tha"},      {"ti", "tir"},      {"to", "ton"},          {"tr", "tur"},          {"ug", "uig"},
    {"uk", "ukr"},      {"ur", "urd"},      {"uz", "uzb"},          {"uz-Cyrl", "uzb_cyrl"}, {"vi", "vie"},
    {"yi", "yid"},      {"yo", "yor"},
};

// Puts the engine name in front, as in "Tesseract-OCR: Erkennung fehlgeschlagen." The text is read
// as UTF-8 because the messages contain umlauts.
QString Message(const char* AText)
{
  return FvOcrEngineName() + QStringLiteral(": ") + QString::fromUtf8(AText);
}

// Tesseract's codes of the installed languages, looked up once: listing needs an initialised
// engine, so one is started on a language that comes with the program's packages.
const std::vector<std::string>& InstalledCodes()
{
  static std::once_flag once;
  static std::vector<std::string> codes;
  // The other callers wait until the list is complete, so the vector can be read without a lock
  // afterwards. Without the library it stays empty.
  std::call_once(once, [] {
    const TTesseract* t = Tesseract();
    if (!t) return;
    // The first data set that initialises is enough, since the engine then lists the others as
    // well. If none of the three does, the list stays empty for the life of the process and
    // recognition is refused.
    for (const char* probe : {"eng", "deu", "osd"}) {
      const TEngine api(t->Create());
      // The null data path leaves it to Tesseract where to look for its language data.
      if (t->Init(api.get(), nullptr, probe, tesseract::OEM_DEFAULT) != 0) continue;
      if (char** list = t->AvailableLanguages(api.get())) {
        // The codes are copied into strings before the array is released below.
        for (char** c = list; *c; ++c) codes.emplace_back(*c);
        t->DeleteTextArray(list);
      }
      t->End(api.get());
      break;
    }
  });
  return codes;
}

bool Installed(const QString& ACode)
{
  // Unknown tags arrive here as an empty code.
  if (ACode.isEmpty()) return false;
  const std::string code = ACode.toStdString();
  for (const std::string& c : InstalledCodes())
    if (c == code) return true;
  return false;
}

// The engine for ALanguage, else for the first of the user's languages (the default locale's)
// that is installed.
TEngine CreateEngine(const QString& ALanguage)
{
  // An unknown language and a known one without data are treated alike. With "tlh" the code is
  // empty, so the user's languages are tried in their order; "de-AT" among them gives "deu" if
  // that is installed.
  QString code = FvOcrTesseractCode(ALanguage);
  if (!Installed(code)) {
    code.clear();
    for (const QString& tag : QLocale().uiLanguages()) {
      const QString candidate = FvOcrTesseractCode(tag);
      if (Installed(candidate)) {
        code = candidate;
        break;
      }
    }
  }
  if (code.isEmpty()) throw Exception(Message("keine Erkennungssprache installiert."));
  // Installed() found languages, so the library is there.
  const TTesseract* t = Tesseract();
  TEngine api(t->Create());
  // Diagnostics would go to the terminal of the program.
  t->SetVariable(api.get(), "debug_file", "/dev/null");
  // Being listed does not guarantee that the data loads, so a failure here is reported as well;
  // the engine is released by its unique_ptr when the exception leaves.
  if (t->Init(api.get(), nullptr, code.toUtf8().constData(), tesseract::OEM_DEFAULT) != 0)
    throw Exception(Message("keine Erkennungssprache installiert."));
  // Lets the engine find columns and blocks itself; its default takes the image as one block of
  // text.
  t->SetPageSegMode(api.get(), tesseract::PSM_AUTO);
  return api;
}

}  // namespace

// Splits the tag into language, script and region, then looks for the language with its script
// before the language alone. "sr-Latn-RS" becomes "sr-Latn" and gives "srp_latn"; "de-Latn" has no
// row of its own and falls back to "de", so "deu".
QString FvOcrTesseractCode(const QString& ATag)
{
  // Locale names use an underscore, so "en_US" is split like "en-US".
  const QStringList parts = QString(ATag).replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'));
  const QString primary = parts.value(0).toLower();
  if (primary.isEmpty()) return {};
  // The C locale's language is English.
  if (primary == QLatin1String("c") || primary == QLatin1String("posix")) return QStringLiteral("eng");
  QString script;
  QString region;
  for (qsizetype i = 1; i < parts.size(); ++i) {
    // Subtags are told apart by length: four letters are a script, two a region, and the first of
    // each counts. The case is adjusted because the comparisons below are exact.
    if (parts[i].size() == 4 && script.isEmpty()) script = parts[i].left(1).toUpper() + parts[i].mid(1).toLower();
    else if (parts[i].size() == 2 && region.isEmpty()) region = parts[i].toUpper();
  }
  // The table has no row for plain "zh", so without a script Chinese would find nothing. "zh-TW"
  // becomes "zh-Hant", "zh-CN" and "zh" become "zh-Hans"; a script given in the tag wins over the
  // region.
  if (primary == QLatin1String("zh") && script.isEmpty())
    script = (region == QLatin1String("TW") || region == QLatin1String("HK") || region == QLatin1String("MO"))
                 ? QStringLiteral("Hant")
                 : QStringLiteral("Hans");
  const QString withScript = script.isEmpty() ? QString() : primary + QLatin1Char('-') + script;
  // Needs a pass of its own: "az" stands before "az-Cyrl" in the table, so a single pass testing
  // both forms would return "aze" for "az-Cyrl".
  for (const TLanguage& l : kLanguages)
    if (!withScript.isEmpty() && withScript == QLatin1String(l.Tag)) return QLatin1String(l.Code);
  for (const TLanguage& l : kLanguages)
    if (primary == QLatin1String(l.Tag)) return QLatin1String(l.Code);
  return {};
}

QString FvOcrLanguageTag(const QString& ACode)
{
  // The first matching row decides: "nor" gives "no", although "nb" and "nn" map to that code too.
  // Going from tag to code and back may therefore change the tag.
  for (const TLanguage& l : kLanguages)
    if (ACode == QLatin1String(l.Code)) return QLatin1String(l.Tag);
  return ACode;
}

void FvOcrFitSize(int32_t AWidth, int32_t AHeight, int32_t AMax, int32_t& ATargetWidth, int32_t& ATargetHeight)
{
  ATargetWidth = AWidth;
  ATargetHeight = AHeight;
  const int32_t longer = std::max(AWidth, AHeight);
  if (AMax > 0 && longer > AMax) {
    // Doubles keep the product from overflowing: 300000 * 10000 does not fit into int32_t. The
    // longer side comes out as exactly AMax, but a very thin image can lose its shorter side:
    // 20000 x 1 at 10000 gives 10000 x 0.
    ATargetWidth = int32_t(double(AWidth) * AMax / longer);
    ATargetHeight = int32_t(double(AHeight) * AMax / longer);
  }
}

bool FvOcrAvailable()
{
  // Orientation data alone does not count, because FvOcrLanguages leaves it out.
  return !FvOcrLanguages().isEmpty();
}

QStringList FvOcrLanguages()
{
  QStringList tags;
  // Codes with a slash, such as "script/Latin", name data in a subfolder and are left out too.
  for (const std::string& c : InstalledCodes()) {
    // Orientation detection and the equation model recognise no language.
    if (c == "osd" || c == "equ" || c.find('/') != std::string::npos) continue;
    tags << FvOcrLanguageTag(QString::fromStdString(c));
  }
  return tags;
}

QString FvOcrEngineName()
{
  return QStringLiteral("Tesseract-OCR");
}

TFvOcrWords FvOcrRecognizePixels(const QByteArray& APixels, int32_t AWidth, int32_t AHeight, const QString& ALanguage,
                                 int32_t ATimeoutMs, int32_t AMaxDimension, int32_t ADpi)
{
  TFvOcrWords result;
  // Comes before the pixel check, so a missing language is reported first, even for a bad image.
  const TEngine api = CreateEngine(ALanguage);
  const TTesseract* t = Tesseract();
  // Computed in 64 bits, since 30000 x 30000 x 4 is already beyond int32_t. A longer buffer is
  // accepted and its rest ignored.
  if (AWidth <= 0 || AHeight <= 0 || APixels.size() < int64_t(AWidth) * AHeight * 4)
    throw Exception(Message("Erkennung fehlgeschlagen."));
  int32_t w = 0, h = 0;
  FvOcrFitSize(AWidth, AHeight, AMaxDimension, w, h);
  // Catches an image so thin that scaling cut one side to 0, which would also divide by zero
  // below.
  if (w <= 0 || h <= 0) throw Exception(Message("Erkennung fehlgeschlagen."));
  // Nearest-neighbour fit and opaque RGB in one pass; without scaling a plain copy.
  QByteArray rgb(qsizetype(w) * h * 3, Qt::Uninitialized);
  const auto* src = reinterpret_cast<const uint8_t*>(APixels.constData());
  auto* dst = reinterpret_cast<uint8_t*>(rgb.data());
  for (int32_t i = 0; i < h; ++i) {
    // Maps a target row to its source row, rounding down. From 4000 to 2600 rows, row 1 reads
    // source row 1 and row 2 reads source row 3, so row 2 of the source is skipped. Without
    // scaling both are equal.
    const int64_t sy = std::min<int64_t>(AHeight - 1, int64_t(i) * AHeight / h);
    const uint8_t* row = src + sy * AWidth * 4;
    for (int32_t j = 0; j < w; ++j) {
      const int64_t sx = std::min<int64_t>(AWidth - 1, int64_t(j) * AWidth / w);
      const uint8_t* p = row + sx * 4;
      *dst++ = p[0];
      *dst++ = p[1];
      *dst++ = p[2];
    }
  }
  // Three bytes per pixel and w * 3 per line, without padding. The image must be set before the
  // resolution, which belongs to it. The resolution shrinks with the width: 300 dpi at 3000 pixels
  // scaled to 1950 is passed as 195.
  t->SetImage(api.get(), reinterpret_cast<const unsigned char*>(rgb.constData()), w, h, 3, w * 3);
  // Without it the engine guesses the resolution from the image, and at a wrong guess it splits
  // words after their first letter ("N ummer").
  if (ADpi > 0) t->SetSourceResolution(api.get(), std::max(1, int(std::lround(double(ADpi) * w / AWidth))));
  // The deadline makes the engine stop its own work: a recognition that takes too long is
  // cancelled, never left running behind the error.
  tesseract::ETEXT_DESC monitor;
  // The time counts from this call, so building the engine and scaling are not included.
  monitor.set_deadline_msecs(ATimeoutMs);
  const int rc = t->Recognize(api.get(), &monitor);
  // Tested before rc, so that running out of time gets its own message whatever Recognize
  // returned.
  if (monitor.deadline_exceeded()) throw Exception(Message("Zeitüberschreitung."));
  if (rc != 0) throw Exception(Message("Erkennung fehlgeschlagen."));
  // The boxes refer to this scaled size; a caller needs it to map them back to the original image.
  result.Width = w;
  result.Height = h;
  // Declared after api and so destroyed before it, as the iterator reads the engine's results.
  const std::unique_ptr<TessResultIterator, TIteratorDelete> it(t->GetIterator(api.get()));
  if (!it) return result;
  // The iterator already stands on the first word, so it is read before the first step forward.
  do {
    const std::unique_ptr<char, TTextDelete> text(t->IteratorText(it.get(), tesseract::RIL_WORD));
    int left = 0, top = 0, right = 0, bottom = 0;
    // continue jumps to the loop condition, so a word without text or box is skipped and the
    // iterator still moves on.
    if (!text || !t->BoundingBox(t->IteratorPage(it.get()), tesseract::RIL_WORD, &left, &top, &right, &bottom))
      continue;
    TFvOcrWord word;
    word.Text = QString::fromUtf8(text.get());
    word.Left = left;
    word.Top = top;
    word.Right = right;
    word.Bottom = bottom;
    result.Words.push_back(std::move(word));
  } while (t->IteratorNext(it.get(), tesseract::RIL_WORD));
  return result;
}
