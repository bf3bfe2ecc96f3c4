#pragma once

// The widget that shows one slide in its workbook's tab. Every slide is displayed the same way
// (smooth rendering, pinned to the top-left corner, white also when disabled), and input is
// filtered: a slide of a read-only workbook takes no editing input, only the moves and clicks
// of the shared pointer while pointer mode is on. Holding the space bar pans the slide with the
// mouse; editing resumes when it is released.
//
// Threads: the GUI thread only.

#include <QGraphicsView>

namespace ZB {

class GraphicsScene;
class IWhiteboardWindow;
class IWorkbook;

class GraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    // Made on the scene without a parent; board and workbook are not owned.
    GraphicsView(IWhiteboardWindow *board, IWorkbook *workbook, QGraphicsScene *scene,
                 const QString &name);

    GraphicsScene *graphicsScene() const;
    IWorkbook *workbook() const { return m_workbook; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    bool isInputEnabled() const { return m_inputEnabled; }
    // The workbook clears it for the slides of a read-only workbook.
    void setInputEnabled(bool enabled) { m_inputEnabled = enabled; }
    bool isSpacePanning() const { return m_spacePanning; }

protected:
    void setupView();
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    bool pointerModeOn() const;

    IWhiteboardWindow *m_board;
    IWorkbook *m_workbook;
    QString m_name;
    bool m_inputEnabled = true;
    bool m_spacePanning = false;
    // While the space bar is held: the drag mode to restore, and the last point of a pan drag.
    DragMode m_dragBeforePanning = NoDrag;
    bool m_panDragging = false;
    QPoint m_panLast;
};

// The view of an ordinary slide: no dragging until a tool is chosen, mouse tracking also on the
// viewport.
class DocumentView : public GraphicsView
{
    Q_OBJECT

public:
    DocumentView(IWhiteboardWindow *board, IWorkbook *workbook, GraphicsScene *document,
                 const QString &name);

    GraphicsScene *document() const { return m_document; }

private:
    GraphicsScene *m_document;
};

} // namespace ZB
