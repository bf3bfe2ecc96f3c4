#pragma once
// Text annotation: the pop-up editor (TextInput) that opens at a click with the text tool, and
// the text frames (TextDisplayFrame) that a confirmed edit places on the overlay. Frames can
// be dragged, edited again (double-click or "Edit") and deleted ("Delete"). Each placed frame
// carries a text number, unique for the pop-up's lifetime; the shape builder keeps a text
// record under the same number.
//
// Documents never cross between the editor and a frame by pointer: the editor always edits
// its own document; a re-edit loads a copy of the frame's text and a confirm copies the
// editor's text into the frame.
//
// GUI thread only.

#include <QColor>
#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QSharedPointer>
#include <QWidget>

#include <memory>

class AnnotationToolbar;
class IAnnotationHost;
class QAction;
class QMenu;
class QTextDocument;
class QTextEdit;
class QToolButton;
class TextDisplayFrame;
class TextEditTool;

class TextInput : public QDialog
{
    Q_OBJECT
public:
    TextInput(IAnnotationHost* host, AnnotationToolbar* toolbar, QWidget* parent);
    ~TextInput() override;

    // Takes the placed frame with that number out and deletes it later; then emits
    // signalTextDelete(number). Nothing for an unknown number.
    void RemoveFrame(int number);
    void RemoveAllFrames();
    bool SetFramesMovable();
    void SetFramesFixed();

    QTextEdit* Editor() const { return m_editor; }
    TextEditTool* FontBar() const { return m_fontBar; }
    QWidget* ButtonRow() const { return m_buttonRow; }
    QToolButton* DoneButton() const { return m_doneButton; }
    QToolButton* CancelButton() const { return m_cancelButton; }
    const QList<TextDisplayFrame*>& Frames() const { return m_frames; }
    TextDisplayFrame* CurrentFrame() const { return m_current; }

Q_SIGNALS:
    // The document is a copy made for the receiver; the shared pointer frees it also when
    // the queued delivery never happens.
    void signalTextReady(QSharedPointer<QTextDocument> document, QRect frame, int number);
    void signalTextDelete(int number);
    void signalTextCancel();

public Q_SLOTS:
    void showTextEditor(const QPoint& point);
    void showTextEditor(TextDisplayFrame* frame);
    void SlotFontChanged(const QFont& font);
    void SlotDoneTextEdit();
    void SlotTextJustify();
    void SlotTextLeft();
    void SlotTextCenter();
    void SlotTextRight();

private Q_SLOTS:
    void SlotCancelTextEdit();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Retranslate();
    void PrepareEditor();
    void DiscardUnplaced();

    IAnnotationHost* m_host;
    AnnotationToolbar* m_toolbar;
    QToolButton* m_doneButton = nullptr;
    QToolButton* m_cancelButton = nullptr;
    TextEditTool* m_fontBar = nullptr;
    QWidget* m_buttonRow = nullptr;
    QTextEdit* m_editor = nullptr;
    QPoint m_dragOffset;
    bool m_moved = false;
    TextDisplayFrame* m_current = nullptr;
    QList<TextDisplayFrame*> m_frames;
    int m_nextNumber = 0;
};

class TextDisplayFrame : public QWidget
{
    Q_OBJECT
public:
    TextDisplayFrame(IAnnotationHost* host, AnnotationToolbar* toolbar, const QPoint& position, TextInput* input);
    ~TextDisplayFrame() override;

    // Renders a copy of the document into the frame; the frame keeps the copy.
    void SetContent(const QTextDocument* document, Qt::Alignment editorAlignment);
    void SetMovable();
    void SetFixed();
    bool IsMovable() const { return m_movable; }
    int Number() const { return m_number; }
    void SetNumber(int number) { m_number = number; }
    QPoint Position() const { return m_position; }
    void SetPosition(const QPoint& position) { m_position = position; }
    const QTextDocument* Document() const { return m_document.get(); }
    QColor TextColor() const { return m_textColor; }
    QMenu* Menu() const { return m_menu; }
    int Angle() const { return m_angle; }

public Q_SLOTS:
    void SlotGetEditor();
    void SlotDeleteFrame();
    void SlotAddTextAngle();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Retranslate();

    IAnnotationHost* m_host;
    AnnotationToolbar* m_toolbar;
    TextInput* m_input;
    QPoint m_dragOffset;
    QPixmap m_picture;
    bool m_movable = false;
    QMenu* m_menu = nullptr;
    QAction* m_editAction = nullptr;
    QAction* m_deleteAction = nullptr;
    int m_angle = 0;
    QPoint m_position;
    int m_number = -1;
    std::unique_ptr<QTextDocument> m_document;
    QColor m_textColor;
};
