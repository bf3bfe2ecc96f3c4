#pragma once

// InComingDialog ("Answer Incoming Call?") announces a ringing phone call: who calls and whom
// the call is for, the caller directory's name for the number, and Lookup, Reject, Ignore and
// Answer. The main window creates it once, feeds it each ringing report and connects
// SignalAcceptCall to its answering slot. GUI thread only.

#include "api/orvcommandrecords.h"

#include <QDialog>
#include <QRect>
#include <QString>

class QLabel;
class QPushButton;
class knphone;

class InComingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit InComingDialog(QWidget* parent = nullptr,
                            Qt::WindowFlags flags = Qt::Dialog | Qt::WindowStaysOnTopHint);

    // The phone controller that Reject and Ignore act through; knphone::Instance() when unset.
    void SetPhone(knphone* phone) { m_phone = phone; }
    void SetCallId(int call) { m_call = call; }
    int GetCallId() const { return m_call; }

    void ShowIncomingCall(int call, bool ringing, const QString& remoteName, const QString& remoteCallerId,
                          const QString& localName, const QString& localContext);
    void Answer(int call);
    void Reject(int call);
    void Ignore(int call);
    void Retranslate();

    QString CallerLine() const;
    QString LookupNumber() const { return m_lookupNumber; }
    // The page Lookup opens for the current number; empty without a number.
    QString LookupPageAddress() const;

    QLabel* lblFrom = nullptr;
    QPushButton* btnLookupCallerid = nullptr;
    QPushButton* btnInComingReject = nullptr;
    QPushButton* btnInComingIgnore = nullptr;
    QPushButton* btnInComingAnswer = nullptr;

Q_SIGNALS:
    void SignalAcceptCall(int iCall);

public Q_SLOTS:
    void on_btnLookupCallerid_clicked();
    void on_btnInComingReject_clicked();
    void on_btnInComingIgnore_clicked();
    void on_btnInComingAnswer_clicked();
    void SlotOrvFour11(bool bSuccess, QString strLookupKey, CFour11 rFour11);

private:
    knphone* Phone() const;

    knphone* m_phone = nullptr;
    int m_call = -1;
    bool m_ringing = false;
    QString m_remoteName;
    QString m_remoteCallerId;
    QString m_localName;
    QString m_localContext;
    QString m_lookupAddress;
    QString m_lookupNumber;
    QString m_lookupText;
    QString m_namePrefix;
    // The caller line as built; the label shows it cut to the screen.
    QString m_callerLine;
    void SetCallerLine(const QString& line);
    void FitToScreen();
    QRect AvailableArea() const;
};
