#include "voip/ringer.h"

#include "foundation/settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace telarix::voip {

namespace {

const QString kRingToneKey = QStringLiteral("custom_ringTone");

// Every two-frequency tone has volume 50: 50 x 160 = 8000 per component.
constexpr int kToneVolume = 50;

// ITU-T Q.23 DTMF frequencies: the low group by keypad row, the high group by column.
constexpr double kDtmfRows[4] = {697, 770, 852, 941};
constexpr double kDtmfColumns[4] = {1209, 1336, 1477, 1633};

// Note frequencies for octave 9, indexed by 2 x (letter - 'a') (+1 for a sharp); a note in
// octave o sounds at value >> (9 - o).
constexpr int kNoteTable[14] = {28160, 29888, 31616, 16736, 16736, 17760, 18784,
                                19936, 21088, 22336, 22336, 23712, 25088, 26624};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Longest melody accepted: ten minutes. Slow tempos and long notes otherwise overflow the
// sample count and ask for gigabytes.
constexpr int kMaxMelodySamples = 600 * 8000;

} // namespace

const QString& CRinger::DefaultRingText()
{
    static const QString text =
        QStringLiteral("RTTTL Ringer:d=16,o=5,b=350:a,b,a,b,a,b,a,4p,a,b,a,b,a,b,a,b,a");
    return text;
}

CRinger::CRinger() : m_keys(QStringLiteral("123A456B789C*0#D"))
{
    m_ringText = SettingsGetText(kRingToneKey, DefaultRingText(), true);
}

CRinger::~CRinger() = default;

QString CRinger::RingText() const
{
    QMutexLocker locker(&m_textLock);
    return m_ringText;
}

int CRinger::RenderNote(int frequency, int ms, int16_t* out)
{
    if (ms <= 0)
        return 0;
    const double seconds = ms / 1000.0;
    int count = 0;
    // The time grows by repeated addition, as the count pass and the render pass must agree.
    for (double t = 0.0; t < seconds; t += 1.0 / kSampleRate) {
        if (out)
            out[count] = frequency == 0 ? int16_t(0) : int16_t(10000.0 * std::sin(2.0 * M_PI * frequency * t));
        ++count;
    }
    return count;
}

int CRinger::ParseRingText(const QByteArray& text, ParseMode mode, int16_t* out, const std::atomic<bool>* stop)
{
    const char* p = text.constData();
    const char* const end = p + text.size();

    // Name.
    while (p < end && *p != ':')
        ++p;
    if (p == end)
        return -1;
    ++p;

    // Defaults.
    int duration = 4, octave = 6, beats = 63;
    if (p < end && *p == ':') {
        ++p;
    } else {
        for (;;) {
            if (p == end)
                return -1;
            if (*p == ':') {
                ++p;
                break;
            }
            if (*p == ',') {
                ++p;
                continue;
            }
            const char key = char(*p | 0x20);
            int maxDigits = 0;
            int* target = nullptr;
            if (key == 'd') {
                maxDigits = 2, target = &duration;
            } else if (key == 'o') {
                maxDigits = 1, target = &octave;
            } else if (key == 'b') {
                maxDigits = 3, target = &beats;
            } else {
                return -1;
            }
            ++p;
            if (p == end || *p != '=')
                return -1;
            ++p;
            int value = 0, digits = 0;
            while (p < end && isDigit(*p)) {
                if (++digits > maxDigits)
                    return -1;
                value = value * 10 + (*p - '0');
                ++p;
            }
            if (digits == 0)
                return -1;
            *target = value;
        }
    }
    // A tempo or a default duration of 0 would divide by zero.
    if (beats == 0 || duration == 0)
        return -1;
    const int whole = 240000 / beats;

    // Melody. Every branch advances p, and a note that does not fit the grammar is skipped
    // up to the next ','.
    int total = 0;
    auto skipNote = [&] {
        while (p < end && *p != ',')
            ++p;
        if (p < end)
            ++p;
    };
    while (p < end) {
        if (stop && stop->load())
            break;
        int noteDuration = duration;
        if (*p >= '1' && *p <= '8') {
            noteDuration = *p++ - '0';
            if (p < end && *p >= '1' && *p <= '8')
                noteDuration = noteDuration * 10 + (*p++ - '0');
            if (p == end)
                break;
        }
        const char letter = char(*p | 0x20);
        int frequency = 0;
        if (letter == 'p') {
            ++p;
        } else if (letter >= 'a' && letter <= 'g') {
            ++p;
            int index = 2 * (letter - 'a');
            if (p < end && *p == '#') {
                ++index;
                ++p;
            }
            frequency = kNoteTable[index];
        } else {
            skipNote();
            continue;
        }
        int ms = whole / noteDuration;
        if (p < end && *p == '.') {
            ms += ms / 2;
            ++p;
        }
        int noteOctave = octave;
        if (p < end && *p >= '1' && *p <= '8')
            noteOctave = *p++ - '0';
        if (frequency != 0)
            frequency = noteOctave <= 9 ? frequency >> (9 - noteOctave) : frequency;
        if (p < end && *p == '.') {
            ms += ms / 2;
            ++p;
        }
        if (mode != ParseMode::Walk) {
            // A note lasts at most 240000 x 2.25 ms, so the sum below cannot overflow first.
            if (total + int64_t(ms) * 8 + 1 > kMaxMelodySamples)
                return -1;
            total += RenderNote(frequency, ms, mode == ParseMode::Render ? out + total : nullptr);
        }
        skipNote();
    }
    return total;
}

