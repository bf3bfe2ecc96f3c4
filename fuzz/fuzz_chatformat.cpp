// Formats arbitrary chat text, as a received line and as a sender's name, and parses the HTML
// the chat view would be given.
// Invariants: every "<" of the output opens one of the elements a, img, font, strong, i or br
// (typed text never becomes markup); parsed by QTextDocument the line is one paragraph with no
// table, list or frame holding text; every link points to ftp, http or https and every picture comes from
// the chat's own resource folder.
//
// Input: [flags][name bytes] 0x00 [text bytes]; flags bit 0 turns emoticons off, bits 1-2 pick
// the kind of line, bit 3 formats the name with no text.

#include "session/chatformat.h"
#include "session/emoticons.h"
#include "qtfontdata.h"

#include <QGuiApplication>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The HTML under test, printed when an invariant fails.
QString g_html;

void CheckAt(bool ok, int line)
{
    if (ok)
        return;
    std::fprintf(stderr, "invariant of line %d broken by:\n%s\n", line, g_html.toUtf8().constData());
    std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

void CheckTags(const QString& html)
{
    g_html = html;
    static const QStringList allowed{"a", "img", "font", "strong", "i", "br"};
    for (qsizetype i = html.indexOf(QLatin1Char('<')); i >= 0; i = html.indexOf(QLatin1Char('<'), i + 1)) {
        qsizetype start = i + 1;
        if (start < html.size() && html.at(start) == QLatin1Char('/'))
            ++start;
        qsizetype end = start;
        while (end < html.size() && html.at(end).isLetter())
            ++end;
        Check(allowed.contains(html.mid(start, end - start)));
        Check(end < html.size() && QStringLiteral(" />").contains(html.at(end)));
    }
}

void CheckDocument(const QString& html)
{
    g_html = html;
    QTextDocument doc;
    doc.setHtml(html);
    Check(doc.blockCount() == 1);
    // Qt gives each inline picture an empty child frame; anything holding text (a table, a
    // floating box) would be markup the formatter never writes.
    for (const QTextFrame* frame : doc.rootFrame()->childFrames())
        Check(!qobject_cast<const QTextTable*>(frame) && frame->lastPosition() < frame->firstPosition());
    const QTextBlock block = doc.firstBlock();
    Check(block.textList() == nullptr);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (format.isAnchor()) {
            const QString href = format.anchorHref();
            Check(href.startsWith(QLatin1String("http://")) || href.startsWith(QLatin1String("https://"))
                  || href.startsWith(QLatin1String("ftp://")));
        }
        if (format.isImageFormat())
            Check(format.toImageFormat().name().startsWith(EmoticonFolder()));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    MakeQtFontDataReachable();
    InitChatResources();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const uint8_t flags = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype split = rest.indexOf('\0');
    const QString name = QString::fromUtf8(split < 0 ? rest : rest.left(split));
    const QString text = split < 0 ? QString() : QString::fromUtf8(rest.mid(split + 1));

    ChatFormatter formatter;
    formatter.SetEmoticons((flags & 1) == 0);
    const QString formatted = formatter.FormatText((flags & 8) ? name : text);
    CheckTags(formatted);
    CheckDocument(formatted);

    const ChatSender sender{name, QStringLiteral("123ABC")};
    QString line;
    Check(formatter.FormatLine(line, &sender, text, ChatLineKind((flags >> 1) & 3), false) == 0);
    CheckTags(line);
    CheckDocument(line);
    return 0;
}
