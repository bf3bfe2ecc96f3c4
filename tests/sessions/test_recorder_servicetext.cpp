// The recorder's messages name recordings by the service's keys: the message box shows such a
// key as it is, never as markup.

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
    EXPECT_FALSE(shown[0].contains(QStringLiteral("<b>key"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("&lt;b&gt;key&lt;/b&gt;&lt;img src=x&gt;"))) << shown[0].toStdString();
}
