// The value records of the web-service client.

#include "api/orvrecords.h"

#include <gtest/gtest.h>

#include <QVariant>

namespace {

// Pins the values a record has before anything is filled in. Both s fields start at 2, not 0, and
// a progress record starts as successful, so code must not take zero or false for granted.
TEST(Records, NewRecordsHoldTheirDefaults)
{
    const CAccountInfo account;
    EXPECT_FALSE(account.validated);
    EXPECT_EQ(account.s, 2);
    EXPECT_EQ(account.seats, 0);
    EXPECT_EQ(account.OS_ID, 0);
    EXPECT_EQ(account.queueCount, 0);
    EXPECT_EQ(account.ToString(), QStringLiteral("Not Validated"));

    const CActiveSession session;
    EXPECT_EQ(session.s, 2);
    EXPECT_EQ(session.port, 0);
    EXPECT_EQ(session.accountType, 0);
    EXPECT_TRUE(session.pin.isEmpty() && session.clientGuid.isEmpty());
    EXPECT_FALSE(session.encryption || session.host || session.spareFlag);

    const CProgressInfo progress;
    EXPECT_TRUE(progress.success);
    EXPECT_EQ(progress.progress, nullptr);
}

TEST(Records, AccountDescription)
{
    struct Case
    {
        const char* skinLabel;
        const char* skin;
        bool host;
        int seats;
        bool ge;
        bool voip;
        int queues;
        const char* expected;
    };
    // skinLabel wins over skin, and skin alone still gives "kn Host". Seats are named for a host
    // with a count above zero: the guest rows with 5 and 10 seats leave them out, and so does the
    // host with 0. Extras follow in a fixed order, and zero queues add nothing.
    const Case cases[] = {
        {"", "", false, 5, false, false, 0, "Guest"},
        {"", "", true, 0, false, false, 0, "Host"},
        {"", "kn", true, 0, false, false, 0, "kn Host"},
        {"Telarix", "kn", true, 10, true, true, 3, "Telarix Host, 10 Seats, Zorbeth Employee, VoIP, 3 Queues"},
        {"Brand", "", false, 10, false, true, 0, "Brand Guest, VoIP"},
    };
    for (const Case& c : cases) {
        CAccountInfo account;
        account.validated = true;
        account.skinLabel = QString::fromUtf8(c.skinLabel);
        account.skin = QString::fromUtf8(c.skin);
        account.host = c.host;
        account.seats = c.seats;
        account.ge = c.ge;
        account.voipEnabled = c.voip;
        account.queueCount = c.queues;
        EXPECT_EQ(account.ToString(), QString::fromUtf8(c.expected));
    }
}

TEST(Records, CopiesAreIndependent)
{
    CActiveSession session;
    session.pin = QStringLiteral("123");
    session.port = 9;
    // The original is reset after the copy is taken, so the copy must hold its own values.
    const CActiveSession copy = session;
    session = CActiveSession();
    EXPECT_EQ(copy.pin, QStringLiteral("123"));
    EXPECT_EQ(copy.port, 9);

    CServer a{1, QStringLiteral("east"), QStringLiteral("East")};
    CServer b{1, QStringLiteral("east"), QStringLiteral("East 2")};
    // Equality covers displayName too: the same number and name with "East 2" is a different
    // server.
    EXPECT_FALSE(a == b);
    b.displayName = a.displayName;
    EXPECT_TRUE(a == b);
}

TEST(Records, ProgressInfoOutOfAnotherVariantIsNew)
{
    CProgressInfo info;
    info.localPath = QStringLiteral("/tmp/x");
    info.size = 12;
    EXPECT_EQ(CProgressInfo::FromVariant(QVariant::fromValue(info)).size, 12);
    // A variant holding a string yields a record with default values instead of a failed or
    // partial conversion.
    EXPECT_TRUE(CProgressInfo::FromVariant(QVariant(QStringLiteral("text"))).localPath.isEmpty());
}

} // namespace
