// Message boxes show plain text (dialogs.h): a box text of ours written as markup, or turned into
// markup on its way, shows its tags and entities to the user. Every call of a box function in
// the program's sources is read, and the texts it is given are checked: no literal holds a tag
// or an entity, and no argument is converted to rich text first.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace {

// The functions that put their text arguments into a box.
const char* const kBoxFunctions[] = {
    "ShowInfoMessage", "ShowInfoDialog",   "ShowErrorDialog", "ShowErrorDialogOnce", "ShowConfirmDialog",
    "AskYesNo",        "ShowMessageBox",   "OpenNetworkBox",  "CreateMessageBox",    "setInformativeText",
    "setDetailedText", "QMessageBox::information", "QMessageBox::warning", "QMessageBox::critical",
    "QMessageBox::question"};

// The argument list that starts after `open` (the index just past the opening parenthesis), up
// to its closing parenthesis; string and character literals are skipped whole.
QString ArgumentText(const QString& source, qsizetype open)
{
    int depth = 1;
    for (qsizetype i = open; i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            for (++i; i < source.size() && source.at(i) != c; ++i)
                if (source.at(i) == QLatin1Char('\\'))
                    ++i;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') && --depth == 0) {
            return source.mid(open, i - open);
        }
    }
    return QString();
}

struct Finding {
    QString place;
    QString what;
};

// The box calls of one source text and what is wrong with their texts.
std::vector<Finding> CheckSource(const QString& name, const QString& source, int* calls)
{
    static const QRegularExpression call([] {
        QStringList names;
        for (const char* function : kBoxFunctions)
            names << QRegularExpression::escape(QString::fromLatin1(function));
        return QStringLiteral("\\b(%1)\\s*\\(").arg(names.join(QLatin1Char('|')));
    }());
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    static const QRegularExpression markup(
        QStringLiteral("</?(br|p|b|i|u|a|font|html|qt|ul|ol|li|span|div|strong|em|img|nobr|center|pre|tt|h[1-6])"
                       "(\\s[^>]*)?/?>|&(lt|gt|amp|nbsp|quot|apos|#[0-9]+);"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression toRich(
        QStringLiteral("\\b(convertFromPlainText|toHtmlEscaped|mightBeRichText|AsPlainText|PlainMessage|"
                       "PlainForRichWidget|PlainToolTip)\\b"));
    std::vector<Finding> findings;
    for (auto match = call.globalMatch(source); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        // A declaration or definition is no call.
        const qsizetype lineStart = source.lastIndexOf(QLatin1Char('\n'), found.capturedStart()) + 1;
        const QString before = source.mid(lineStart, found.capturedStart() - lineStart).trimmed();
        if (before.endsWith(QLatin1String("void")) || before.endsWith(QLatin1String("bool"))
            || before.endsWith(QLatin1String("int")) || before.endsWith(QLatin1String("QMessageBox*")))
            continue;
        ++*calls;
        const QString arguments = ArgumentText(source, found.capturedEnd());
        const QString place =
            QStringLiteral("%1:%2").arg(name).arg(source.left(found.capturedStart()).count(QLatin1Char('\n')) + 1);
        for (auto text = literal.globalMatch(arguments); text.hasNext();) {
            const QString value = text.next().captured(1);
            const QRegularExpressionMatch tag = markup.match(value);
            if (tag.hasMatch())
                findings.push_back({place, QStringLiteral("markup %1 in \"%2\"").arg(tag.captured(0), value)});
        }
        const QRegularExpressionMatch conversion = toRich.match(arguments);
        if (conversion.hasMatch())
            findings.push_back({place, QStringLiteral("text made rich by %1").arg(conversion.captured(1))});
    }
    return findings;
}

} // namespace

TEST(BoxTexts, TheScanFindsMarkupAndRichTextConversions)
{
    struct Case {
        const char* source;
        bool found;
    };
    const Case cases[] = {
        {"ShowInfoMessage(T(\"Done.<br /><br />Close it.\"), this, true);", true},
        {"ShowErrorDialog(tr(\"a\") + QStringLiteral(\"<p>b</p>\"));", true},
        {"AskYesNo(tr(\"Delete %1?\").arg(name.toHtmlEscaped()), this);", true},
        {"ShowErrorDialog(AsPlainText(refused + QLatin1Char('\\n')), nullptr, true);", true},
        {"OpenNetworkBox(kind, QMessageBox::Critical, tr(\"x &lt;b&gt;\"), nullptr);", true},
        {"ShowInfoMessage(QStringLiteral(\"%1 %2.\\n\\n%3:\\t%4\").arg(a, b), nullptr, true);", false},
        {"ShowErrorDialog(tr(\"Use a < b and c > d (f(x))\"), nullptr);", false},
        {"ShowInfoMessage(tr(\"telarix:<number>|<options>\"));", false},
        {"void ShowErrorDialog(const QString& text, QWidget* parent, bool modal)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        int calls = 0;
        EXPECT_EQ(!CheckSource(QStringLiteral("case"), QString::fromLatin1(c.source), &calls).empty(), c.found);
    }
}

TEST(BoxTexts, NoBoxOfTheProgramIsGivenMarkup)
{
    const QString root = QStringLiteral(TELARIX_SOURCE_DIR) + QStringLiteral("/src");
    ASSERT_TRUE(QDir(root).exists()) << qPrintable(root);
    int calls = 0;
    QStringList problems;
    QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
        const QString source = QString::fromUtf8(file.readAll());
        for (const Finding& finding : CheckSource(QDir(root).relativeFilePath(path), source, &calls))
            problems << finding.place + QStringLiteral(": ") + finding.what;
    }
    // The scan reads the program's boxes, not an empty tree.
    EXPECT_GT(calls, 100);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(QLatin1Char('\n')));
}
