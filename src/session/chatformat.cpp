#include "session/chatformat.h"

#include "foundation/log.h"
#include "session/emoticons.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// The chat dock's texts share one translation context.
struct ChatDockTexts
{
    Q_DECLARE_TR_FUNCTIONS(ChatDockWidget)
};

} // namespace

QStringList ChatFormatter::ExtractUrls(const QString& text, QList<UrlMatch>* matches)
{
    // Lower-case schemes only; an address ends at a blank, a double quote, CR, tab, LF or "<".
    static const QRegularExpression pattern(QStringLiteral("((ftp|http|https)://[^ \"\r\t\n<]+)"));
    QStringList urls;
    if (matches)
        matches->clear();
    // Each address is taken where it stands, so a shorter address never eats the start of a
    // longer one and no placeholder text can be confused with what the user typed.
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString address = match.captured(1);
        if (address.isEmpty())
            break;
        qsizetype index = urls.indexOf(address);
        if (index < 0) {
            urls.append(address);
            index = urls.size() - 1;
            LogMessage(QStringLiteral("Chat URL %1: %2").arg(urls.size()).arg(address), 0);
        }
        if (matches)
            matches->append(UrlMatch{match.capturedStart(1), match.capturedLength(1), int(index) + 1});
    }
    return urls;
}

QString ChatFormatter::LinkUrl(const QString& address)
{
    return QStringLiteral("<a href=\"") + address + QStringLiteral("\">") + address + QStringLiteral("</a>");
}

QString ChatFormatter::ReplaceEmoticon(const QString& text, const QString& image, const QString& title,
                                       const QString& codes)
{
    QString out = text;
    const QStringList parts = codes.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& code : parts) {
        const QString picture = QStringLiteral("<img src=\"") + EmoticonFolder() + image + QStringLiteral(".png\" alt=\"")
            + code + QStringLiteral("\" title=\"") + title + QStringLiteral("\" />");
        out.replace(code, picture, Qt::CaseSensitive);
    }
    return out;
}

QString ChatFormatter::ApplyEmoticons(const QString& text) const
{
    if (!m_emoticons)
        return text;
    // The codes in the table's order with their pictures, built once: a line is cut into a
    // stretch per address, and building every picture again for each stretch cost a long line
    // of addresses far more than the line itself.
    struct Code {
        QString code;
        QString picture;
    };
    static const QList<Code> codes = [] {
        QList<Code> out;
        for (const EmoticonRow& row : EmoticonTable()) {
            const QString codesText = QLatin1String(row.codes);
            for (const QString& code : codesText.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                out.append({code, ReplaceEmoticon(code, QLatin1String(row.image), QLatin1String(row.title), code)});
        }
        return out;
    }();
    QString out = text;
    for (const Code& code : codes)
        if (out.contains(code.code))
            out.replace(code.code, code.picture, Qt::CaseSensitive);
    return out;
}

QString ChatFormatter::FormatPlain(const QString& text) const
{
    QString escaped = text;
    // Only the two characters that open and close markup; "&" and quotes stay as typed.
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return ApplyEmoticons(escaped);
}

QString ChatFormatter::FormatText(const QString& text) const
{
    QList<UrlMatch> matches;
    const QStringList urls = ExtractUrls(text, &matches);
    QString out;
    qsizetype pos = 0;
    for (const UrlMatch& match : matches) {
        out += FormatPlain(text.mid(pos, match.start - pos));
        out += LinkUrl(urls.at(match.number - 1));
        pos = match.start + match.length;
    }
    out += FormatPlain(text.mid(pos));
    return out;
}

int ChatFormatter::FormatLine(QString& out, const ChatSender* sender, const QString& text, ChatLineKind kind,
                              bool raw) const
{
    out = ChatDockTexts::tr("Chat from unknown removed");
    if (!sender)
        return 1;
    const QString name = FormatText(sender->displayName);
    QString label = name;
    bool italic = false;
    QString colour = sender->chatColour;
    switch (kind) {
    case ChatLineKind::Public:
        break;
    case ChatLineKind::Private:
        italic = true;
        colour = QStringLiteral("FF6666");
        break;
    case ChatLineKind::PrivateTo:
        label = ChatDockTexts::tr("Privately to %1").arg(name);
        italic = true;
        colour = QStringLiteral("FF6666");
        break;
    case ChatLineKind::PublicCopy:
        label = ChatDockTexts::tr("%1 (publicly)").arg(name);
        break;
    }
    const QString message = raw ? text : FormatText(text);
    // One multi-argument pass: a "%1" typed into a name or a message is not filled again.
    const QString line = QStringLiteral("<font color=\"#%1\">%2<strong>%3</strong>%4: %5</font>")
                             .arg(colour, italic ? QStringLiteral("<i>") : QString(), label,
                                  italic ? QStringLiteral("</i>") : QString(), message);
    out = NormalizeLineBreaks(line);
    return 0;
}

QString ChatFormatter::NormalizeLineBreaks(const QString& html)
{
    QString out = html;
    out.replace(QStringLiteral("<br/>"), QStringLiteral("\n"));
    out.replace(QStringLiteral("<br />"), QStringLiteral("\n"));
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out.replace(QStringLiteral("\n\n\n"), QStringLiteral("\n"));
    out.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\n'), QStringLiteral("<br />\r\n"));
    return out;
}
