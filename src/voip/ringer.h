#pragma once

// Tone synthesiser: renders the ring tone (from the RTTTL text in custom_ringTone), the
// ring-back, busy and fast-busy signals and the sixteen DTMF key tones into sound records,
// once, for the voice library to play from memory.
//
// Threads: CRinger lives in the ringer thread (CRingerThread), where only SlotRingThreadStart
// runs. GetTone, GetDtmfKey, IsDtmf and Stop are called from the engine's thread through the
// thread object's forwarders; the records are built and rebuilt in that thread only.

#include "voip/sound.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <memory>

namespace telarix::voip {

enum ETone : int {
    eToneRing = 0,
    eToneRingBack = 1,
    eToneBusy = 2,
    eToneFastBusy = 3,
    eToneDtmf1 = 4, // and the following: 4 + index of the key in "123A456B789C*0#D"
};

class CRinger : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSampleRate = 8000;

    // Reads custom_ringTone (storing the default when absent).
    CRinger();
    ~CRinger() override;

    // The record of a tone, built on first use; null for values that name no tone, or for a
    // ring text that changed into one that cannot be parsed. The record stays valid until
    // the ringer is deleted, except the ring record, which a changed ring text replaces.
    const SoundRecord* GetTone(int tone);
    // The key character of a DTMF tone (4 to 19), else 0.
    char GetDtmfKey(int tone) const;
    static bool IsDtmf(int tone) { return tone >= eToneDtmf1 && tone < eToneDtmf1 + 16; }
    void Stop() { m_stop = true; }

    enum class ParseMode { Count, Render, Walk };
    // Parses an RTTTL text; the total number of samples of its melody (0 for an empty one),
    // or -1 when the text is refused. Render mode writes them to `out`, which must hold the
    // count from a Count pass. Any thread.
    static int ParseRingText(const QByteArray& text, ParseMode mode, int16_t* out = nullptr,
                             const std::atomic<bool>* stop = nullptr);
    // Samples of one note of `ms` milliseconds at `frequency` Hz (0 for a pause); writes them
    // when `out` is not null.
    static int RenderNote(int frequency, int ms, int16_t* out);
    // Two sine components of volume x 160 each: `secondsOn` of tone then `secondsOff` of
    // silence; repeats until stopped when `repeat`.
    static std::unique_ptr<SoundRecord> BuildDualTone(double f1, double f2, int volume, double secondsOn,
                                                      double secondsOff, bool repeat);
    // The ring tone of a text followed by 1 s of silence; null when the text is refused.
    static std::unique_ptr<SoundRecord> BuildRingTone(const QByteArray& text);

    static const QString& DefaultRingText();

public Q_SLOTS:
    // Walks the current ring text in the ringer thread, note by note, until stopped.
    void SlotRingThreadStart();

private:
    void BuildAll();
    QString RingText() const;

    const QString m_keys;
    // Guards m_ringText: the engine's thread replaces it while the walk copies it.
    mutable QMutex m_textLock;
    QString m_ringText;
    std::array<std::unique_ptr<SoundRecord>, 16> m_dtmf;
    std::unique_ptr<SoundRecord> m_ring;
    std::unique_ptr<SoundRecord> m_ringBack;
    std::unique_ptr<SoundRecord> m_busy;
    std::unique_ptr<SoundRecord> m_fastBusy;
    bool m_built = false;
    std::atomic<bool> m_stop{false};
};

// The thread the ringer lives in. The owner must have the signal SignalRingThreadStart().
class CRingerThread : public QThread
{
    Q_OBJECT

public:
    explicit CRingerThread(QObject* owner);
    // Quits and waits for the thread, then deletes the ringer.
    ~CRingerThread() override;

    // Forwarders (engine thread); before the ringer exists: null, 0, false, nothing.
    const SoundRecord* GetTone(int tone);
    char GetDtmfKey(int tone) const;
    bool IsDtmf(int tone) const;
    void StopRinger();

protected:
    void run() override;

private:
    QObject* m_owner;
    // Written by run() when the thread first starts; a later run keeps the same ringer, so
    // records handed out stay valid across an engine restart.
    std::atomic<CRinger*> m_ringer{nullptr};
};

} // namespace telarix::voip
