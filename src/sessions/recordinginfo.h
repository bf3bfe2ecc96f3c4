#pragma once

// "Recording Info": the modal dialog in which a recording is named and described, and, for a
// new recording, the choice to hide the recorder while it records (setting
// "pref_hide_start_record"). The recorder dialog owns one and runs it. GUI thread only.

#include "api/orvcommandrecords.h"
#include "api/orvrecords.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class DialogRecordInfo : public QDialog
{
    Q_OBJECT

public:
    explicit DialogRecordInfo(QWidget* parent = nullptr);
    ~DialogRecordInfo() override;

    // Shows the record's name and description; the hide box only when asked. Always 0.
    int SetInfo(bool showHideOption, const CRecordedSession& record);
    // The hide choice and the record as saved. Always 0; meaningful after acceptance only.
    int GetInfo(bool* hide, CRecordedSession& record) const;
    void RetranslateUi();

    QLineEdit* NameEdit() const { return m_editName; }
    QLineEdit* DescriptionEdit() const { return m_editDescription; }
    QCheckBox* HideBox() const { return m_chkHide; }
    QPushButton* SaveButton() const { return m_btnSave; }
    QPushButton* CancelButton() const { return m_btnCancel; }

private Q_SLOTS:
    void SlotBtnSave();
    void SlotBtnCancel();

private:
    bool m_showHideOption = false;
    bool m_hide = true;
    CRecordedSession m_record;
    QLabel* m_lblName = nullptr;
    QLabel* m_lblDescription = nullptr;
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editDescription = nullptr;
    QCheckBox* m_chkHide = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnCancel = nullptr;
};
