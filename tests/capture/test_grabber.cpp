// The grabber base and the whole-screen grabber without a display: run states, display-context
// rules, local bitmaps, the chooser entry, the list answers and the desktop picture.

#include "capture/applicationlist.h"
#include "capture/captureconfig.h"
#include "capture/grabbermac.h"
#include "core/refptr.h"
#include "foundation/settings.h"
#include "test_grabber_helpers.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace ZB;
using namespace grabbertest;

namespace {

// A whole-screen grabber whose "screen" is a generated 24-bit pattern, or a failure.
class PatternGrabber : public CaptureMac
{
public:
    PatternGrabber(CaptureConfig *config, ICaptureEvent *sink, int *across, int *down)
        : CaptureMac(config, sink, across, down)
    {
    }
    HRESULT GrabFrame(QRect *dirty) override
    {
        if (FAILED(failWith))
            return failWith;
        const HRESULT hr = m_displayContext.AllocateFrame();
        if (FAILED(hr))
            return hr;
        zbuint8 *frame = m_displayContext.GetFrame();
        const zbuint32 bytes = m_displayContext.GetFrameBytes();
        for (zbuint32 i = 0; i < bytes; ++i)
            frame[i] = zbuint8(i * 7 + seed);
        m_displayContext.SetFrameLength(m_displayContext.GetOwnedBytes());
        if (dirty)
            *dirty = QRect(0, 0, int(m_displayContext.GetWidth()), int(m_displayContext.GetHeight()));
        return S_OK;
    }
    HRESULT failWith = S_OK;
    int seed = 0;
};

struct Fixture {
    Fixture()
    {
        config.SetQualityMask(15);
        config.SetQuality(8); // 24-bit frames
        grabber = RefPtr<PatternGrabber>(new PatternGrabber(&config, &sink, &across, &down));
        grabber->SetDesktopImage(std::make_unique<CountingDesktopImage>(&calls));
    }
    CaptureConfig config;
    RecordingSink sink;
    PictureCalls calls;
    int across = 7;
    int down = 9;
    RefPtr<PatternGrabber> grabber;
};

} // namespace

TEST(CaptureBase, GridAndInterfaces)
{
    Fixture f;
    EXPECT_EQ(f.across, 32);
    EXPECT_EQ(f.down, 32);
    void *view = nullptr;
    ASSERT_EQ(f.grabber->QueryInterface(IID_ICapture, &view), S_OK);
    static_cast<ICapture *>(view)->Release();
    ASSERT_EQ(f.grabber->QueryInterface(IID_ICaptureInternal, &view), S_OK);
    static_cast<ICaptureInternal *>(view)->Release();
    EXPECT_EQ(f.grabber->QueryInterface(IID_IBaseObject, &view), S_OK);
    static_cast<IBaseObject *>(view)->Release();
    EXPECT_EQ(f.grabber->QueryInterface(IID_ICaptureEvent, &view), E_NOTIMPL);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(f.grabber->QueryInterface(IID_ICapture, nullptr), E_POINTER);
    EXPECT_EQ(f.grabber->GetRefCount(), 1);
}

// Run states with the desktop picture hidden on start and restored on stop.
TEST(CaptureBase, RunStatesAndDesktopPicture)
{
    Fixture f;
    PatternGrabber &g = *f.grabber;
    EXPECT_EQ(g.Pause(), S_FALSE);
    EXPECT_EQ(g.GetRunState(), -1);
    // Stopping a grabber that never started: state 2, and nothing to restore.
    EXPECT_EQ(g.Stop(), S_FALSE);
    EXPECT_EQ(g.GetRunState(), 2);
    EXPECT_EQ(f.calls.restore, 0);

    EXPECT_EQ(g.Open(0, 0, 64, 48), S_OK);
    EXPECT_EQ(f.calls.restore, 1); // Open restores, hidden or not
    EXPECT_EQ(g.Start(), S_OK);
    EXPECT_EQ(g.GetRunState(), 0);
    EXPECT_EQ(f.calls.plain, 1);
    EXPECT_EQ(g.Start(), S_FALSE);
    EXPECT_EQ(f.calls.plain, 1);

    EXPECT_EQ(g.Pause(), S_OK);
    EXPECT_EQ(g.GetRunState(), 1);
    EXPECT_EQ(g.Pause(), S_FALSE);
    f.config.SetFormatChanged(false);
    EXPECT_EQ(g.Start(), S_OK); // from pause, format unchanged: nothing restarts
    EXPECT_EQ(g.GetRunState(), 1);
    EXPECT_EQ(f.calls.plain, 1);
    f.config.SetFormatChanged(true);
    EXPECT_EQ(g.Start(), S_OK); // changed format: grabbing restarts, the state stays paused
    EXPECT_EQ(f.calls.restore, 2);
    EXPECT_EQ(f.calls.plain, 2);
    EXPECT_EQ(g.GetRunState(), 1);

    EXPECT_EQ(g.Stop(), S_OK);
    EXPECT_EQ(f.calls.restore, 3);
    EXPECT_FALSE(g.IsDesktopHidden());
    // Close runs Stop again, which finds nothing to do: the picture is restored once only.
    g.Close();
    EXPECT_EQ(f.calls.restore, 3);
    EXPECT_EQ(g.Close(), S_FALSE);
}

