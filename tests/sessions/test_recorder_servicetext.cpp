// The recorder's messages name recordings by the service's keys: the message box (plain text)
// shows such a key as it is, never as markup nor as escaped markup.

#include "recorder_testsupport.h"

#include "foundation/logcapture.h"

#include <QAccessible>

using namespace apitest;
using namespace rectest;

TEST(RecorderServiceText, AFailedPlaybackShowsTheServicesKeyAsText)
{
    ApiEnvironment env;
    auto orv = MakeOrv(QUrl(QStringLiteral("http://127.0.0.1:1")));
    FakeSession session;
    DialogRecord dialog(nullptr, orv.get(), &session);
    telarix::test::LogCapture log;
    dialog.SlotOrvPlayStarted(false, QStringLiteral("<b>key</b><img src=x>"));
    QTRY_VERIFY_WITH_TIMEOUT(!log.Messages().filter(QStringLiteral("Gui: Error Dialog: ")).isEmpty(), kWaitMs);
    const QStringList shown = log.Messages().filter(QStringLiteral("Gui: Error Dialog: "));
    // Boxes show plain text: the key reaches it as it is, not escaped into markup whose
    // entities the user would read.
    EXPECT_TRUE(shown[0].contains(QStringLiteral("Could not start Playing <b>key</b><img src=x>")))
        << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains(QStringLiteral("&lt;"))) << shown[0].toStdString();
}

// A screen reader names the recorder's first field and its list by what they are for: neither
// has a label, and both read as nothing.
TEST(RecorderServiceText, TheNameFieldAndTheListAreNamed)
{
    ApiEnvironment env;
    FakeSession session;
    DialogRecord dialog(nullptr, nullptr, &session);
    const struct
    {
        const char* object;
        const char* name;
    } rows[] = {{"editName", "Recording Name"}, {"tblRecorded", "Recorded Sessions"}};
    for (const auto& r : rows) {
        auto* control = dialog.findChild<QWidget*>(QLatin1String(r.object));
        ASSERT_NE(control, nullptr) << r.object;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(iface, nullptr) << r.object;
        EXPECT_EQ(iface->text(QAccessible::Name), QLatin1String(r.name)) << r.object;
    }
}
