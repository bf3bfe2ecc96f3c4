#pragma once

// Turns the plain text of a chat line into the HTML the chat view shows: web addresses become
// links, "<" and ">" are escaped, emoticon codes become pictures, and a sender's name, the kind
// of line and a colour make one display line. Lines travel as plain text; each receiver
// formats them for its own view. GUI thread (the emoticons switch is not guarded).

#include <QList>
#include <QString>
#include <QStringList>

enum class ChatLineKind : int {
    Public = 0,     // the sender's name, the sender's colour
    Private = 1,    // the sender's name in italics, red
    PrivateTo = 2,  // "Privately to <name>" in italics, red
    PublicCopy = 3, // "<name> (publicly)", the sender's colour
};

// What a display line needs of its sender.
struct ChatSender {
    QString displayName;
    // Six hexadecimal digits without "#".
    QString chatColour;
};

class ChatFormatter
{
public:
    // Where a web address stands in a text: its characters [start, start + length) and its
    // number (from 1) in the list of distinct addresses.
    struct UrlMatch {
        qsizetype start = 0;
        qsizetype length = 0;
        int number = 0;
    };

    bool Emoticons() const { return m_emoticons; }
    void SetEmoticons(bool on) { m_emoticons = on; }

    // The HTML form of a plain text: links, escaping and emoticons.
    QString FormatText(const QString& text) const;

    // Builds one display line into out and returns 0; with a null sender, out is the
    // translated "Chat from unknown removed" and the result 1. With raw the text is put in as
    // it is (it must already be safe HTML); otherwise it goes through FormatText. The sender's
    // name always does.
    int FormatLine(QString& out, const ChatSender* sender, const QString& text, ChatLineKind kind, bool raw) const;

    // Every form of line break (LF, CR LF, CR, <br/>, <br />) becomes "<br />\r\n"; runs of
    // breaks collapse as the chat has always collapsed them.
    static QString NormalizeLineBreaks(const QString& html);

    // The distinct web addresses of a text (ftp, http or https, up to a blank, a double quote,
    // CR, tab, LF, "<" or the end) in order of first appearance, and, in matches, every place
    // where one stands. Logs "Chat URL n: address" once per distinct address.
    static QStringList ExtractUrls(const QString& text, QList<UrlMatch>* matches);

    // The emoticon pass over an escaped text; the text unchanged while the switch is off.
    QString ApplyEmoticons(const QString& text) const;
    // Replaces every occurrence of each of the blank-separated codes by the picture.
    static QString ReplaceEmoticon(const QString& text, const QString& image, const QString& title,
                                   const QString& codes);
    // The link element of one address, which is shown as typed.
    static QString LinkUrl(const QString& address);

private:
    // A stretch of text between addresses: escaped, then the emoticon pass.
    QString FormatPlain(const QString& text) const;

    bool m_emoticons = true;
};
