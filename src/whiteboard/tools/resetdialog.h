#pragma once

// "Reset": restores the default arrangement of the whiteboard window's tool bars. Three
// options for the colour, highlighter and tools tool bars are shown but disabled. The work is
// done at OK, through the window's reset operations.
//
// Threads: the GUI thread only; run modally by the whiteboard window.

#include <QDialog>

class QCheckBox;

namespace ZB {

// What the dialog asks of the whiteboard window.
class IToolbarReset
{
public:
    virtual ~IToolbarReset() = default;
    virtual void resetColorToolBar() = 0;
    virtual void resetToolbars() = 0;
    // The tool bars and docks as the window was built, the pointer panel at its place.
    virtual void resetToolbarLocations() = 0;
};

class ResetDialog : public QDialog
{
    Q_OBJECT

public:
    // whiteBoard is not owned and may be null.
    ResetDialog(QWidget *parent, IToolbarReset *whiteBoard);
    ~ResetDialog() override;

    QCheckBox *resetColor() const { return m_resetColor; }
    QCheckBox *resetHighlighter() const { return m_resetHighlighter; }
    QCheckBox *resetTools() const { return m_resetTools; }
    QCheckBox *resetAllLocations() const { return m_resetAllLocations; }
    QCheckBox *resetAll() const { return m_resetAll; }

public Q_SLOTS:
    void accept() override;
    void reject() override;

private:
    IToolbarReset *m_whiteBoard;
    QCheckBox *m_resetColor = nullptr;
    QCheckBox *m_resetHighlighter = nullptr;
    QCheckBox *m_resetTools = nullptr;
    QCheckBox *m_resetAllLocations = nullptr;
    QCheckBox *m_resetAll = nullptr;
};

} // namespace ZB
