/*
 * Measures upload speed by timing a sample sent through Orv, which reports its progress back to
 * this object. A sample that goes out too quickly is enlarged and sent again; one that takes at
 * least kTargetMs yields the speed. Progress calls are also passed on to an optional sink.
 */
#include "tools/speedtest.h"

#include "api/orv.h"
#include "foundation/settings.h"

#include <QTimer>

#include <algorithm>

namespace {
const QString kLastAddressKey = QStringLiteral("pref_networkSpeedLocalIp");
}

ZbSpeedTest::ZbSpeedTest(IProgressUpdate* sink, Orv* orv)
    : m_orv(orv ? orv : Orv::Instance())
    , m_sink(sink)
{
    m_stopwatch.start();
}

qint64 ZbSpeedTest::Elapsed() const
{
    return Now() - m_sentAt;
}

qint64 ZbSpeedTest::Now() const
{
    return m_clock ? m_clock() : m_stopwatch.elapsed();
}

void ZbSpeedTest::RunSpeedTest(const QString& myIp, bool bForce)
{
    const QString measured = SettingsGetText(kLastAddressKey, QString(), true);
    // An address already measured is skipped unless forced; it is stored only after a successful
    // measurement.
    if (!bForce && measured.compare(myIp, Qt::CaseInsensitive) == 0)
        return;
    if (!m_orv)
        return;
    m_testAddress = myIp;
    m_bytesSent = 0;
    m_sentAt = Now();
    m_orv->SpeedTest(m_sampleSize, this, this);
}

void ZbSpeedTest::SlotSpeedTest()
{
    RunSpeedTest(m_testAddress, true);
}

void ZbSpeedTest::SlotOrvUploadFile(bool, const CProgressInfo&)
{
    // The measurement is made as the bytes go out; the reply adds nothing to it.
}

bool ZbSpeedTest::ProgressAdd(qint64 bytes)
{
    m_bytesSent += bytes;
    // Equality makes this run once per sample, when its last byte is counted.
    if (m_bytesSent == m_sampleSize) {
        const qint64 elapsed = Elapsed();
        if (elapsed < kTargetMs) {
            // The lower bound on elapsed avoids dividing by zero and limits the growth.
            const double factor = kExtraFactor * (double(kTargetMs) / double(std::max(elapsed, kShortestMs)));
            m_sampleSize = qint64(factor * double(m_sampleSize));
            // The timer starts the next run from the event loop, not inside this progress
            // callback.
            QTimer::singleShot(kPauseMs, this, &ZbSpeedTest::SlotSpeedTest);
        } else {
            // Bytes per second from milliseconds: 500000 bytes in 2000 ms give 250000.
            const qint64 speed = m_sampleSize * 1000 / elapsed;
            SettingsSetText(kLastAddressKey, m_testAddress);
            Q_EMIT SignalUploadSpeed(speed);
        }
    }
    return m_sink ? m_sink->ProgressAdd(bytes) : false;
}

void ZbSpeedTest::ProgressStart(qint64 total, const QString& localFile, const QString& remoteName)
{
    if (m_sink)
        m_sink->ProgressStart(total, localFile, remoteName);
}

void ZbSpeedTest::ProgressTotal(qint64 total)
{
    if (m_sink)
        m_sink->ProgressTotal(total);
}

void ZbSpeedTest::ProgressDone(int result)
{
    if (m_sink)
        m_sink->ProgressDone(result);
}

void ZbSpeedTest::ProgressFailureReason(const QString& reason)
{
    if (m_sink)
        m_sink->ProgressFailureReason(reason);
}

void ZbSpeedTest::ProgressMessage(const QString& text)
{
    if (m_sink)
        m_sink->ProgressMessage(text);
}
