/*
 * Finds elements in a reply by plain text search and converts their content to text, numbers or
 * flags. FindElement does the searching for all the readers and returns a view into the caller's
 * text, so that text must outlive the view. The text, number and flag readers then decode the
 * content, while the raw and popping readers return it undecoded. Decoding builds a Qt document
 * only when the content is not plain.
 */
#include "api/replyelements.h"

#include <QTextDocumentFragment>
#include <QUrl>

namespace api {

namespace {

QString Tag(QStringView name, bool closing)
{
    QString tag;
    // Three more characters than the name: the two brackets and the slash.
    tag.reserve(name.size() + 3);
    tag += QLatin1Char('<');
    if (closing)
        tag += QLatin1Char('/');
    tag += name;
    tag += QLatin1Char('>');
    return tag;
}

// Content that the HTML conversion would hand back unchanged (apart from trimming): no markup,
// no character reference, no white space but single blanks, nothing Qt's text document treats
// as a separator or a frame mark.
bool IsPlainContent(QStringView content)
{
    QChar previous;
    for (const QChar c : content) {
        const char16_t u = c.unicode();
        if (u == u'<' || u == u'&' || u < 0x20 || (u >= 0x7f && u <= 0xa0))
            return false;
        if (u == u' ') {
            // "a b" is plain, "a  b" is not, since the HTML conversion would collapse the two
            // blanks into one.
            if (previous == QLatin1Char(' '))
                return false;
        } else if (c.isSpace() || (u >= 0xfdd0 && u <= 0xfdef) || u == 0xfffc || c.isSurrogate()
                   || u == 0xfeff || u == 0x200b) {
            return false;
        }
        previous = c;
    }
    return true;
}

} // namespace

ElementSpan FindElement(QStringView text, QStringView name)
{
    ElementSpan span;
    // An empty name would search for "<>" and "</>", so it is reported as not found.
    if (name.isEmpty())
        return span;
    const QString open = Tag(name, false);
    const QString close = Tag(name, true);
    const qsizetype openAt = text.indexOf(open);
    if (openAt < 0)
        return span;
    const qsizetype closeAt = text.indexOf(close);
    if (closeAt < 0)
        return span;
    const qsizetype start = openAt + open.size();
    span.found = true;
    // In "</a><a>x</a>" the closing tag is at 0 and the content would start at 7, so the content
    // is empty and end is 4. A caller that pops goes on from there and finds "x" next.
    span.content = closeAt > start ? text.mid(start, closeAt - start).trimmed() : QStringView();
    span.end = closeAt + close.size();
    return span;
}

QString DecodeElementContentSlow(QStringView content)
{
    return QTextDocumentFragment::fromHtml(content.toString()).toPlainText().trimmed();
}

QString DecodeElementContent(QStringView content)
{
    const QStringView trimmed = content.trimmed();
    if (IsPlainContent(trimmed))
        return trimmed.toString();
    // Untrimmed: Qt reads a reference without its semicolon differently at the very end of the
    // text ("&gt" decodes there, "&gt " does not).
    return DecodeElementContentSlow(content);
}

QString ElementText(QStringView name, QStringView text, const QString& fallback)
{
    const ElementSpan span = FindElement(text, name);
    // The fallback stands in for a missing element only; one that is present but empty gives an
    // empty text.
    if (!span.found)
        return fallback.trimmed();
    return DecodeElementContent(span.content);
}

int ElementInt(QStringView name, QStringView text, int fallback)
{
    const QString value = ElementText(name, text, QString()).toLower();
    // Here a missing and an empty element both give the fallback.
    if (value.isEmpty())
        return fallback;
    if (value == QLatin1String("false"))
        return 0;
    if (value == QLatin1String("true"))
        return 1;
    // An optional sign and decimal digits only, within the signed 32-bit range.
    qsizetype at = 0;
    if (value.front() == QLatin1Char('+') || value.front() == QLatin1Char('-'))
        at = 1;
    // A sign alone is no number.
    if (at == value.size())
        return fallback;
    for (qsizetype i = at; i < value.size(); ++i) {
        if (value.at(i) < QLatin1Char('0') || value.at(i) > QLatin1Char('9'))
            return fallback;
    }
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    // "-7" gives -7, while "2147483648" passes the digit check but overflows, so the fallback is
    // returned.
    return ok ? number : fallback;
}

bool ElementBool(QStringView name, QStringView text, bool fallback)
{
    const QString value = ElementText(name, text, QString()).toLower();
    if (value.isEmpty())
        return fallback;
    // Any other content, such as "yes" or "2", is false and does not give the fallback.
    return value == QLatin1String("true") || value == QLatin1String("1");
}

QString ElementRaw(QStringView name, QStringView text, const QString& fallback)
{
    const ElementSpan span = FindElement(text, name);
    if (!span.found)
        return fallback.trimmed();
    return span.content.toString();
}

QString PopElement(QStringView name, QString& rest)
{
    const ElementSpan span = FindElement(rest, name);
    if (!span.found)
        return QString();
    // Copied before the removal, because the span's content is a view into rest and would not
    // survive the change.
    QString content = span.content.toString();
    rest.remove(0, span.end);
    return content;
}

QStringView ElementCursor::Pop(QStringView name)
{
    const ElementSpan span = FindElement(m_text.mid(m_pos), name);
    if (!span.found)
        return QStringView();
    // The offset counts from the searched part, not from the whole text, so it is added: at
    // position 10, an end of 8 moves the cursor to 18.
    m_pos += span.end;
    return span.content;
}

QString UrlEncode(const QString& value)
{
    // Percent-encoded output is pure ASCII, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArray(), QByteArray()));
}

} // namespace api
