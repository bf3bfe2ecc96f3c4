#pragma once

// What the planned-session dock, its table, the host wizard and the join prompts ask of the
// main window. The main window sits above this library, so it hands in an implementation of
// this interface (not owned; it outlives the objects that hold it). GUI thread only.

#include "api/orvcommandrecords.h"
#include "foundation/zbtypes.h"

#include <QString>

class QStandardItemModel;
class QWidget;

class ISessionHost
{
public:
    virtual ~ISessionHost() = default;

    // The item model of the planned-session table (columns 0 key, 1 name, 2 number).
    virtual QStandardItemModel* GetPlannedSessionModel() = 0;
    // 0 and the record when the planned-session list holds that access code, else E_FAIL.
    virtual HRESULT FindPlannedSession(const QString& accessCode, CPlannedSession& out) = 0;
    // The editor for a new session, parented on parent.
    virtual void EditPlannedSession(QWidget* parent) = 0;
    // The editor on an existing session, parented on parent.
    virtual void EditPlannedSession(CPlannedSession& session, QWidget* parent) = 0;
    virtual void DialNumber(const QString& number, bool voice, bool data, bool remember) = 0;
    // The invitation wizard for a code and its label.
    virtual void ShowInvite(const QString& accessCode, const QString& label) = 0;
    // The main window's menu actions, run from the table's empty-area menu.
    virtual void ActionHostSession() = 0;
    virtual void ActionInvite() = 0;
    virtual void ActionJoinSession() = 0;
    virtual void ActionAddSession() = 0;
    // Stored crash reports go out at most once per run when once is set.
    virtual void SendCrashReports(bool once) = 0;
    // The guest prompt is done: the main window comes back when it hid itself for it.
    virtual void SetHiddenForDialog(bool hidden) = 0;
};
