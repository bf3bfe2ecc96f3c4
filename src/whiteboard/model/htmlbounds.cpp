#include "whiteboard/model/htmlbounds.h"

#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace ZB {

namespace {

// Elements that hold nothing, and elements whose end Qt's reader supplies when the next one
// starts: neither makes the nesting deeper, so neither is counted (their end tags neither).
bool isUncounted(QStringView name)
{
    static const char *const names[] = {
        "area", "base", "br", "col", "colgroup", "dd", "dt", "embed", "hr", "img", "input",
        "li", "link", "meta", "option", "p", "param", "source", "tbody", "td", "tfoot", "th",
        "thead", "tr", "wbr"};
    for (const char *n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char(':')
           || c == QLatin1Char('_');
}

// The character entities Qt's own writer uses, and numeric ones; anything else stays as it is.
QString decodedEntity(QStringView entity)
{
    if (entity == u"amp")
        return QStringLiteral("&");
    if (entity == u"lt")
        return QStringLiteral("<");
    if (entity == u"gt")
        return QStringLiteral(">");
    if (entity == u"quot")
        return QStringLiteral("\"");
    if (entity == u"apos")
        return QStringLiteral("'");
    if (entity == u"nbsp")
        return QString(QChar(0xA0));
    if (entity.startsWith(u'#')) {
        bool ok = false;
        const uint code = entity.size() > 1 && (entity[1] == u'x' || entity[1] == u'X')
                              ? entity.mid(2).toUInt(&ok, 16)
                              : entity.mid(1).toUInt(&ok, 10);
        if (ok && code > 0 && code <= 0x10FFFF && !QChar::isSurrogate(code))
            return QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
    }
    return QString();
}

// The text of an over-long HTML, without its tags, cut at the bound; as flat HTML.
QString textOnly(const QString &html, HtmlBoundsReport &report)
{
    QString text;
    const qsizetype n = html.size();
    qsizetype i = 0;
    bool inTag = false;
    QChar quote;
    while (i < n && text.size() < kMaxHtmlLength) {
        const QChar c = html.at(i);
        ++report.examined;
        if (inTag) {
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                inTag = false;
            }
            ++i;
            continue;
        }
        if (c == QLatin1Char('<')) {
            inTag = true;
            ++i;
            continue;
        }
        if (c == QLatin1Char('&')) {
            // Entities are short: look no further than their longest.
            const qsizetype semicolon =
                QStringView(html).mid(i + 1, 10).indexOf(QLatin1Char(';')) + i + 1;
            if (semicolon > i + 1) {
                const QString decoded = decodedEntity(QStringView(html).mid(i + 1, semicolon - i - 1));
                if (!decoded.isEmpty()) {
                    report.examined += semicolon - i;
                    text += decoded;
                    i = semicolon + 1;
                    continue;
                }
            }
        }
        text += c;
        ++i;
    }
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace

QString boundedHtml(const QString &html, HtmlBoundsReport *report)
{
    HtmlBoundsReport local;
    HtmlBoundsReport &r = report ? *report : local;
    r = HtmlBoundsReport();
    if (html.size() > kMaxHtmlLength) {
        r.reducedToText = true;
        return textOnly(html, r);
    }

    // One pass: each counted start tag opens a level, each end tag closes the latest level.
    // Tags of levels below the bound are left out, and so are the end tags that close them.
    QString out;
    std::vector<bool> kept;  // per open level: whether its start tag was written
    const qsizetype n = html.size();
    qsizetype i = 0;
    qsizetype copiedUpTo = 0;  // the input before this index is in `out` or was left out
    bool changed = false;
    while (i < n) {
        ++r.examined;
        if (html.at(i) != QLatin1Char('<') || i + 1 >= n) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        const bool closing = html.at(i + 1) == QLatin1Char('/');
        qsizetype nameStart = closing ? i + 2 : i + 1;
        if (nameStart >= n || !html.at(nameStart).isLetter()) {
            // Comments, declarations, instructions and a lone "<" open no level.
            ++i;
            continue;
        }
        qsizetype j = nameStart;
        while (j < n && isNameChar(html.at(j)))
            ++j;
        const QStringView name = QStringView(html).mid(nameStart, j - nameStart);
        // The end of the tag, past quoted attribute values.
        QChar quote;
        while (j < n) {
            const QChar c = html.at(j);
            ++r.examined;
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                break;
            }
            ++j;
        }
        const qsizetype end = j < n ? j + 1 : n;  // one past the tag
        const bool selfClosed = j < n && j > start && html.at(j - 1) == QLatin1Char('/');
        i = end;
        if (isUncounted(name) || selfClosed)
            continue;
        bool write = true;
        if (closing) {
            if (!kept.empty()) {
                write = kept.back();
                kept.pop_back();
            }
        } else {
            write = int(kept.size()) < kMaxHtmlDepth;
            kept.push_back(write);
            r.depth = std::max(r.depth, int(kept.size()));
        }
        if (!write) {
            if (!changed)
                out.reserve(html.size());
            changed = true;
            ++r.tagsDropped;
            out += QStringView(html).mid(copiedUpTo, start - copiedUpTo);
            copiedUpTo = end;
        }
    }
    if (!changed)
        return html;
    out += QStringView(html).mid(copiedUpTo);
    return out;
}

} // namespace ZB
