#pragma once
// The fixed pieces of the chat page: the question bubble, chat text as paragraphs and bullet
// lists, chat links, the separator between adjacent links and the page frame.

#include <QString>
#include <QStringList>

QString ChatQuestionHtml(const QString& AQuestion);
QString ChatTextHtml(const QString& AText);
// The scheme goes in as it is; target and caption are escaped.
QString ChatLinkHtml(const QString& AScheme, const QString& ATarget, const QString& ACaption);
QString ChatJoinLinks(const QString& AHtml);
QString ChatPageHtml(const QString& AHeadHtml, const QString& AStyleSheet, const QStringList& ATurns);
