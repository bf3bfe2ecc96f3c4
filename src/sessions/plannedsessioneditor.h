#pragma once

// The "Session Information" dialog: creates or changes one planned session of the account (its
// name, what guests may do, how voice is provided). It edits the caller's record in place and
// writes it only when OK passes every check; it sends nothing to the service itself. The caller
// owns the record, keeps it alive while the dialog runs, builds the dialog for one edit, runs it
// modally and destroys it afterwards. GUI thread only.

#include "api/orvcommandrecords.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class Session : public QDialog
{
    Q_OBJECT
public:
    Session(CPlannedSession* session, bool isNew, QWidget* parent);
    ~Session() override;

    // Re-parents when a different parent is given, stays on top while application-modal, shows
    // and activates; a name still "New Session" (or empty) is selected so typing replaces it.
    void ShowAndActivate(QWidget* parent);

    // The form, for the list dock and for tests.
    QLineEdit* editSessionName = nullptr;
    QLineEdit* editSessionCode = nullptr;
    QGroupBox* groupGuestOptions = nullptr;
    QCheckBox* chkGuestSeeParticipantList = nullptr;
    QCheckBox* chkGuestSendPublicChat = nullptr;
    QCheckBox* chkGuestSendPrivateChat = nullptr;
    QGroupBox* groupVoiceOptions = nullptr;
    QRadioButton* cmbSessionVoiceNone = nullptr;
    QRadioButton* cmbSessionVoiceParlevo = nullptr;
    QRadioButton* cmbSessionVoiceCustom = nullptr;
    QGroupBox* groupVoIP = nullptr;
    QCheckBox* chkPrefPhone = nullptr;
    QLineEdit* editVoiceModeratorPin = nullptr;
    QWidget* groupTelephone = nullptr;
    QCheckBox* chkStandardPhone = nullptr;
    QCheckBox* chkTollFreePhone = nullptr;
    QCheckBox* chkPrefVoIP = nullptr;
    QCheckBox* chkPrefCount = nullptr;
    QCheckBox* chkPrefMuteOnEntry = nullptr;
    QCheckBox* chkPrefUnMuteSelf = nullptr;
    QCheckBox* chkPrefSilenceChimes = nullptr;
    QCheckBox* chkPrefDisconnect = nullptr;
    QGroupBox* groupCustom = nullptr;
    QLineEdit* editCustomVoiceNumber = nullptr;
    QLineEdit* editCustomVoiceModeratorPin = nullptr;
    QLineEdit* editCustomVoiceGuestPin = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

public Q_SLOTS:
    // Validates and writes the record back; the dialog closes only on success.
    void accept() override;
    void reject() override;

private Q_SLOTS:
    void SlotOk();
    void SlotCancel();
    void SlotVoiceOptionChanged();
    void SlotShrink();
    void SlotPrefSilenceChimesClicked(bool bClicked);

private:
    void BuildForm();
    // Shows the message, focuses the field (when given) and selects its text.
    void Refuse(const QString& message, QLineEdit* field, bool select);

    CPlannedSession* m_session = nullptr;
};
