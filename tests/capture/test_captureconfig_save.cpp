// Saving the capture settings rewrites the settings file once for the whole group: every
// rewrite is synced to disk on the GUI thread, and one per key held the program's exit up.
// The rewrites are counted as the kernel reports them (each rewrite writes a new temporary file
// beside the settings file, then renames it into place), not timed.

#include "capture/captureconfig.h"
#include "foundation/settings.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace {

// Rewrites of one file, counted from an inotify watch on its folder as the temporary files made
// for them ("<name>.XXXXXX"; the renames into place carry the same name every time, and the
// kernel folds identical unread events into one).
class ReplacementCounter
{
public:
    ReplacementCounter(const QString& folder, const QByteArray& name) : m_prefix(name + '.')
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE);
    }
    ~ReplacementCounter()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    // The replacements reported since the last call.
    int Take()
    {
        int count = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const QByteArray name(event->name);
                if (event->len > 0 && name.startsWith(m_prefix) && !name.endsWith(".lock"))
                    ++count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    int m_fd = -1;
    QByteArray m_prefix;
};

TEST(CaptureConfigSave, TheGroupRewritesTheSettingsFileOnce)
{
    telarix::test::TempConfigHome home;
    ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix")), S_OK);
    SettingsSetValue(QStringLiteral("pref_scale"), 100); // the file exists
    const QString folder = home.configPath() + QStringLiteral("/Zorbeth");
    ReplacementCounter replacements(folder, QByteArrayLiteral("Telarix.conf"));
    ASSERT_TRUE(replacements.ok());
    replacements.Take();

    ZB::CaptureConfig config;
    config.SetOutline(false);
    config.SetClipboard(false);
    ASSERT_EQ(config.Save(), S_OK);
    EXPECT_EQ(replacements.Take(), 1);

    // The same holds for any group of plain settings; a single write is still one rewrite.
    ASSERT_EQ(SettingsSetValues({{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("x")},
                                 {QStringLiteral("c"), true}}),
              S_OK);
    EXPECT_EQ(replacements.Take(), 1);
    SettingsSetValue(QStringLiteral("d"), 2);
    EXPECT_EQ(replacements.Take(), 1);

    ZB::CaptureConfig loaded;
    EXPECT_EQ(loaded.Load(), S_OK);
    EXPECT_FALSE(loaded.GetOutline());
    EXPECT_FALSE(loaded.GetClipboard());
    EXPECT_EQ(SettingsGetText(QStringLiteral("b"), QString(), false), QStringLiteral("x"));
    SettingsClose();
}

} // namespace