TEST(CaptureBase, ReleasedWhileHiddenRestoresThePicture)
{
    Fixture f;
    f.grabber->Open(0, 0, 32, 32);
    f.grabber->Start();
    ASSERT_TRUE(f.grabber->IsDesktopHidden());
    const int before = f.calls.restore;
    f.grabber.reset();
    EXPECT_EQ(f.calls.restore, before + 1);
}

TEST(CaptureBase, DisplayContextRules)
{
    Fixture f;
    PatternGrabber &g = *f.grabber;
    EXPECT_EQ(g.SetDisplayContext(nullptr), E_POINTER);
    g.Open(0, 0, 64, 48);
    DisplayContext *own = nullptr;
    ASSERT_EQ(g.GetDisplayContext(&own), S_OK);
    EXPECT_EQ(own->GetWidth(), 64u);

    DisplayContext other;
    other.Initialize(24, 80, 40, 0, 0);
    DisplayContext same;
    same.Initialize(24, 64, 48, 0, 0);

    f.config.SetFormatChanged(false);
    EXPECT_EQ(g.SetDisplayContext(&same), S_OK); // never started, same geometry
    EXPECT_EQ(g.SetDisplayContext(&other), S_OK); // never started: no flag
    EXPECT_FALSE(f.config.GetFormatChanged());
    EXPECT_EQ(own->GetWidth(), 80u); // the earlier pointer sees the new geometry

    g.Start();
    EXPECT_EQ(g.SetDisplayContext(&other), S_OK); // running, same geometry
    EXPECT_EQ(g.SetDisplayContext(&same), S_FALSE); // running, other geometry
    EXPECT_TRUE(f.config.GetFormatChanged());
    f.config.SetFormatChanged(false);
    g.Pause();
    EXPECT_EQ(g.SetDisplayContext(&other), S_OK);
    EXPECT_FALSE(f.config.GetFormatChanged());
    EXPECT_EQ(g.ScheduleCapture(100), S_FALSE);
    EXPECT_EQ(g.ProcessEvents(), S_OK);
}

TEST(CaptureBase, LocalBitmapIsMadeOncePerRequest)
{
    Fixture f;
    PatternGrabber &g = *f.grabber;
    g.Open(0, 0, 40, 20);
    EXPECT_EQ(g.MakeLocalBitmap(), E_FAIL);
    EXPECT_EQ(f.sink.bitmaps, 0);

    EXPECT_EQ(g.Refresh(), S_OK);
    EXPECT_EQ(g.Refresh(), S_FALSE);
    DisplayContext *context = nullptr;
    QRect dirty;
    ASSERT_EQ(g.Capture(&context, &dirty), S_OK);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(dirty, QRect(0, 0, 40, 20));
    ASSERT_EQ(f.sink.bitmaps, 1);
    ASSERT_EQ(f.sink.last.size(), QSize(40, 20));
    // Pixel (3, 2) of the 24-bit frame: bytes blue, green, red at (2 x 40 + 3) x 3.
    const zbuint32 at = (2 * 40 + 3) * 3;
    const QRgb pixel = f.sink.last.pixel(3, 2);
    EXPECT_EQ(qBlue(pixel), int(zbuint8(at * 7)));
    EXPECT_EQ(qGreen(pixel), int(zbuint8((at + 1) * 7)));
    EXPECT_EQ(qRed(pixel), int(zbuint8((at + 2) * 7)));

    g.Capture(&context, &dirty);
    EXPECT_EQ(f.sink.bitmaps, 1); // consumed

    // A failed grab is returned and leaves the context alone, yet serves a pending request
    // from the previous frame.
    g.Refresh();
    g.failWith = E_FAIL;
    DisplayContext *untouched = reinterpret_cast<DisplayContext *>(0x1);
    EXPECT_EQ(g.Capture(&untouched, &dirty), E_FAIL);
    EXPECT_EQ(untouched, reinterpret_cast<DisplayContext *>(0x1));
    EXPECT_EQ(dirty, QRect(0, 0, 1, 1));
    EXPECT_EQ(f.sink.bitmaps, 2);
}

