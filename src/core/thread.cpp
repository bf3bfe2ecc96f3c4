#include "core/thread.h"

#include "core/trace.h"

#include <QEvent>
#include <QMutexLocker>

namespace ZB {

Thread::Thread(const QString &name) : QThread(nullptr), RefCountObject(name), m_name(name) {}

Thread::~Thread()
{
    Thread::Stop();
}

HRESULT Thread::Start()
{
    if (m_bRunning)
        return S_FALSE;
    m_bRunning = true;
    ZBTrace(4, QStringLiteral("%1 : Starting thread").arg(m_name));
    {
        QMutexLocker locker(&m_startMutex);
        m_bStarted = false;
        m_bStartFailed = false;
        m_startResult = S_OK;
    }
    start(QThread::InheritPriority);

    HRESULT result = S_OK;
    {
        // Waiting on the condition under the mutex that guards the marks, so a wake-up that comes
        // before the wait begins is not lost.
        QMutexLocker locker(&m_startMutex);
        while (!m_bStarted && !m_bStartFailed)
            m_startCondition.wait(&m_startMutex);
        if (m_bStartFailed)
            result = m_startResult;
    }
    if (FAILED(result)) {
        // The thread skips its event loop and runs its stop hook; let it finish so the object is
        // back in the stopped state and may be started again.
        wait();
        m_bRunning = false;
    }
    return result;
}

HRESULT Thread::Stop()
{
    if (!m_bRunning)
        return S_FALSE;
    m_bRunning = false;
    ZBTrace(4, QStringLiteral("%1 : Stopping thread").arg(m_name));
    quit();
    wait();
    return S_OK;
}

HRESULT Thread::OnThreadStart()
{
    return S_FALSE;
}

HRESULT Thread::OnThreadStop()
{
    return S_FALSE;
}

HRESULT Thread::OnCustomEvent(int)
{
    return S_FALSE;
}

void Thread::run()
{
    setTerminationEnabled(false);
    const HRESULT hr = OnThreadStart();
    if (SUCCEEDED(hr)) {
        {
            QMutexLocker locker(&m_startMutex);
            m_bStarted = true;
            m_startCondition.wakeAll();
        }
        setTerminationEnabled(true);
        exec();
    } else {
        QMutexLocker locker(&m_startMutex);
        m_bStartFailed = true;
        m_startResult = hr;
        m_startCondition.wakeAll();
    }
    OnThreadStop();
}

void Thread::customEvent(QEvent *e)
{
    if (e)
        OnCustomEvent(int(e->type()));
}

} // namespace ZB
