#pragma once
// ---- Fetching and decoding one image ----
// Turns one image key (a data URL, a file: URL, a local path or a remote URL) into a decoded
// bitmap and its natural size. Raster formats go through Qt's image readers (PNG, JPEG, GIF,
// WebP, BMP ...) with the size read first and the decode scaled to at most 2048 px a side and
// refused above the platform's allocation cap, so a small file declaring a huge size never
// allocates it. SVG is rasterised with QSvgRenderer after a bounded pre-scan (element count,
// `use` expansion and reference cycles). An animated GIF whose first frame is blank gets a
// later, meaningful frame instead.
//
// Ownership: every result is a new QImage owned by the caller (null: none). No state of its
// own; every routine is reentrant and may run on any thread (the image workers run it in
// parallel). Raises EhtmlImageDecodeError when bytes cannot be decoded (see each routine);
// the fetch's own errors (EhtmlLoadError, EfvNetError) pass through as well.

#include "html/load/FvHtml.BrowserResources.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>
#include <vector>

FV_DECLARE_EXCEPTION(EhtmlImageDecodeError, Exception);

// Why FetchAndDecodeImage gave what it gave; a caller decides with it whether to back off.
enum THtmlImageFetchOutcome {
  hifoNone = 0,      // an empty key, a malformed data URL or a key naming nothing fetchable
  hifoDecoded,       // a bitmap came back
  hifoBlocked,       // a local key asked for by a document that may not read local files
  hifoDeferred,      // a remote key while no remote fetch is installed: shown as a placeholder
  hifoFailed         // fetched, but nothing usable (empty, refused, undecodable SVG data URL)
};

// How resource keys are fetched: the loader's FetchBytes shape (bytes, final URL, MIME type).
// ARequesterBaseUrl is empty for documents allowed to read local files.
using THtmlImageResourceFetch =
    std::function<bool(const QString& AUrl, QByteArray& ABytes, QString& AFinalUrl, QString& AMimeType,
                       const THtmlBrowserCancelQuery& ACancelQuery)>;

// Installs the fetch of remote (http, https) keys, by default the shared resource loader's
// FetchBytes (image kind); an empty function removes it, and remote keys then stay placeholders
// (hifoDeferred). Viewers ask for remote keys only while they allow remote images. Local keys are always read by the shared resource loader.
// Call before the image workers start (not synchronised against running fetches).
void SetHtmlRemoteImageFetch(THtmlImageResourceFetch AFetch);
bool HasHtmlRemoteImageFetch();
// The installed fetch, for a caller that puts it back after replacing it.
THtmlImageResourceFetch HtmlRemoteImageFetch();

// Tests only: replaces the fetch of every resource key (local ones too); empty restores the
// shared loader.
void SetHtmlImageResourceFetchForTests(THtmlImageResourceFetch AFetch);

// The decoded bitmap (at most 2048 px a side) or null. AAllowLocal: false for documents whose
// own base is remote, whose bare paths and file: URLs then give hifoBlocked. ANaturalSize: the
// size before the 2048-pixel limit (the rasterised size for SVG), 0 x 0 without a bitmap.
// ADurable: the bytes came from or went into the persistent image cache (always false while
// that cache is off; FvHtml.Viewer.PersistentImageCache.h). ACancelQuery goes to the fetch unchanged. AOutcome, when
// given, says why. Raises for undecodable raster bytes and passes the fetch's exceptions on,
// each after one log line.
QImage FetchAndDecodeImage(const QString& AKey, bool AAllowLocal, QSizeF& ANaturalSize, bool& ADurable,
                           const THtmlBrowserCancelQuery& ACancelQuery = {}, THtmlImageFetchOutcome* AOutcome = nullptr);

// Raster bytes to a bitmap scaled to at most 2048 px a side; ANaturalSize (when given) gets the
// size the image declares. Null for empty bytes; raises EhtmlImageDecodeError when no codec
// decodes the bytes or the image is over the allocation cap. A GIF with a blank first frame
// gives its animated poster instead.
QImage DecodeRasterImage(const QByteArray& ABytes, QSizeF* ANaturalSize = nullptr);
// SVG bytes rasterised at their intrinsic size (300 x 150 px where the root gives none),
// clamped to 1..2048 px a side; null when the bytes are no usable SVG or are over the budget.
QImage RasterizeSvgImage(const QByteArray& ABytes);
// The intrinsic size RasterizeSvgImage would use, before clamping; false when no SVG root.
bool TryGetSvgIntrinsicSize(const QByteArray& ABytes, QSizeF& ASize);
// "GIF87a" or "GIF89a" at the start of more than 5 bytes.
bool IsGifData(const QByteArray& ABytes);
// Contrast on a sparse grid: a luminance range of at least 12 or an alpha range of at least 24.
bool HasMeaningfulImageContent(const QImage& ABitmap);
// The last meaningful of up to five frames sampled over the animation's first second; null
// when the GIF is static, has no duration or shows no contrast in any sample.
QImage ExtractAnimatedGifPoster(const QByteArray& ABytes);

// The GIF's frame delays in seconds, read from its blocks without decoding (at most AMaxFrames
// frames; false when the bytes are no GIF). Exposed for the poster's sample times and tests.
bool ReadGifFrameDelays(const QByteArray& ABytes, std::vector<double>& ADelays, int AMaxFrames = 100000);
// The poster's sample times for an animation of ADuration seconds (empty when not above 0).
std::vector<double> AnimatedPosterSampleTimes(double ADuration);