// Switching QEP on raises the transmit depth to 24 bits at once, while the grabber still holds
// a frame grabbed at the old depth until it is opened again: the preview is made from the frame.
TEST(CaptureBase, LocalBitmapReadsTheFrameAtItsOwnDepth)
{
    struct Row { int quality; zbuint32 depth; };
    for (const Row row : {Row{4, 16}, Row{2, 8}}) {
        SCOPED_TRACE(row.depth);
        Fixture f;
        f.config.SetQuality(row.quality);
        PatternGrabber &g = *f.grabber;
        g.Open(0, 0, 40, 20);
        DisplayContext *context = nullptr;
        ASSERT_EQ(g.GetDisplayContext(&context), S_OK);
        ASSERT_EQ(context->GetBitsPerPixel(), row.depth);

        f.config.SetUseQep(true);
        ASSERT_EQ(f.config.GetBitsPerPixel(), 24);
        ASSERT_EQ(g.Refresh(), S_OK);
        QRect dirty;
        ASSERT_EQ(g.Capture(&context, &dirty), S_OK);
        ASSERT_EQ(f.sink.bitmaps, 1);
        ASSERT_EQ(f.sink.last.size(), QSize(40, 20));

        // Pixel (3, 2), read the way the frame stores it.
        const QRgb pixel = f.sink.last.pixel(3, 2);
        const zbuint32 at = (2 * 40 + 3) * (row.depth / 8);
        if (row.depth == 16) {
            const unsigned word = unsigned(zbuint8(at * 7)) << 8 | zbuint8((at + 1) * 7);
            EXPECT_EQ(qBlue(pixel), int((word >> 10) & 31) << 3);
            EXPECT_EQ(qGreen(pixel), int((word >> 5) & 31) << 3);
            EXPECT_EQ(qRed(pixel), int(word & 31) << 3);
        } else {
            const zbuint8 *entry = StandardPalette256[zbuint8(at * 7)];
            EXPECT_EQ(qRgb(entry[0], entry[1], entry[2]), pixel | 0xFF000000u);
        }
    }
}

TEST(CaptureBase, RefreshNeedsASink)
{
    CaptureConfig config;
    int across = 0, down = 0;
    RefPtr<PatternGrabber> g(new PatternGrabber(&config, nullptr, &across, &down));
    g->SetDesktopImage(nullptr);
    EXPECT_EQ(g->Refresh(), E_FAIL);
    EXPECT_EQ(g->MakeLocalBitmap(), E_FAIL);
}

TEST(CaptureBase, LocalBitmapOfAZeroSizedFrameFails)
{
    Fixture f;
    f.grabber->Refresh();
    EXPECT_EQ(f.grabber->MakeLocalBitmap(), E_FAIL);
    EXPECT_FALSE(f.grabber->IsRefreshPending());
}

namespace {
int g_chooserAnswer = 0;
int g_chooserCalls = 0;
int FakeChooser(CaptureConfig *, const QString &title, ICaptureInternal *capture)
{
    ++g_chooserCalls;
    EXPECT_EQ(title, QStringLiteral("Screen"));
    EXPECT_NE(capture, nullptr);
    return g_chooserAnswer;
}
} // namespace

TEST(CaptureBase, ChooseShareAnswersWhatWasChosen)
{
    Fixture f;
    EXPECT_EQ(f.grabber->ChooseShare(0, QStringLiteral("Screen")), S_FALSE); // no chooser registered
    CaptureBase::SetShareChooserRunner(&FakeChooser);
    g_chooserAnswer = 0;
    EXPECT_EQ(f.grabber->ChooseShare(0, QStringLiteral("Screen")), S_FALSE); // cancelled
    g_chooserAnswer = 1;
    EXPECT_EQ(f.grabber->ChooseShare(0, QStringLiteral("Screen")), S_OK);
    f.config.SetShareDesktop(false);
    EXPECT_EQ(f.grabber->ChooseShare(0, QStringLiteral("Screen")), S_FALSE); // nothing shared
    EXPECT_EQ(g_chooserCalls, 3);
    CaptureBase::SetShareChooserRunner(nullptr);
}

