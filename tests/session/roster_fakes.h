#pragma once

// Stand-ins for what surrounds the participant roster in the program: the session client's
// view of the local user, the main window's status, chat and microphone operations, and the
// participant list view. Plus a roster fixture with its own settings folder and a dump of the
// list model that names icons by their resource path.

#include "session/participantroster.h"
#include "session/zblistmodel.h"
#include "foundation/settings.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>

#include <memory>
#include <utility>
#include <vector>

namespace rostertest {

class FakeSessionClient : public IRosterSessionClient
{
public:
    bool IsModerator() const override { return moderator; }
    bool IsHost() const override { return host; }
    bool CanPresent() override { return canPresent; }

    bool moderator = false;
    bool host = false;
    bool canPresent = false;
};

class FakeMainWindow : public IRosterMainWindow
{
public:
    void SendMyStatus(const QString& toCallGuid) override { statusSentTo.append(toCallGuid); }
    void SendChat(const QString& callGuid, const QString& text) override { chats.append({callGuid, text}); }
    void GetMicMute(bool* muted) override { *muted = micMuted; }
    void SetMicMute(bool mute) override
    {
        micMuted = mute;
        setMicCalls.append(mute);
    }

    QStringList statusSentTo;
    QList<std::pair<QString, QString>> chats;
    bool micMuted = true;
    QList<bool> setMicCalls;
};

// Has the two operations the roster hands its list and floating state through.
class FakeListView : public QTableView
{
public:
    void SetParticipantList(IParticipantList* list) { participantList = list; }
    void SetDockFloating(bool floating, bool force)
    {
        Q_UNUSED(force);
        floatingCalls.append(floating);
    }

    IParticipantList* participantList = nullptr;
    QList<bool> floatingCalls;
};

// GUIDs as the session library hands them out, and in the forms other callers may use.
inline QString Guid(int n, int kind = 0xA)
{
    return QStringLiteral("{%1-0000-4000-8000-%2}").arg(kind, 8, 16, QLatin1Char('0')).arg(n, 12, 16, QLatin1Char('0')).toUpper();
}

inline CVoiceParticipant VoiceRecord(const QString& cname, const QString& cid, const QString& channel,
                                     const QString& clientGuid = QString(), bool muted = false)
{
    CVoiceParticipant r;
    r.callerName = cname;
    r.callerId = cid;
    r.channel = channel;
    r.clientGuid = QUuid::fromString(clientGuid);
    r.muted = muted;
    return r;
}

// The sixteen flags of a record as a status-like string (position i = flag i).
inline QString FlagString(const CParticipant* p)
{
    QString s;
    for (int i = 0; i < eFlagCount; ++i)
        s += p->Flag(i) ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// Sets the sixteen flags of a record as the string says, without the record's rules.
inline void SetRaw(CParticipant* p, const QString& flags)
{
    bool CParticipant::*fields[] = {&CParticipant::onVoice,      &CParticipant::inData,        &CParticipant::muted,
                                    &CParticipant::presenter,    &CParticipant::moderator,     &CParticipant::controller,
                                    &CParticipant::host,         &CParticipant::handRaised,    &CParticipant::handAccepted,
                                    &CParticipant::remoteSupport, &CParticipant::canPresent,   &CParticipant::recorder,
                                    &CParticipant::player,       &CParticipant::canModerate,   &CParticipant::canControl,
                                    &CParticipant::supportMark};
    for (int i = 0; i < eFlagCount; ++i)
        p->*fields[i] = flags.at(i) == QLatin1Char('1');
}

class RosterFixture : public ::testing::Test
{
public:
    void SetUp() override
    {
        SettingsInit();
        roster = std::make_unique<ParticipantListDockWidget>(nullptr, nullptr);
        roster->SetSessionClient(&session);
        roster->SetMainWindow(&window);
        roster->SetCallerLookup([this](const QString& number, bool quick, const QVariant& key, QObject*) {
            lookups.append({number, key.toString()});
            Q_UNUSED(quick);
            return S_OK;
        });
        view = std::make_unique<FakeListView>();
        view->resize(200, 300);
        roster->AttachView(view.get());
        roster->SlotConnectedCall(true);
    }
    void TearDown() override
    {
        roster.reset();
        view.reset();
        SettingsClose();
    }

    CParticipant* ByName(const QString& name)
    {
        CParticipant* p = nullptr;
        roster->FindByName(name, &p);
        return p;
    }
    CParticipant* ByCall(const QString& call)
    {
        CParticipant* p = nullptr;
        roster->FindByCall(call, &p);
        return p;
    }

    // The resource path of the icon a cell shows, found by comparing pictures; "-" for none.
    static QString IconName(const QVariant& value)
    {
        const QIcon icon = qvariant_cast<QIcon>(value);
        if (icon.isNull())
            return QStringLiteral("-");
        const QImage shown = icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (const char* name : {"blank", "hand_stop", "microphone2_off", "microphone2", "support", "remotecontrol",
                                 "scroll_run", "scroll", "magician", "moderate"}) {
            const QImage known = QImage(QStringLiteral(":/Images/Resources/%1.png").arg(QLatin1String(name)))
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (!known.isNull() && known == shown)
                return QLatin1String(name);
        }
        return QStringLiteral("?");
    }

    static QString ColourName(const QVariant& value)
    {
        if (!value.isValid())
            return QStringLiteral("-");
        const QColor c = qvariant_cast<QBrush>(value).color();
        if (c == QColor(Qt::blue))
            return QStringLiteral("blue");
        if (c == QColor(Qt::black))
            return QStringLiteral("black");
        if (c == QColor(Qt::magenta))
            return QStringLiteral("magenta");
        if (c == QColor(Qt::gray))
            return QStringLiteral("gray");
        return c.name();
    }

    static QString FontName(const QVariant& value)
    {
        if (!value.isValid())
            return QStringLiteral("-");
        const QFont f = qvariant_cast<QFont>(value);
        return QStringLiteral("%1 %2%3%4")
            .arg(f.family())
            .arg(f.pointSize())
            .arg(f.bold() ? QStringLiteral(" bold") : QString())
            .arg(f.italic() ? QStringLiteral(" italic") : QString());
    }

    // One line per row: name, mic icon, presence colour, name font, role text, sort key, and
    // the record's flags and local mark; then the dock's title.
    QStringList Dump()
    {
        QStringList out;
        QStandardItemModel* m = roster->Model();
        for (int row = 0; row < m->rowCount(); ++row) {
            const QString name = m->index(row, 1).data().toString();
            CParticipant* p = ByName(name);
            out << QStringLiteral("%1|%2|%3|%4|'%5'|%6|%7%8")
                       .arg(name, IconName(m->index(row, 0).data(Qt::DecorationRole)),
                            ColourName(m->index(row, 0).data(Qt::ForegroundRole)),
                            FontName(m->index(row, 1).data(Qt::FontRole)), m->index(row, 2).data().toString(),
                            m->index(row, 4).data().toString(), p ? FlagString(p) : QStringLiteral("no record"),
                            p && p->local ? QStringLiteral(" local") : QString());
        }
        out << roster->windowTitle();
        return out;
    }

    telarix::test::TempConfigHome home;
    FakeSessionClient session;
    FakeMainWindow window;
    std::unique_ptr<FakeListView> view;
    std::unique_ptr<ParticipantListDockWidget> roster;
    QList<std::pair<QString, QString>> lookups; // number, key
};

} // namespace rostertest
