#pragma once

// The press-and-hold gesture the session and recording tables share: a mouse button held down
// on the table for the hold interval, or a right-button press released, selects the pressed
// row's record and asks for its context menu. The tables say what selecting and asking mean.
// GUI thread only.

#include <QPoint>
#include <QTableView>
#include <QTimer>

class HoldMenuTableView : public QTableView
{
    Q_OBJECT
public:
    explicit HoldMenuTableView(QWidget* parent = nullptr);
    ~HoldMenuTableView() override;

    // The press-and-hold interval (the platform's double-click interval unless a test sets it).
    void SetHoldInterval(int ms) { m_holdInterval = ms; }
    int HoldInterval() const { return m_holdInterval; }

protected:
    // Keeps the press, selects its row and starts the hold.
    void mousePressEvent(QMouseEvent* event) override;
    // Ends the hold; a right-button press released with the right button acts as a hold at once.
    void mouseReleaseEvent(QMouseEvent* event) override;

    // Announces the record of the row under the press as selected (nothing off the rows).
    virtual void SelectPressedRow() = 0;
    // Asks for the context menu of `row`, -1 for the area below the rows.
    virtual void RequestMenu(int row) = 0;

    void StopHold() { m_holdTimer.stop(); }
    // True between a press and its release.
    bool IsMouseDown() const { return m_mouseDown; }
    // The last press, in viewport and in screen coordinates.
    QPoint PressPos() const { return m_pressPos; }
    QPoint PressGlobalPos() const { return m_pressGlobal; }

private:
    // The hold's end, run queued after the interval or at once by a right-button release.
    void Held();

    QTimer m_holdTimer;
    int m_holdInterval = 0;
    QPoint m_pressGlobal;
    QPoint m_pressPos;
    Qt::MouseButtons m_pressButton = Qt::LeftButton;
    bool m_mouseDown = false;
};