namespace {
// A list that tells when it is deleted.
class WatchedApplications : public Applications
{
public:
    WatchedApplications(CaptureConfig *config, bool *deleted) : Applications(config), m_deleted(deleted) {}
    ~WatchedApplications() override { *m_deleted = true; }

private:
    bool *m_deleted;
};
} // namespace

TEST(CaptureBase, NoApplicationOrWindowLists)
{
    Fixture f;
    Applications *applications = nullptr;
    EXPECT_EQ(f.grabber->CreateApplications(&applications), E_NOTIMPL);
    EXPECT_EQ(applications, nullptr);
    // A list the caller still holds is given up: the out-pointer never leaks it.
    bool deleted = false;
    applications = new WatchedApplications(&f.config, &deleted);
    EXPECT_EQ(f.grabber->CreateApplications(&applications), E_NOTIMPL);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(applications, nullptr);
    WindowList *windows = nullptr;
    EXPECT_EQ(f.grabber->CreateWindows(&windows), E_OUTOFMEMORY);
    EXPECT_EQ(windows, nullptr);
}

TEST(CaptureBase, BareWholeScreenGrabberCannotGrab)
{
    CaptureConfig config;
    int across = 0, down = 0;
    RefPtr<CaptureMac> g(new CaptureMac(&config, nullptr, &across, &down));
    g->SetDesktopImage(nullptr);
    QRect dirty(5, 5, 5, 5);
    DisplayContext *context = nullptr;
    EXPECT_EQ(g->Capture(&context, &dirty), E_FAIL);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(dirty, QRect(0, 0, 1, 1));
}

// --- Desktop picture over a stand-in for gsettings -------------------------------------------

namespace {

class FakeGsettings
{
public:
    // slowFirstCall: seconds the first run of the program takes before it starts working, as a
    // desktop under load may take to start a process.
    explicit FakeGsettings(bool withSchema = true, int slowFirstCall = 0)
    {
        m_statePath = m_dir.filePath(QStringLiteral("state.json"));
        m_logPath = m_dir.filePath(QStringLiteral("calls.log"));
        QJsonObject keys{{QStringLiteral("picture-options"), QStringLiteral("'zoom'")},
                         {QStringLiteral("primary-color"), QStringLiteral("'#112233'")},
                         {QStringLiteral("picture-uri"), QStringLiteral("'file:///usr/share/backgrounds/x.png'")}};
        QJsonObject schemas;
        if (withSchema)
            schemas.insert(QStringLiteral("org.gnome.desktop.background"), keys);
        writeState(QJsonObject{{QStringLiteral("schemas"), schemas}});
        const QString wrapper = m_dir.filePath(QStringLiteral("bin/gsettings"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("bin")));
        QFile file(wrapper);
        file.open(QIODevice::WriteOnly);
        QByteArray script = "#!/bin/sh\n";
        if (slowFirstCall > 0) {
            const QByteArray marker = m_dir.filePath(QStringLiteral("slowed")).toLocal8Bit();
            script += "if [ ! -e '" + marker + "' ]; then : > '" + marker + "'; sleep " +
                      QByteArray::number(slowFirstCall) + "; fi\n";
        }
        script += "exec python3 '" + telarix::test::fixturePath(QStringLiteral("fake_gsettings.py")).toLocal8Bit() +
                  "' \"$@\"\n";
        file.write(script);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_path = std::make_unique<ScopedEnv>("PATH", m_dir.filePath(QStringLiteral("bin")).toLocal8Bit() + ":" + qgetenv("PATH"));
        m_state = std::make_unique<ScopedEnv>("FAKE_GSETTINGS_STATE", m_statePath.toLocal8Bit());
        m_log = std::make_unique<ScopedEnv>("FAKE_GSETTINGS_LOG", m_logPath.toLocal8Bit());
    }

    QString value(const QString &key) const
    {
        QFile file(m_statePath);
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value(QStringLiteral("schemas"))
            .toObject()
            .value(QStringLiteral("org.gnome.desktop.background"))
            .toObject()
            .value(key)
            .toString();
    }

private:
    void writeState(const QJsonObject &state)
    {
        QFile file(m_statePath);
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(state).toJson());
    }

    QTemporaryDir m_dir;
    QString m_statePath;
    QString m_logPath;
    std::unique_ptr<ScopedEnv> m_path, m_state, m_log;
};

bool SavedPictureStored()
{
    CaptureSettingsStore store;
    return store.contains(QLatin1String(ZbMacDesktopImageController::kSavedKey));
}

} // namespace

