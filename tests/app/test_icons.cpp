// Every picture the program's source asks for under ":/Images/Resources/" draws something: the
// name is either a picture we ship or one the icon table maps to a theme icon that the theme
// installed with the program (Adwaita) has. A call that builds a plain QIcon from such a path
// bypasses the table, so its picture must be one we ship. The source files are read as text.
// The whiteboard's pictures (":/wb/Resources/") have a table and a check of their own.

#include "foundation/themeicons.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

// Outside any namespace, as Q_INIT_RESOURCE requires: the pictures of the static libraries.
static void InitPictureResources()
{
    Q_INIT_RESOURCE(mainwindow);
    Q_INIT_RESOURCE(annotationicons);
    Q_INIT_RESOURCE(annotation);
    Q_INIT_RESOURCE(viewerresources);
    Q_INIT_RESOURCE(rosterresources);
    Q_INIT_RESOURCE(chatresources);
}

namespace {

const QString kImages = QStringLiteral(":/Images/Resources/");

// Picture-like names in the source that are no pictures of the program.
const QSet<QString> kNotPictures = {
    QStringLiteral("screenshot.png"), // the file name of an uploaded screen shot
    QStringLiteral("blank.png"),      // a transparent spacer by design (a language without a flag)
};

struct SourceFile
{
    QString path; // relative to src/
    QString text;
};

QList<SourceFile> SourceFiles()
{
    const QString root = QStringLiteral(TELARIX_SOURCE_DIR "/src/");
    QList<SourceFile> files;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size());
        if (relative.startsWith(QLatin1String("whiteboard/")))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.append({relative, QString::fromUtf8(file.readAll())});
    }
    return files;
}

// Whether the icon paints at least one visible pixel at a tool-bar size.
bool Draws(const QIcon& icon)
{
    if (icon.isNull())
        return false;
    const QImage image = icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

TEST(Icons, EveryPictureTheSourceAsksForDraws)
{
    InitPictureResources();
    const QList<SourceFile> files = SourceFiles();
    ASSERT_GT(files.size(), 100) << "the source tree was not found";

    // A picture name in quotes: a bare file name, or the full resource path.
    static const QRegularExpression name(QStringLiteral("\"(?::/Images/Resources/)?([A-Za-z0-9_\\-]+\\.(?:png|PNG))\""));
    QMap<QString, QString> asked; // picture -> first file asking for it
    for (const SourceFile& file : files) {
        for (auto m = name.globalMatch(file.text); m.hasNext();) {
            const QString picture = m.next().captured(1);
            if (!kNotPictures.contains(picture) && !asked.contains(picture))
                asked.insert(picture, file.path);
        }
    }
    ASSERT_GT(asked.size(), 50);

    QStringList blank;
    for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
        if (!Draws(ThemeIcon(kImages + it.key())))
            blank << QStringLiteral("%1 (%2)").arg(it.key(), it.value());
    }
    EXPECT_TRUE(blank.isEmpty()) << "pictures that draw nothing:\n" << qPrintable(blank.join(QLatin1Char('\n')));
}

TEST(Icons, APlainIconFromAResourcePathIsAPictureWeShip)
{
    InitPictureResources();
    static const QRegularExpression path(QStringLiteral("\"(:/Images/Resources/[A-Za-z0-9_\\-]+\\.(?:png|PNG))\""));
    QStringList missing;
    int plain = 0;
    for (const SourceFile& file : SourceFiles()) {
        // One statement at a time: a plain QIcon built from a literal path, with no look-up in
        // the icon table on the way.
        for (const QString& statement : file.text.split(QLatin1Char(';'))) {
            if (!statement.contains(QLatin1String("QIcon(")) || statement.contains(QLatin1String("ThemeIcon(")))
                continue;
            for (auto m = path.globalMatch(statement); m.hasNext();) {
                const QString picture = m.next().captured(1);
                ++plain;
                if (!QFile::exists(picture))
                    missing << QStringLiteral("%1 (%2)").arg(picture, file.path);
            }
        }
    }
    EXPECT_GT(plain, 0) << "the window icons are built this way";
    EXPECT_TRUE(missing.isEmpty()) << "plain icons of pictures nobody ships:\n"
                                   << qPrintable(missing.join(QLatin1Char('\n')));
}

// The table's own names: each one draws through the theme (not only through a picture we ship
// next to it), so a theme name that exists but paints nothing is caught too.
TEST(Icons, EveryThemeNameOfTheTableDraws)
{
    QStringList blank;
    for (const QString& resource : ThemeIconResources()) {
        const QString theme = ThemeIconName(resource);
        InstallIconThemeFallback();
        const bool drawn = Draws(QIcon::fromTheme(theme)) || Draws(QIcon::fromTheme(theme + QStringLiteral("-symbolic")));
        if (!drawn)
            blank << QStringLiteral("%1 -> %2").arg(resource, theme);
    }
    EXPECT_TRUE(blank.isEmpty()) << "theme names that draw nothing:\n" << qPrintable(blank.join(QLatin1Char('\n')));
}

} // namespace
