#pragma once

// The rich-text editor window in which the user writes or changes a whiteboard text. The slide
// points it at a text item, loads it with setContent and turns the result into a command when
// it reports finishing (1 done, 0 cancelled), while the window is still visible. It stays on
// top, non-modal, with its formatting bar docked to its left edge.
//
// Formats change only on the user's choices: the bar shows the format at the caret without
// reporting it back, and backgrounds are painted only in highlighter mode.
//
// Threads: the GUI thread only.

#include "whiteboard/model/boardservices.h"

#include <QDialog>
#include <QTextCharFormat>
#include <QTextEdit>

#include <functional>

class QPushButton;
class QShortcut;

namespace ZB {

class TextMiniToolbar;

// The editing area: Shift+Return, Shift+Enter and keypad Enter finish the edit; every other
// key ends highlighter mode after it is handled.
class TextEditContent : public QTextEdit
{
    Q_OBJECT

public:
    explicit TextEditContent(QWidget *parent);

Q_SIGNALS:
    void accepted();
    void highlighting(bool b);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class TextEdit : public QDialog, public ITextEditor
{
    Q_OBJECT

public:
    TextEdit(QWidget *parent, const QString &html);
    ~TextEdit() override;

    // ITextEditor
    void setFinishedHandler(std::function<void(int)> handler) override;
    void setContent(const QString &text, bool selectAll, const QFont &font, int alignment) override;
    void setNewItem(bool isNew) override { m_newItem = isNew; }
    bool isNewItem() const override { return m_newItem; }
    void setTextItem(Text *text) override { m_textItem = text; }
    Text *textItem() const override { return m_textItem; }
    bool isModified() const override { return m_modified; }
    QString plainText() const override;
    // The whole document as HTML, without an encoding declaration.
    QString html() const override;
    double textWidth() const override;
    void setGeometry(const QRect &geometry) override { QWidget::setGeometry(geometry); }
    bool isVisible() const override { return QWidget::isVisible(); }
    void hide() override { QWidget::hide(); }

    TextMiniToolbar *toolbar() const { return m_toolbar; }
    TextEditContent *editor() const { return m_editor; }
    QPushButton *acceptButton() const { return m_acceptButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    bool isHighlighting() const { return m_highlighting; }

public Q_SLOTS:
    void textAlign(Qt::Alignment alignment);
    void accept() override;
    void reject() override;

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private Q_SLOTS:
    void textBold(bool b);
    void textUnderline(bool b);
    void textItalic(bool b);
    void textStrikeout(bool b);
    void textHighlight(bool b);
    void textFamily(const QString &f);
    void textSize(int size);
    void textColor(const QColor &color);
    void textBackgroundColor(const QColor &color);
    void currentCharFormatChanged(const QTextCharFormat &format);
    void cursorPositionChanged();
    void setDirty();
    void highlighterColorChanged(const QColor &c);
    void boldShortCut();
    void italicShortCut();
    void underlineShortCut();

private:
    void mergeFormat(const QTextCharFormat &format);
    void fontChanged(const QFont &f);
    void alignmentChanged(Qt::Alignment a);
    void finish(int result);
    void placeToolbar();

    bool m_newItem = true;
    bool m_modified = false;
    bool m_loading = true;
    bool m_highlighting = false;
    Text *m_textItem = nullptr;
    TextMiniToolbar *m_toolbar = nullptr;
    TextEditContent *m_editor = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_acceptButton = nullptr;
    QShortcut *m_boldShortcut = nullptr;
    QShortcut *m_italicShortcut = nullptr;
    QShortcut *m_underlineShortcut = nullptr;
    QColor m_highlightColor = Qt::yellow;
    std::function<void(int)> m_finished;
};

} // namespace ZB
