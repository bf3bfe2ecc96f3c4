#include "whiteboard/model/htmlbounds.h"

#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace ZB {

namespace {

// How an element is rebuilt.
enum ElementKind : unsigned {
    Inline = 0,
    Block = 1,       // ends a paragraph's search for the paragraph it closes
    Void = 2,        // holds nothing: written as <name ... /> and never opened
    KeepContent = 4, // its content is kept only when it is a flat style sheet (style)
    DropContent = 8, // its content is never shown (script, title)
};

struct Element
{
    const char *name;
    unsigned kind;
};

// The elements a text item can use: what Qt's rich-text reader knows and shows. Others lose their
// tags and keep their text, as Qt's reader treats them.
constexpr Element kElements[] = {
    {"a", Inline},          {"address", Block},     {"b", Inline},         {"big", Inline},
    {"blockquote", Block},  {"body", Block},        {"br", Void},          {"caption", Block},
    {"center", Block},      {"cite", Inline},       {"code", Inline},      {"dd", Block},
    {"del", Inline},        {"dfn", Inline},        {"div", Block},        {"dl", Block},
    {"dt", Block},          {"em", Inline},         {"font", Inline},      {"h1", Block},
    {"h2", Block},          {"h3", Block},          {"h4", Block},         {"h5", Block},
    {"h6", Block},          {"head", Block},        {"hr", Void},          {"html", Block},
    {"i", Inline},          {"img", Void},          {"ins", Inline},       {"kbd", Inline},
    {"li", Block},          {"meta", Void},         {"nobr", Inline},      {"ol", Block},
    {"p", Block},           {"pre", Block},         {"qt", Block},         {"s", Inline},
    {"samp", Inline},       {"script", DropContent},{"small", Inline},     {"span", Inline},
    {"strike", Inline},     {"strong", Inline},     {"style", KeepContent},{"sub", Inline},
    {"sup", Inline},        {"table", Block},       {"tbody", Block},      {"td", Block},
    {"tfoot", Block},       {"th", Block},          {"thead", Block},      {"title", DropContent},
    {"tr", Block},          {"tt", Inline},         {"u", Inline},         {"ul", Block},
    {"var", Inline},
};
constexpr int kElementCount = int(sizeof(kElements) / sizeof(kElements[0]));

// The attributes a text item can use; the rest are left out.
constexpr const char *kAttributes[] = {
    "align", "alt", "bgcolor", "border", "cellpadding", "cellspacing", "charset", "class",
    "color", "colspan", "content", "dir", "face", "height", "href", "name", "nowrap", "rowspan",
    "size", "src", "start", "style", "title", "type", "valign", "value", "width"};

int elementIndex(QStringView name)
{
    for (int i = 0; i < kElementCount; ++i)
        if (name.compare(QLatin1String(kElements[i].name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool is(int element, const char *name)
{
    return element >= 0 && qstrcmp(kElements[element].name, name) == 0;
}

bool isKnownAttribute(QStringView name)
{
    for (const char *a : kAttributes)
        if (name.compare(QLatin1String(a), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char(':')
           || c == QLatin1Char('_');
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
           || c == QLatin1Char('\r') || c == QLatin1Char('\f');
}

// Pictures are read only from data the text carries or from the program's own resources (what
// the text item's document resolves); any other source would make a reader open files.
bool isResolvablePicture(QStringView source)
{
    const QStringView s = source.trimmed();
    return s.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)
           || s.startsWith(QLatin1String("qrc:"), Qt::CaseInsensitive)
           || s.startsWith(QLatin1String(":/"));
}

// A style sheet is kept when it is a flat list of rules such as Qt's editor writes (for blanks
// and list markers): no at-rules, no functions, no nested blocks, so reading it costs no more
// than its length and it loads nothing.
bool isFlatStyleSheet(QStringView css)
{
    int braces = 0;
    for (const QChar c : css) {
        if (c == QLatin1Char('@') || c == QLatin1Char('(') || c == QLatin1Char('<'))
            return false;
        if (c == QLatin1Char('{') && ++braces > 1)
            return false;
        if (c == QLatin1Char('}') && --braces < 0)
            return false;
    }
    return braces == 0;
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

// Writes the HTML anew, element by element, from what it reads: only known elements and
// attributes, every element closed explicitly in the order it was opened, no deeper than
// kMaxHtmlDepth. Qt's reader then has no broken nesting to repair: it finds each end tag at the
// top of what is open, and its work is proportional to the length.
class Rebuilder
{
public:
    Rebuilder(const QString &html, HtmlBoundsReport &report)
        : m_in(html), m_report(report)
    {
        m_out.reserve(html.size() + 64);
    }

    QString run()
    {
        const qsizetype n = m_in.size();
        qsizetype textStart = 0;
        qsizetype i = 0;
        while (i < n) {
            if (m_in.at(i) != QLatin1Char('<')) {
                ++i;
                continue;
            }
            const QChar next = i + 1 < n ? m_in.at(i + 1) : QChar();
            const bool endTag = next == QLatin1Char('/');
            const bool markup = next.isLetter() || endTag || next == QLatin1Char('!')
                                || next == QLatin1Char('?');
            if (!markup) {
                // A lone "<" is text, written so that no reader takes it for a tag.
                m_out += QStringView(m_in).mid(textStart, i - textStart);
                m_out += QLatin1String("&lt;");
                textStart = ++i;
                continue;
            }
            m_out += QStringView(m_in).mid(textStart, i - textStart);
            if (next == QLatin1Char('!') || next == QLatin1Char('?'))
                i = declaration(i);
            else if (endTag)
                i = closeTag(i);
            else
                i = openTag(i);
            textStart = i;
        }
        m_out += QStringView(m_in).mid(textStart);
        while (!m_open.empty())
            pop();
        // The reading never steps back: each character was looked at once.
        m_report.examined = n;
        return m_out;
    }

private:
    // One past the ">" that ends the tag starting at `from`, past quoted values; `n` if none.
    qsizetype tagEnd(qsizetype from) const
    {
        const qsizetype n = m_in.size();
        QChar quote;
        qsizetype j = from;
        for (; j < n; ++j) {
            const QChar c = m_in.at(j);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                return j + 1;
            }
        }
        return n;
    }

    // Comments and instructions are left out; a document type declaration, which Qt's editor
    // writes first, stays as it is.
    qsizetype declaration(qsizetype at)
    {
        const QStringView rest = QStringView(m_in).mid(at);
        if (rest.startsWith(QLatin1String("<!--"))) {
            const qsizetype close = rest.indexOf(QLatin1String("-->"), 4);
            const qsizetype end = close < 0 ? m_in.size() : at + close + 3;
            return end;
        }
        const qsizetype close = rest.indexOf(QLatin1Char('>'));
        const qsizetype end = close < 0 ? m_in.size() : at + close + 1;
        const QStringView whole = QStringView(m_in).mid(at, end - at);
        if (close >= 0 && whole.startsWith(QLatin1String("<!doctype"), Qt::CaseInsensitive)
            && whole.indexOf(QLatin1Char('<'), 1) < 0)
            m_out += whole;
        else
            ++m_report.tagsDropped;
        return end;
    }

    qsizetype closeTag(qsizetype at)
    {
        qsizetype j = at + 2;
        while (j < m_in.size() && isNameChar(m_in.at(j)))
            ++j;
        const int element = elementIndex(QStringView(m_in).mid(at + 2, j - at - 2));
        const qsizetype end = tagEnd(j);
        if (element < 0 || (kElements[element].kind & Void)) {
            ++m_report.tagsDropped;
            return end;
        }
        if (m_overflow > 0) {
            // It closes one of the levels left out for their depth.
            --m_overflow;
            ++m_report.tagsDropped;
            return end;
        }
        const int level = openLevel(element, int(m_open.size()));
        if (level < 0) {
            // It closes nothing that is open.
            ++m_report.tagsDropped;
            return end;
        }
        // It closes its element and whatever was left open inside it.
        popTo(level);
        return end;
    }

    qsizetype openTag(qsizetype at)
    {
        qsizetype j = at + 1;
        while (j < m_in.size() && isNameChar(m_in.at(j)))
            ++j;
        const int element = elementIndex(QStringView(m_in).mid(at + 1, j - at - 1));
        // The attributes, read up to the tag's end.
        QString attributes;
        const qsizetype n = m_in.size();
        bool selfClosed = false;
        bool ended = false;
        while (j < n) {
            const QChar c = m_in.at(j);
            if (isBlank(c)) {
                ++j;
                continue;
            }
            if (c == QLatin1Char('>')) {
                ended = true;
                ++j;
                break;
            }
            if (c == QLatin1Char('/')) {
                selfClosed = j + 1 < n && m_in.at(j + 1) == QLatin1Char('>');
                ++j;
                continue;
            }
            selfClosed = false;
            const qsizetype nameStart = j;
            while (j < n && !isBlank(m_in.at(j)) && m_in.at(j) != QLatin1Char('=')
                   && m_in.at(j) != QLatin1Char('>') && m_in.at(j) != QLatin1Char('/'))
                ++j;
            if (j == nameStart) {
                // A stray "=" or quote where a name belongs.
                ++j;
                continue;
            }
            const QStringView name = QStringView(m_in).mid(nameStart, j - nameStart);
            qsizetype k = j;
            while (k < n && isBlank(m_in.at(k)))
                ++k;
            bool hasValue = false;
            QStringView value;
            if (k < n && m_in.at(k) == QLatin1Char('=')) {
                hasValue = true;
                ++k;
                while (k < n && isBlank(m_in.at(k)))
                    ++k;
                if (k < n && (m_in.at(k) == QLatin1Char('"') || m_in.at(k) == QLatin1Char('\''))) {
                    const QChar quote = m_in.at(k);
                    const qsizetype close = m_in.indexOf(quote, k + 1);
                    const qsizetype valueEnd = close < 0 ? n : close;
                    value = QStringView(m_in).mid(k + 1, valueEnd - k - 1);
                    k = close < 0 ? n : close + 1;
                } else {
                    const qsizetype valueStart = k;
                    while (k < n && !isBlank(m_in.at(k)) && m_in.at(k) != QLatin1Char('>'))
                        ++k;
                    value = QStringView(m_in).mid(valueStart, k - valueStart);
                }
                j = k;
            }
            if (element < 0 || !isKnownAttribute(name)
                || (name.compare(QLatin1String("src"), Qt::CaseInsensitive) == 0
                    && !isResolvablePicture(value)))
                continue;
            attributes += QLatin1Char(' ');
            attributes += name.toString().toLower();
            if (hasValue) {
                attributes += QLatin1String("=\"");
                for (const QChar c : value) {
                    if (c == QLatin1Char('"'))
                        attributes += QLatin1String("&quot;");
                    else if (c == QLatin1Char('<'))
                        attributes += QLatin1String("&lt;");
                    else
                        attributes += c;
                }
                attributes += QLatin1Char('"');
            }
        }
        if (element < 0) {
            ++m_report.tagsDropped;
            return j;
        }
        const unsigned kind = kElements[element].kind;
        if (kind & (KeepContent | DropContent))
            return rawContent(element, attributes, ended && !selfClosed ? j : -1, j);
        if (kind & Void) {
            m_out += QLatin1Char('<') + QLatin1String(kElements[element].name) + attributes
                     + QLatin1String(" />");
            return j;
        }
        if (!placeInContext(element)) {
            ++m_report.tagsDropped;
            return j;
        }
        if (int(m_open.size()) >= kMaxHtmlDepth) {
            if (!selfClosed) {
                ++m_overflow;
                m_report.depth = std::max(m_report.depth, int(m_open.size() + m_overflow));
            }
            ++m_report.tagsDropped;
            return j;
        }
        m_out += QLatin1Char('<') + QLatin1String(kElements[element].name) + attributes
                 + QLatin1Char('>');
        m_open.push_back(element);
        m_report.depth = std::max(m_report.depth, int(m_open.size()));
        if (selfClosed)
            pop();
        return j;
    }

    // A style sheet's or a script's content runs to its end tag; only a flat style sheet is kept.
    qsizetype rawContent(int element, const QString &attributes, qsizetype contentStart,
                         qsizetype tagEndAt)
    {
        if (contentStart < 0)
            return tagEndAt;
        const QString endTag = QLatin1String("</") + QLatin1String(kElements[element].name);
        const qsizetype close = m_in.indexOf(endTag, contentStart, Qt::CaseInsensitive);
        const qsizetype contentEnd = close < 0 ? m_in.size() : close;
        const qsizetype end = close < 0 ? m_in.size() : tagEnd(close);
        const QStringView content = QStringView(m_in).mid(contentStart, contentEnd - contentStart);
        if ((kElements[element].kind & KeepContent) && isFlatStyleSheet(content)) {
            m_out += QLatin1Char('<') + QLatin1String(kElements[element].name) + attributes
                     + QLatin1Char('>');
            m_out += content;
            m_out += endTag + QLatin1Char('>');
        } else {
            ++m_report.tagsDropped;
        }
        return end;
    }

    // The deepest open level holding one of the elements, searched down to `below`; -1 if none.
    int openLevel(int element, int below) const
    {
        for (int level = std::min(below, int(m_open.size())) - 1; level >= 0; --level)
            if (m_open[size_t(level)] == element)
                return level;
        return -1;
    }

    // The deepest open level whose element is one of the names given; -1 if none.
    int openLevelOf(std::initializer_list<const char *> names) const
    {
        for (int level = int(m_open.size()) - 1; level >= 0; --level)
            for (const char *name : names)
                if (is(m_open[size_t(level)], name))
                    return level;
        return -1;
    }

    // Closes what Qt's reader would close before the element, and says whether the element has a
    // place: cells belong in rows, rows and row groups in tables, terms in definition lists.
    bool placeInContext(int element)
    {
        auto closeAbove = [this](int level) {
            popTo(level + 1);
            return true;
        };
        if (is(element, "td") || is(element, "th")) {
            const int row = openLevelOf({"tr"});
            return row >= 0 && row > openLevelOf({"table"}) && closeAbove(row);
        }
        if (is(element, "tr")) {
            const int group = openLevelOf({"table", "thead", "tbody", "tfoot"});
            return group >= 0 && closeAbove(group);
        }
        if (is(element, "thead") || is(element, "tbody") || is(element, "tfoot")
            || is(element, "caption")) {
            const int table = openLevelOf({"table"});
            return table >= 0 && closeAbove(table);
        }
        if (is(element, "dt")) {
            const int list = openLevelOf({"dl"});
            return list >= 0 && closeAbove(list);
        }
        if (is(element, "dd")) {
            const int list = openLevelOf({"dl", "dt"});
            return list >= 0 && closeAbove(list);
        }
        if (is(element, "body")) {
            // Outside every head, however many are open.
            for (int head = openLevelOf({"head"}); head >= 0; head = openLevelOf({"head"}))
                popTo(head);
            return true;
        }
        if (is(element, "p")) {
            // A paragraph ends the paragraph it is in, and the inline elements open inside it.
            for (int level = int(m_open.size()) - 1; level >= 0; --level) {
                const int open = m_open[size_t(level)];
                if (!(kElements[open].kind & Block))
                    continue;
                if (is(open, "p"))
                    popTo(level);
                break;
            }
        }
        // Paragraphs and list items do not hold one of their own kind directly.
        if ((is(element, "p") || is(element, "li")) && !m_open.empty() && m_open.back() == element)
            pop();
        return true;
    }

    void pop()
    {
        m_out += QLatin1String("</") + QLatin1String(kElements[m_open.back()].name)
                 + QLatin1Char('>');
        m_open.pop_back();
    }

    void popTo(int levels)
    {
        while (int(m_open.size()) > levels)
            pop();
    }

    const QString &m_in;
    HtmlBoundsReport &m_report;
    QString m_out;
    std::vector<int> m_open; // the elements written and not yet closed, outermost first
    qsizetype m_overflow = 0; // levels opened beyond kMaxHtmlDepth and left out
};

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
    return Rebuilder(html, r).run();
}

} // namespace ZB
