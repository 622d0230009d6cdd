#pragma once
// The headless signature commands: signing a PDF with a PKCS#12 digital ID, checking the
// signatures of a PDF, and loading the EU trusted list. Handlers of the runner's table (see
// FolvaneApp.Cli.h): they print through FvCliOut and return the exit code.

#include <QString>

// "--signieren <in> <out.pdf> <id.p12> <password|-> [bb|bt|blt|blta] [tsa-url]": signs the
// input at the level (B-B for any other word) and writes the whole signed file; "-" as the
// password reads it from the first line of standard input. Without arg 6 the time-stamp
// authority is the setting "sign.tsa" (empty by default). Prints "geschrieben: <out>" and the
// check of the written file. Exit 0; 2 when the level needs a time-stamp authority and none
// is named (checked before anything is read). Option "password" (the input's).
int FvCliSign();

// "--signaturen <in>": the signature report with online revocation checks. Exit 1 when a
// signature is invalid, else 0. Option "password".
int FvCliSignatures();

// "--eu-vertrauensliste [target.pem]": loads the EU trusted list into the file (default: the
// program's list) and prints "<n> Zertifikate". Exit 0.
int FvCliEuTrustList();

// The password argument of "--signieren": "-" reads one line from AInput (its line end
// dropped), any other text is the password itself.
QString FvCliPasswordArg(const QString& AArg, class QIODevice& AInput);
