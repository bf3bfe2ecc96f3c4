// Bounds arbitrary HTML as a text item receives it (from a peer, a workbook file or a drop).
// Invariants: one pass (no more characters examined than the input holds); the output is well
// nested (every end tag closes the element opened last, everything opened is closed), no deeper
// than kMaxHtmlDepth, at most a few times the input's length, and passes a second time
// unchanged; Qt's reader takes it.
//
// Input: UTF-8 HTML.

#include "whiteboard/model/htmlbounds.h"
#include "qtfontdata.h"

#include <QGuiApplication>
#include <QStringList>
#include <QTextDocument>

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

bool IsNameChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// Walks the output's tags: end tags close the element opened last; "<name ... />" opens nothing;
// a style element's content is a style sheet, without "<".
void CheckNesting(const QString& html)
{
    QStringList open;
    const qsizetype n = html.size();
    for (qsizetype i = html.indexOf(QLatin1Char('<')); i >= 0; i = html.indexOf(QLatin1Char('<'), i + 1)) {
        Check(i + 1 < n);
        if (html.at(i + 1) == QLatin1Char('!'))
            continue;  // the document type, kept as it came
        const bool end = html.at(i + 1) == QLatin1Char('/');
        qsizetype j = i + (end ? 2 : 1);
        const qsizetype nameStart = j;
        while (j < n && IsNameChar(html.at(j)))
            ++j;
        const QString name = html.mid(nameStart, j - nameStart);
        Check(!name.isEmpty());
        // Past quoted attribute values to the tag's end.
        QChar quote;
        while (j < n && (!quote.isNull() || html.at(j) != QLatin1Char('>'))) {
            const QChar c = html.at(j);
            if (!quote.isNull() && c == quote)
                quote = QChar();
            else if (quote.isNull() && c == QLatin1Char('"'))
                quote = c;
            ++j;
        }
        Check(j < n);
        if (end) {
            Check(!open.isEmpty() && open.takeLast() == name);
        } else if (html.at(j - 1) != QLatin1Char('/')) {
            open.append(name);
            Check(open.size() <= ZB::kMaxHtmlDepth);
        }
        i = j;
    }
    Check(open.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    MakeQtFontDataReachable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    g_html = html;
    ZB::HtmlBoundsReport report;
    const QString out = ZB::boundedHtml(html, &report);
    Check(report.examined <= html.size());
    Check(out.size() <= 6 * html.size() + 16);
    g_html = out;
    CheckNesting(out);
    Check(ZB::boundedHtml(out) == out);
    QTextDocument doc;
    doc.setHtml(out);
    return 0;
}
