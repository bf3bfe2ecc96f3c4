#pragma once

// The read-only rich-text view of chat conversations (copy, print, save as text, HTML or PDF,
// change font; links go to the system through OpenWithSystem's checks, never inside the view)
// and the message editor (Return sends, Shift+Return breaks the line). GUI thread only.

#include <QTextBrowser>
#include <QTextEdit>

class QAction;
class QMenu;

class ZbTextBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit ZbTextBrowser(QWidget* parent = nullptr);
    ~ZbTextBrowser() override;

    // The document or the selection as HTML or plain text.
    QString DocumentText(bool html, bool selectionOnly) const;

    // Asks for a file and saves the conversation (or the selection) into it.
    void SaveToFile(bool selectionOnly);
    // Writes into path by extension: "pdf" prints the whole document, "txt" the plain text,
    // anything else HTML, all UTF-8. A failure is shown in an error box; false then.
    bool WriteFile(const QString& path, const QString& extension, bool selectionOnly);
    // The path a save goes to: a path without any "." gets "." + extension appended.
    static QString SavePath(const QString& chosen, const QString& extension);
    // The extension a save filter stands for: "txt", "htm" or "pdf".
    static QString FilterExtension(const QString& filter);

    // The context menu with its entries enabled as the view's state allows; the caller owns it.
    QMenu* CreateContextMenu();

    QAction* CopyAction() const { return m_copy; }

protected:
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type = QTextDocument::UnknownResource) override;
    // A language chosen in the main window's menu: the context menu's entries take it at once.
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Shows the save dialog. False when cancelled; otherwise the chosen file, the chosen filter
    // and the dialog's folder at the end.
    struct SaveChoice {
        QString path;
        QString filter;
        QString folder;
    };
    virtual bool AskForSaveFile(const QString& startFolder, SaveChoice* choice);

private Q_SLOTS:
    void SlotCopyAvailable(bool bAvailable);
    void SlotCopy();
    void SlotSelectAll();
    void SlotPrint();
    void SlotSaveAll();
    void SlotSaveSelection();
    void SlotChangeFont();

private:
    bool m_copyAvailable = false;
    QAction* m_copy = nullptr;
    QAction* m_selectAll = nullptr;
    QAction* m_print = nullptr;
    QAction* m_saveAll = nullptr;
    QAction* m_saveSelection = nullptr;
    QAction* m_changeFont = nullptr;
    QList<QPair<QAction*, const char*>> m_actionTexts; // each entry's untranslated text
};

class ZbTextEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit ZbTextEdit(QWidget* parent = nullptr);

Q_SIGNALS:
    void SignalDoubleClick();
    void SignalEnterPressed();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};