TEST(DesktopPicture, PlainColourThenRestore)
{
    telarix::test::TempConfigHome home;
    SettingsClose();
    FakeGsettings gsettings;
    ZbMacDesktopImageController controller;
    EXPECT_EQ(controller.SetPlainDesktopImage(), S_OK);
    EXPECT_EQ(gsettings.value(QStringLiteral("picture-options")), QStringLiteral("'none'"));
    EXPECT_EQ(gsettings.value(QStringLiteral("primary-color")), QLatin1String(ZbMacDesktopImageController::kPlainColor));
    EXPECT_TRUE(SavedPictureStored());

    EXPECT_EQ(controller.RestoreDesktopImage(), S_OK);
    EXPECT_EQ(gsettings.value(QStringLiteral("picture-options")), QStringLiteral("'zoom'"));
    EXPECT_EQ(gsettings.value(QStringLiteral("primary-color")), QStringLiteral("'#112233'"));
    EXPECT_FALSE(SavedPictureStored());
    EXPECT_EQ(controller.RestoreDesktopImage(), S_FALSE);
}

// A gsettings that takes several seconds to answer is slow, not broken: the picture still changes.
TEST(DesktopPicture, SlowGsettingsStillChangesThePicture)
{
    telarix::test::TempConfigHome home;
    SettingsClose();
    FakeGsettings gsettings(true, 6);
    ZbMacDesktopImageController controller;
    EXPECT_EQ(controller.SetPlainDesktopImage(), S_OK);
    EXPECT_EQ(gsettings.value(QStringLiteral("picture-options")), QStringLiteral("'none'"));
    EXPECT_EQ(controller.RestoreDesktopImage(), S_OK);
    EXPECT_EQ(gsettings.value(QStringLiteral("picture-options")), QStringLiteral("'zoom'"));
}

// A run that never restored (a crash) leaves the original stored: a later hide keeps it rather
// than recording the plain colour, and the next restore brings the user's picture back.
TEST(DesktopPicture, PictureLeftHiddenIsRepairedLater)
{
    telarix::test::TempConfigHome home;
    SettingsClose();
    FakeGsettings gsettings;
    {
        ZbMacDesktopImageController first;
        ASSERT_EQ(first.SetPlainDesktopImage(), S_OK);
    }
    {
        ZbMacDesktopImageController second;
        ASSERT_EQ(second.SetPlainDesktopImage(), S_OK);
    }
    EXPECT_EQ(RestoreSavedDesktopPicture(), S_OK);
    EXPECT_EQ(gsettings.value(QStringLiteral("picture-options")), QStringLiteral("'zoom'"));
    EXPECT_EQ(gsettings.value(QStringLiteral("primary-color")), QStringLiteral("'#112233'"));
    EXPECT_EQ(RestoreSavedDesktopPicture(), S_FALSE);
}

TEST(DesktopPicture, WithoutBackEndNothingChanges)
{
    telarix::test::TempConfigHome home;
    SettingsClose();
    {
        FakeGsettings noSchema(false);
        ZbMacDesktopImageController controller;
        EXPECT_EQ(controller.SetPlainDesktopImage(), S_FALSE);
        EXPECT_FALSE(SavedPictureStored());
    }
    QTemporaryDir empty;
    ScopedEnv path("PATH", empty.path().toLocal8Bit());
    ZbMacDesktopImageController controller;
    EXPECT_FALSE(ZbMacDesktopImageController::IsAvailable());
    EXPECT_EQ(controller.SetPlainDesktopImage(), S_FALSE);
    EXPECT_EQ(controller.RestoreDesktopImage(), S_FALSE);
    EXPECT_FALSE(SavedPictureStored());
}

// The whole-screen grabber over the real back end: Start hides, Stop restores.
TEST(DesktopPicture, GrabberHidesWhileRunning)
{
    telarix::test::TempConfigHome home;
    SettingsClose();
    FakeGsettings gsettings;
    CaptureConfig config;
    int across = 0, down = 0;
    RefPtr<CaptureMac> g(new CaptureMac(&config, nullptr, &across, &down));
    g->Open(0, 0, 16, 16);
    g->Start();
    EXPECT_EQ(gsettings.value(QStringLiteral("picture-options")), QStringLiteral("'none'"));
    g->Stop();
    EXPECT_EQ(gsettings.value(QStringLiteral("picture-options")), QStringLiteral("'zoom'"));
    EXPECT_FALSE(SavedPictureStored());
}
