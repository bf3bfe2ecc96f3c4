#pragma once

// The work one session event costs the GUI: rows the roster's model and the selector's model
// insert, remove and change, model resets and layout changes, and the characters the chat view's
// document takes in and lets go. Unlike the time an event takes, these do not change with the
// load of the machine, and a cost that grows with the session shows in them at once.

#include <QAbstractItemModel>
#include <QObject>
#include <QTextDocument>

#include <algorithm>
#include <ostream>

namespace telarix::test {

struct Work
{
    int rowsInserted = 0;
    int rowsRemoved = 0;
    int rowsChanged = 0; // rows named by dataChanged, counted once per signal
    int resets = 0;      // model resets and layout changes: every row is laid out again
    int charsAdded = 0;
    int charsRemoved = 0;

    Work& Max(const Work& o)
    {
        rowsInserted = std::max(rowsInserted, o.rowsInserted);
        rowsRemoved = std::max(rowsRemoved, o.rowsRemoved);
        rowsChanged = std::max(rowsChanged, o.rowsChanged);
        resets = std::max(resets, o.resets);
        charsAdded = std::max(charsAdded, o.charsAdded);
        charsRemoved = std::max(charsRemoved, o.charsRemoved);
        return *this;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Work& w)
{
    return out << "inserted " << w.rowsInserted << " removed " << w.rowsRemoved << " changed " << w.rowsChanged
               << " resets " << w.resets << " chars +" << w.charsAdded << " -" << w.charsRemoved;
}

// The layout changes the roster's list model reports for one new row: one per cell it puts
// into the row (name, microphone, role, join time, sort key). A constant, however long the list.
constexpr int kRowLayoutChanges = 5;

// Counts the work of each event between Begin and End; Worst() is the most any one event cost.
class EventWork
{
public:
    void Watch(QAbstractItemModel* model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex&, int first, int last) { m_current.rowsInserted += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex&, int first, int last) { m_current.rowsRemoved += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             m_current.rowsChanged += to.row() - from.row() + 1;
                         });
        QObject::connect(model, &QAbstractItemModel::modelReset, &m_context, [this] { ++m_current.resets; });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &m_context, [this] { ++m_current.resets; });
    }
    void Watch(QTextDocument* document)
    {
        QObject::connect(document, &QTextDocument::contentsChange, &m_context, [this](int, int removed, int added) {
            m_current.charsAdded += added;
            m_current.charsRemoved += removed;
        });
    }

    void Begin() { m_current = Work(); }
    void End()
    {
        m_worst.Max(m_current);
        ++m_events;
    }
    const Work& Worst() const { return m_worst; }
    int Events() const { return m_events; }
    void Reset()
    {
        m_worst = Work();
        m_events = 0;
    }

    // Begin on construction, End on destruction.
    struct Scope
    {
        explicit Scope(EventWork* work) : work(work) { work->Begin(); }
        ~Scope() { work->End(); }
        EventWork* work;
    };

private:
    QObject m_context;
    Work m_current;
    Work m_worst;
    int m_events = 0;
};

} // namespace telarix::test
