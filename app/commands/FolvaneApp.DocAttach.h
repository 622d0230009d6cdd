#pragma once
// Embedded files of an open document as undoable changes: adding (replacing one of the same
// name) and removing, with the e-invoice view refreshed afterwards so that an attached invoice
// XML is recognised at once.
// Errors: Exception with the German messages below; document errors pass through. UI thread.

#include <QByteArray>
#include <QString>

class TfvDocument;

// Title, author, subject and keywords in the information dictionary and the XMP (an empty
// text empties the field), modification date updated; one undo step.
void FvSetMetadata(TfvDocument& ADoc, const QString& ATitle, const QString& AAuthor, const QString& ASubject,
                   const QString& AKeywords);

// The MIME type of an attachment by its extension (case ignored); "application/octet-stream"
// for anything not listed.
QString FvAttachmentMime(const QString& AFileName);
// Embeds AData under the file name part of AFileName, relationship Supplement, listed in AF.
void FvAddAttachment(TfvDocument& ADoc, const QString& AFileName, const QByteArray& AData, const QString& ADescription);
// Removes the embedded file AName; "Anhang "%s" nicht gefunden." when there is none (the
// change bracket was already open, so the step stays undoable).
void FvRemoveAttachment(TfvDocument& ADoc, const QString& AName);
