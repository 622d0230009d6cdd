#pragma once
// A resolved style written as getComputedStyle writes the matching CSS properties ("12px",
// "rgb(r, g, b)"), for the developer command and for comparing with browsers. Pure.

#include "html/css/FvHtml.CssStyle.h"

#include <QString>
#include <QStringList>

class THtmlNode;

// The property names in output order.
QStringList HtmlComputedStyleProperties();
// One value per property of HtmlComputedStyleProperties.
QStringList HtmlComputedStyleValues(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
// {"tag": …, "id": …, "<property>": "<value>", …} on one line.
QString HtmlComputedStyleJson(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
// Every element of AHtml laid out at AWidth, one JSON line each, in document order.
QString HtmlComputedStylesOfDocument(const QString& AHtml, float AWidth);
