// The recorder's messages name recordings by the service's keys: the message box (plain text)
// shows such a key as it is, never as markup nor as escaped markup.

#include "recorder_testsupport.h"

#include "foundation/logcapture.h"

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