std::unique_ptr<SoundRecord> CRinger::BuildDualTone(double f1, double f2, int volume, double secondsOn,
                                                    double secondsOff, bool repeat)
{
    auto record = std::make_unique<SoundRecord>();
    const int on = int(kSampleRate * secondsOn);
    const int total = on + int(kSampleRate * secondsOff);
    record->samples.assign(size_t(total), 0);
    record->repeat = repeat ? -1 : 0;
    const double amplitude = volume * 160.0;
    // Two-term sine recurrence per component: y(n+1) = c y(n) - y(n-1), c = 2 cos(w).
    double y1[2], y2[2], c1, c2;
    {
        const double w1 = 2.0 * M_PI * f1 / kSampleRate, w2 = 2.0 * M_PI * f2 / kSampleRate;
        y1[0] = 0, y1[1] = amplitude * std::sin(w1), c1 = 2.0 * std::cos(w1);
        y2[0] = 0, y2[1] = amplitude * std::sin(w2), c2 = 2.0 * std::cos(w2);
    }
    int16_t* out = record->samples.data();
    // Loud volumes clip like a sound card would instead of wrapping (and a double outside the
    // 16-bit range has no defined conversion).
    const auto clip = [](double v) { return int16_t(std::clamp(v, -32768.0, 32767.0)); };
    for (int n = 0; n + 1 < on; n += 2) {
        out[n] = clip(y1[0] + y2[0]);
        out[n + 1] = clip(y1[1] + y2[1]);
        y1[0] = c1 * y1[1] - y1[0];
        y1[1] = c1 * y1[0] - y1[1];
        y2[0] = c2 * y2[1] - y2[0];
        y2[1] = c2 * y2[0] - y2[1];
    }
    return record;
}

std::unique_ptr<SoundRecord> CRinger::BuildRingTone(const QByteArray& text)
{
    const int count = ParseRingText(text, ParseMode::Count);
    if (count <= 0)
        return nullptr;
    auto record = std::make_unique<SoundRecord>();
    // The melody, then one second of silence before it repeats.
    record->samples.assign(size_t(count) + kSampleRate, 0);
    record->repeat = -1;
    if (ParseRingText(text, ParseMode::Render, record->samples.data()) != count)
        return nullptr;
    return record;
}

void CRinger::BuildAll()
{
    m_ring = BuildRingTone(RingText().toLatin1());
    if (!m_ring)
        m_ring = std::make_unique<SoundRecord>(SoundRecord{{}, -1}); // unparsable: an empty tone
    m_ringBack = BuildDualTone(440, 480, kToneVolume, 2.0, 4.0, true);
    m_busy = BuildDualTone(480, 620, kToneVolume, 0.5, 0.5, true);
    m_fastBusy = BuildDualTone(480, 620, kToneVolume, 0.25, 0.25, true);
    for (int i = 0; i < int(m_dtmf.size()); ++i)
        m_dtmf[size_t(i)] = BuildDualTone(kDtmfRows[i / 4], kDtmfColumns[i % 4], kToneVolume, 0.2, 0.05, false);
    m_built = true;
}

const SoundRecord* CRinger::GetTone(int tone)
{
    if (!m_ring)
        BuildAll();
    if (tone == -1 || tone == -2)
        return nullptr;
    switch (tone) {
    case eToneRing: {
        const QString text = SettingsGetText(kRingToneKey, DefaultRingText(), false);
        bool changed = false;
        {
            QMutexLocker locker(&m_textLock);
            if (text != m_ringText) {
                m_ringText = text;
                changed = true;
            }
        }
        if (changed)
            m_ring = BuildRingTone(text.toLatin1());
        return m_ring.get();
    }
    case eToneRingBack:
        return m_ringBack.get();
    case eToneBusy:
        return m_busy.get();
    case eToneFastBusy:
        return m_fastBusy.get();
    default: {
        const char key = GetDtmfKey(tone);
        if (!key)
            return nullptr;
        const int index = m_keys.indexOf(QLatin1Char(key));
        return index < 0 ? nullptr : m_dtmf[size_t(index)].get();
    }
    }
}

char CRinger::GetDtmfKey(int tone) const
{
    return IsDtmf(tone) ? m_keys.at(tone - eToneDtmf1).toLatin1() : '\0';
}

void CRinger::SlotRingThreadStart()
{
    // A copy of the text: the engine's thread may replace the ringer's while this walks.
    const QByteArray text = RingText().toLatin1();
    m_stop = false;
    ParseRingText(text, ParseMode::Walk, nullptr, &m_stop);
}

CRingerThread::CRingerThread(QObject* owner) : m_owner(owner)
{
    setObjectName(QStringLiteral("QThread: CRingerThread"));
}

CRingerThread::~CRingerThread()
{
    quit();
    wait();
    delete m_ringer.load();
}

void CRingerThread::run()
{
    setPriority(QThread::HighPriority);
    if (!m_ringer.load()) {
        auto* ringer = new CRinger;
        if (m_owner)
            connect(m_owner, SIGNAL(SignalRingThreadStart()), ringer, SLOT(SlotRingThreadStart()), Qt::QueuedConnection);
        m_ringer = ringer;
    }
    setTerminationEnabled(false);
    exec();
}

const SoundRecord* CRingerThread::GetTone(int tone)
{
    CRinger* ringer = m_ringer.load();
    return ringer ? ringer->GetTone(tone) : nullptr;
}

char CRingerThread::GetDtmfKey(int tone) const
{
    CRinger* ringer = m_ringer.load();
    return ringer ? ringer->GetDtmfKey(tone) : '\0';
}

bool CRingerThread::IsDtmf(int tone) const
{
    CRinger* ringer = m_ringer.load();
    return ringer ? CRinger::IsDtmf(tone) : false;
}

void CRingerThread::StopRinger()
{
    if (CRinger* ringer = m_ringer.load())
        ringer->Stop();
}

} // namespace telarix::voip
