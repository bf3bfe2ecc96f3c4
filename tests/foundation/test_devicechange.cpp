/*
 * Checks that a change in a watched folder, or a direct property notification, comes out as
 * SignalMediaDeviceChanged until the listener is removed. Temporary folders take the place of the
 * device directory, and files created or deleted in them play the devices. Signal spies count the
 * results while their waits run the event loop.
 */
#include "foundation/devicechange.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Upper limit only; a wait ends as soon as its signal arrives.
constexpr int kWaitMs = 30000;

// Opening for writing creates the file, and the destructor closes it.
bool AddNode(const QTemporaryDir &dir, const QString &name)
{
    QFile node(dir.filePath(name));
    return node.open(QIODevice::WriteOnly);
}

TEST(DeviceChange, EveryChangeOfTheListIsReported)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Zb_MacDetectDeviceChange detect(folder.path(), nullptr);
    QSignalSpy spy(&detect, &Zb_MacDetectDeviceChange::SignalMediaDeviceChanged);

    ASSERT_TRUE(AddNode(folder, QStringLiteral("pcmC1D0p")));
    ASSERT_TRUE(spy.wait(kWaitMs));
    // One change may signal more than once, so the removal is judged against this count, not a
    // fixed number.
    const int afterFirst = spy.size();
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("pcmC1D0p"))));
    QTRY_VERIFY_WITH_TIMEOUT(spy.size() > afterFirst, kWaitMs);

    // Other properties are not the device list.
    const int before = spy.size();
    detect.OnHardwarePropertyChanged(0x61647673u);
    EXPECT_EQ(before, spy.size());
    detect.OnHardwarePropertyChanged(Zb_MacDetectDeviceChange::kDevicesProperty);
    EXPECT_EQ(before + 1, spy.size());
}

TEST(DeviceChange, NothingAfterTheListenerIsRemoved)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Zb_MacDetectDeviceChange detect(folder.path(), nullptr);
    QSignalSpy spy(&detect, &Zb_MacDetectDeviceChange::SignalMediaDeviceChanged);
    detect.RemoveListener();
    EXPECT_FALSE(detect.IsListening());

    // A watcher of our own tells when the change has been seen.
    QFileSystemWatcher reference(QStringList{folder.path()});
    QSignalSpy seen(&reference, &QFileSystemWatcher::directoryChanged);
    ASSERT_TRUE(AddNode(folder, QStringLiteral("controlC2")));
    ASSERT_TRUE(seen.wait(kWaitMs));
    // Lets a signal still queued for the detector arrive, so that the zero below is not just read
    // too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(0, spy.size());
    detect.OnHardwarePropertyChanged(Zb_MacDetectDeviceChange::kDevicesProperty);
    EXPECT_EQ(0, spy.size());
}

TEST(DeviceChange, SoundServerListenerComesAndGoes)
{
    Zb_MacDetectDeviceChange detect;
    EXPECT_TRUE(detect.IsListening());
    detect.RemoveListener();
    EXPECT_FALSE(detect.IsListening());
}

} // namespace
