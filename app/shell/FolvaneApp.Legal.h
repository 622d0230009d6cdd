#pragma once
// The legal texts and their acceptance, without widgets: the licence and usage terms and the
// general terms, shipped as versioned HTML fragments in the resource library ("LEGAL_INFO"
// with the versions, "LEGAL_<KEY>_<LANG>" with the texts). A normal start asks for acceptance
// whenever the shipped versions text differs from the one accepted; the acceptance is kept in
// the settings with its time and the digests of the texts the user could read. The dialog
// that shows the texts is a widget of the window library.
//
// Threads: UI thread (the settings store has no lock). Nothing here raises; a missing entry
// reads as empty text, so without "LEGAL_INFO" nothing needs accepting.

#include <QString>
#include <functional>

enum TfvLegalDoc { ldLicense, ldTerms };

// "lizenzbedingungen", "agb".
QString FvLegalDocKey(TfvLegalDoc ADoc);

// "key=version" for each document listed in "LEGAL_INFO", licence first, joined by ";".
QString FvLegalVersions();
// The language whose texts are shown for a language code (empty: the interface language):
// "de", the code itself when its licence text exists, else "en".
QString FvLegalLanguage(const QString& ACode);
// The document in the legal language of the code, else in German; empty when neither exists.
QString FvLegalHtml(TfvLegalDoc ADoc, const QString& ACode);
// "key=sha256(German)/lang:sha256(shown text);" for the licence, then the terms.
QString FvLegalDigests();

// The accepted versions ("rechtliches.akzeptiert"; empty when never accepted).
QString FvLegalAcceptedVersions();
bool FvLegalNeedsAcceptance();
// Sets the three acceptance settings; does not save the file.
void FvLegalRecordAcceptance();

// Where the texts come from: the resource library by default; tests give their own (empty
// function: back to the library).
using TfvLegalReader = std::function<QString(const QString& AEntry)>;
void FvLegalSetReader(TfvLegalReader AReader);
