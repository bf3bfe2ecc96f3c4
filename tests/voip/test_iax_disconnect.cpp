// The deferred report of a call the engine dumped: the listeners hear of it while the call's
// record still exists, the record goes afterwards, and a call already ended (its record gone)
// is not reported a second time.

#include "phonetestsupport.h"

#include "voip/ciax.h"

#include <QSignalSpy>

namespace {

class IaxDisconnect : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(SettingsOpen(QStringLiteral("Telarix")), S_OK); }
    void TearDown() override { SettingsClose(); }
    telarix::test::TempConfigHome m_home;
};

TEST_F(IaxDisconnect, ListenersHearOfTheEndedCallBeforeItsRecordGoes)
{
    CIax engine;
    CIaxCall* record = nullptr;
    ASSERT_EQ(engine.CreateCall(0, &record), voip::kSOk);
    ASSERT_NE(record, nullptr);

    int reports = 0;
    bool recordDuringReport = false;
    QObject::connect(&engine, &voip::SignalVoipDisconnected, &engine, [&](int call, bool outgoing) {
        ++reports;
        CIaxCall* found = nullptr;
        recordDuringReport = engine.FindCall(call, &found) == voip::kSOk && found != nullptr;
        EXPECT_TRUE(outgoing);
    });
    Q_EMIT engine.SignalDeferDisconnect(0, true);
    QTRY_COMPARE_WITH_TIMEOUT(reports, 1, 30000);
    EXPECT_TRUE(recordDuringReport);
    CIaxCall* after = nullptr;
    EXPECT_NE(engine.FindCall(0, &after), voip::kSOk) << "the record goes after the report";

    // The same call reported again (its record already gone): nobody hears of it twice.
    QSignalSpy disconnected(&engine, &voip::SignalVoipDisconnected);
    Q_EMIT engine.SignalDeferDisconnect(0, true);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(disconnected.isEmpty());
    EXPECT_EQ(reports, 1);
}

} // namespace
