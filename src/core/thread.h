#pragma once

// Base of the library's threads: a QThread that is also a reference-counted library object, with a
// start handshake and three hooks.
//
// Threads: Start, Stop and the destructor run in the controlling thread and block it (Start until
// the new thread has passed OnThreadStart, Stop until the thread has finished). OnThreadStart, the
// event loop and OnThreadStop run in the new thread. customEvent, and so OnCustomEvent, runs in the
// thread that owns this object (the one that created it), as Qt delivers events posted to it there.

#include "core/baseobject.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

namespace ZB {

class Thread : public QThread, public RefCountObject
{
    Q_OBJECT

public:
    explicit Thread(const QString &name);
    // Stops the thread first. A class that overrides the hooks must call Stop in its own
    // destructor: once this base destructor runs, the running thread would reach the base hooks.
    ~Thread() override;

    // S_FALSE when already started. Otherwise starts the thread (inheriting the caller's priority)
    // and waits until OnThreadStart has returned: S_OK when it succeeded and the event loop runs;
    // when it failed, waits for the thread to end and returns the hook's failure, leaving the
    // thread stopped so Start may be called again.
    virtual HRESULT Start();
    // S_FALSE when not started. Otherwise ends the event loop and waits for the thread to finish.
    virtual HRESULT Stop();

    // The running flag: reflects Start and Stop calls, not the state of the system thread.
    bool IsRunning() const { return m_bRunning; }
    const QString &GetName() const { return m_name; }

protected:
    // In the new thread, before its event loop. A negative result skips the loop. Base: S_FALSE.
    virtual HRESULT OnThreadStart();
    // In the new thread, after its event loop (or after a failed OnThreadStart). Base: S_FALSE.
    virtual HRESULT OnThreadStop();
    // In the owning thread, for every event posted to this object. Base: S_FALSE.
    virtual HRESULT OnCustomEvent(int eventType);

    void run() override;
    void customEvent(QEvent *e) override;

private:
    const QString m_name;
    QMutex m_startMutex; // guards m_bStarted, m_bStartFailed and m_startResult
    QWaitCondition m_startCondition;
    bool m_bStarted = false;
    bool m_bStartFailed = false;
    HRESULT m_startResult = S_OK;
    bool m_bRunning = false; // controlling thread only
};

} // namespace ZB
