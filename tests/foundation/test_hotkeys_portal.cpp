// Global hot keys on a Wayland desktop, bound through a stand-in of the desktop's GlobalShortcuts
// portal (tests/fixtures/portal_standin.py) on a session bus of its own: what the program asks the
// desktop for, what a press the desktop reports becomes, and what Preferences is told where the
// desktop binds nothing.

#include "foundation/hotkeymgr.h"
#include "platform/displayserver.h"
#include "platform/portalshortcuts.h"
#include "support/portalstandin.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace hotkeysportal {

constexpr int kPortalWaitMs = 60000;
using telarix::test::HaveSystemDBusPython;
using telarix::test::StandInPortal;

// The recorded calls of method, each with its arguments.
QList<QJsonArray> CallsOf(StandInPortal &portal, const QString &method)
{
    QList<QJsonArray> found;
    for (const auto &call : portal.Calls())
        if (call.first == method)
            found.append(call.second);
    return found;
}

const QString kBind = QStringLiteral("org.freedesktop.portal.GlobalShortcuts.BindShortcuts");

// Each key the X11 grab takes, as the desktop is asked to bind it.
const struct
{
    int id;
    const char *portalId;
    const char *trigger;
} kKeys[] = {
    {0, "show-dial-field", "F1"},          {4, "answer-or-leave", "SHIFT+F1"},
    {5, "transfer-or-quick-access", "ALT+F1"}, {1, "sound-settings", "ALT+Escape"},
    {2, "take-back-control", "SHIFT+Escape"},
};

struct Case
{
    const char *name;
    QStringList options;
    bool bound;
};

class PortalHotKeys : public ::testing::TestWithParam<Case>
{
};

TEST_P(PortalHotKeys, BindsEachKeyAndReportsItsPressesAsTheX11GrabDoes)
{
    if (!HaveSystemDBusPython())
        GTEST_SKIP() << "python3-dbus and python3-gi are needed (scripts/setup.sh)";
    const Case &c = GetParam();
    StandInPortal portal(c.options);
    ASSERT_TRUE(portal.Ready()) << "the stand-in portal did not start";
    platform::SetDesktopFeatureMissing(platform::DesktopGlobalHotKeys, false);

    HotKeyMgr hotKeys(std::make_unique<platform::PortalGlobalShortcuts>(portal.Bus()));
    QSignalSpy finished(&hotKeys, &HotKeyMgr::SignalPortalFinished);
    QSignalSpy pressed(&hotKeys, &HotKeyMgr::SignalHotKey);
    // Preferences says the keys are missing until the desktop has bound them.
    EXPECT_TRUE(platform::MissingDesktopFeatures() & platform::DesktopGlobalHotKeys);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, kPortalWaitMs));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toBool(), c.bound);
    EXPECT_EQ(hotKeys.IsBoundByPortal(), c.bound);
    EXPECT_EQ(bool(platform::MissingDesktopFeatures() & platform::DesktopGlobalHotKeys), !c.bound);

    if (!c.options.contains(QStringLiteral("--global-shortcuts"))) {
        EXPECT_TRUE(CallsOf(portal, kBind).isEmpty()) << "nothing is bound on a portal without the interface";
        return;
    }
    // Where the portal asks a program for its application id, it is told first: the name of the
    // program's .desktop file.
    const QList<QJsonArray> registered = CallsOf(portal, QStringLiteral("Registry.Register"));
    if (c.options.contains(QStringLiteral("--registry"))) {
        ASSERT_EQ(registered.size(), 1);
        EXPECT_EQ(registered.at(0).at(0).toString(), QStringLiteral("telarix"));
    } else {
        EXPECT_TRUE(registered.isEmpty());
    }
    // One BindShortcuts on the session CreateSession made, with every key's id, text and trigger.
    const QList<QJsonArray> creates = CallsOf(portal, QStringLiteral("org.freedesktop.portal.GlobalShortcuts.CreateSession"));
    const QList<QJsonArray> binds = CallsOf(portal, kBind);
    ASSERT_EQ(creates.size(), 1);
    ASSERT_EQ(binds.size(), 1);
    const QString token = creates.at(0).at(0).toObject().value(QStringLiteral("session_handle_token")).toString();
    ASSERT_FALSE(token.isEmpty());
    EXPECT_TRUE(binds.at(0).at(0).toString().endsWith(QLatin1Char('/') + token)) << binds.at(0).at(0).toString().toStdString();
    const QJsonArray shortcuts = binds.at(0).at(1).toArray();
    ASSERT_EQ(shortcuts.size(), int(std::size(kKeys)));
    for (int i = 0; i < shortcuts.size(); ++i) {
        const QJsonArray shortcut = shortcuts.at(i).toArray();
        const QJsonObject properties = shortcut.at(1).toObject();
        EXPECT_EQ(shortcut.at(0).toString(), QLatin1String(kKeys[i].portalId));
        EXPECT_EQ(properties.value(QStringLiteral("preferred_trigger")).toString(), QLatin1String(kKeys[i].trigger));
        EXPECT_FALSE(properties.value(QStringLiteral("description")).toString().isEmpty()) << kKeys[i].portalId;
    }
    if (!c.bound)
        return;

    // Each press the desktop reports is the X11 grab's id, once; an id never bound is nothing.
    for (const auto &key : kKeys) {
        SCOPED_TRACE(key.portalId);
        pressed.clear();
        portal.Send(QByteArray("ACTIVATE ") + key.portalId);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pressed.isEmpty(); }, kPortalWaitMs));
        EXPECT_EQ(pressed.at(0).at(0).toInt(), key.id);
    }
    pressed.clear();
    portal.Send("ACTIVATE unknown-key");
    portal.Send(QByteArray("ACTIVATE ") + kKeys[0].portalId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pressed.isEmpty(); }, kPortalWaitMs));
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed.at(0).at(0).toInt(), kKeys[0].id);

    // The desktop closes the session: the keys are the program's own grabs again, and Preferences
    // says so, as on a desktop without the portal.
    portal.Send("CLOSE");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hotKeys.IsBoundByPortal(); }, kPortalWaitMs));
    EXPECT_TRUE(platform::MissingDesktopFeatures() & platform::DesktopGlobalHotKeys);
    EXPECT_EQ(finished.size(), 1) << "the first outcome is told once";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortalHotKeys,
    ::testing::Values(Case{"Offered", {QStringLiteral("--global-shortcuts")}, true},
                      Case{"OfferedWithRegistry", {QStringLiteral("--global-shortcuts"), QStringLiteral("--registry")}, true},
                      Case{"NoSuchInterface", {}, false},
                      Case{"BindingRefused", {QStringLiteral("--global-shortcuts"), QStringLiteral("--respond-at"),
                                              QStringLiteral("BindShortcuts=1")},
                           false},
                      Case{"BoundNothing", {QStringLiteral("--global-shortcuts"), QStringLiteral("--bind-nothing")},
                           false},
                      Case{"NoPortal", {QStringLiteral("--absent")}, false}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace hotkeysportal
