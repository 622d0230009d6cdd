/*
 * Builds the HTML of the chat out of plain text and finished fragments. Question, chat text, link
 * target and caption are escaped here, while the page frame, the style sheet and the turns are
 * inserted as they are. Links come out side by side, and ChatJoinLinks later puts the separators
 * between them.
 */
#include "app/help/ombHelp.Renderer.h"

#include "app/help/ombHelp.Types.h"

namespace {

bool IsTrimmed(QChar c) { return c.unicode() <= 0x20; }

// Removes only units up to U+0020, so a no-break space at the edge stays.
QString TrimControls(QStringView s)
{
  qsizetype a = 0, b = s.size();
  while (a < b && IsTrimmed(s[a])) ++a;
  while (b > a && IsTrimmed(s[b - 1])) --b;
  return s.mid(a, b - a).toString();
}

}  // namespace

QString ChatQuestionHtml(const QString& AQuestion)
{
  return QStringLiteral("<div class=\"chat-q\"><p>") + HtmlEscape(AQuestion) + QStringLiteral("</p></div>");
}

QString ChatTextHtml(const QString& AText)
{
  QString text = AText;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Texts may also carry a line break as the two characters backslash and "n".
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  QString out;
  bool list = false;
  for (const QString& line : text.split(u'\n')) {
    const QString trimmed = TrimControls(line);
    if (trimmed.isEmpty()) continue;
    qsizetype lead = 0;
    while (lead < line.size() && line[lead] == u' ') ++lead;
    // A bullet after optional blanks makes a list item. Neighbouring items share one list, and
    // empty lines, skipped above, do not end it.
    if (lead < line.size() && line[lead] == QChar(0x2022)) {
      if (!list) {
        out += QStringLiteral("<ul>");
        list = true;
      }
      out += QStringLiteral("<li>") + HtmlEscape(TrimControls(QStringView(line).mid(lead + 1))) + QStringLiteral("</li>");
    } else {
      if (list) {
        out += QStringLiteral("</ul>");
        list = false;
      }
      out += QStringLiteral("<p>") + HtmlEscape(trimmed) + QStringLiteral("</p>");
    }
  }
  // A text that ends with a bullet still has its list open.
  if (list) out += QStringLiteral("</ul>");
  return out;
}

QString ChatLinkHtml(const QString& AScheme, const QString& ATarget, const QString& ACaption)
{
  return QStringLiteral("<a href=\"") + AScheme + u':' + HtmlEscape(ATarget) + QStringLiteral("\">") +
         HtmlEscape(ACaption) + QStringLiteral("</a>");
}

QString ChatJoinLinks(const QString& AHtml)
{
  QString s = AHtml;
  // The separator breaks the searched sequence, so a second pass changes nothing.
  s.replace(QStringLiteral("</a><a href="), QStringLiteral("</a> \u00B7 <a href="));
  return s;
}

QString ChatPageHtml(const QString& AHeadHtml, const QString& AStyleSheet, const QStringList& ATurns)
{
  QString s = QStringLiteral("<html><head>") + AHeadHtml + QStringLiteral("<style>") + AStyleSheet +
              QStringLiteral("</style></head><body>");
  for (const QString& t : ATurns) s += t;
  return s + QStringLiteral("</body></html>");
}
