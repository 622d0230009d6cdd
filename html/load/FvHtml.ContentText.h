#pragma once
// Text helpers and word lists shared by the content units (tokens, paths, scores, story runs).

#include "html/dom/FvHtml.Text.h"

#include <QString>
#include <QStringView>

#include <initializer_list>

// A to Z lowered, nothing else.
QString ContentLowerAscii(QString AText);
// Every run of ASCII white space (tab, line feed, vertical tab, form feed, return, space) as one space.
QString CollapseAsciiSpaces(const QString& AText);

inline constexpr std::initializer_list<QStringView> kStoryWords = {
    u"article", u"story",   u"headline", u"hero",    u"lead",    u"intro", u"summary",
    u"standfirst", u"deck", u"kicker",   u"eyebrow", u"content", u"body",  u"primary"};
