#pragma once

// Readers of the web service's element-only replies.
//
// A reply is text of nested elements "<name>content</name>" without attributes. It is searched
// as plain text, not parsed as a document: the first opening tag of a name and the first
// closing tag of that name (both searched from the start of the text, exactly and
// case-sensitively) delimit an element, whose content is the text between them, trimmed. When
// the first closing tag stands before the end of the first opening tag, the element is present
// with empty content. Every reader is pure, total and linear in the text it searches; outside
// input cannot make it fail.
//
// Decoding follows the HTML rules of Qt's document fragments (character references decoded,
// markup dropped, white space collapsed). Content without markup, references or runs of white
// space, which is almost every field, is taken as it stands without building a document; the
// fuzz target checks that both ways agree.

#include <QString>
#include <QStringView>

namespace api {

// Where an element of `name` stands in `text`: its trimmed content, and the offset just past
// its closing tag. found is false when either tag is missing.
struct ElementSpan
{
    bool found = false;
    QStringView content;
    qsizetype end = 0;
};
ElementSpan FindElement(QStringView text, QStringView name);

// HTML content to plain text, trimmed (see above).
QString DecodeElementContent(QStringView content);
// The same through Qt's document fragment every time; the reference for the fast path.
QString DecodeElementContentSlow(QStringView content);

QString ElementText(QStringView name, QStringView text, const QString& fallback);
int ElementInt(QStringView name, QStringView text, int fallback);
bool ElementBool(QStringView name, QStringView text, bool fallback);
QString ElementRaw(QStringView name, QStringView text, const QString& fallback);
// The trimmed, undecoded content of the first element `name` in `rest`, which then loses
// everything up to and including that element's closing tag; empty (rest unchanged) when
// there is none.
QString PopElement(QStringView name, QString& rest);

// Takes repeated elements off a text one by one without copying the rest each time: the same
// results as PopElement on a shrinking copy, in time linear in the text.
class ElementCursor
{
public:
    explicit ElementCursor(QStringView text) : m_text(text) {}
    // The content of the next element `name`, empty when there is none (the cursor then stays).
    QStringView Pop(QStringView name);
    QStringView Rest() const { return m_text.mid(m_pos); }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

// RFC 3986 percent-encoding of the UTF-8 bytes: only A-Z a-z 0-9 - . _ ~ stay as they are.
QString UrlEncode(const QString& value);

} // namespace api
