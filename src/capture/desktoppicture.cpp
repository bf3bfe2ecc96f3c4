#include "capture/desktoppicture.h"

#include "capture/captureconfig.h"
#include "foundation/log.h"
#include "platform/x11screen.h"

#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>

namespace ZB {

namespace {

const QString kSchema = QStringLiteral("org.gnome.desktop.background");
// The values changed to show the plain colour; only these are stored and written back.
const QStringList kChangedKeys = {QStringLiteral("picture-options"), QStringLiteral("primary-color")};
// gsettings prints a value as one line of GVariant text; anything longer is not ours to keep.
constexpr int kMaxValueLength = 512;
// Bounds a gsettings run that hangs (a desktop bus that never answers). On a loaded machine merely
// starting a process can take seconds, and a run cut short leaves the picture half changed or
// unrestored, so the bound is generous rather than tight.
constexpr int kProcessTimeoutMs = 30000;

QRecursiveMutex g_pictureLock; // serialises picture changes and the stored setting

// A stored value must be one plausible line of GVariant text.
bool IsPlausibleValue(const QString &value)
{
    return !value.isEmpty() && value.size() <= kMaxValueLength && !value.contains(QLatin1Char('\n')) &&
           !value.contains(QChar(0));
}

} // namespace

ZbMacDesktopImage::~ZbMacDesktopImage() = default;

QImage ZbMacDesktopImage::GrabDisplay(quint32 display, float x, float y, float width, float height)
{
    const QRect rect{int(x), int(y), int(width), int(height)};
    if (display != 0 || rect.isEmpty())
        return {};
    QImage screen;
    QString error;
    if (!platform::GrabPrimaryScreen(&screen, &error)) {
        LogMessage(QStringLiteral("Capture: no display image: %1").arg(error), LogMore);
        return {};
    }
    return screen.copy(rect);
}

ZbMacDesktopImageController::ZbMacDesktopImageController() = default;

ZbMacDesktopImageController::~ZbMacDesktopImageController() = default;

bool ZbMacDesktopImageController::RunGsettings(const QStringList &arguments, QString *output)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty())
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(kProcessTimeoutMs))
        return false;
    if (!process.waitForFinished(kProcessTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        LogMessage(QStringLiteral("Capture: gsettings %1 did not finish").arg(arguments.value(0)), LogMore);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput().left(kMaxValueLength + 2)).trimmed();
    return true;
}

bool ZbMacDesktopImageController::IsAvailable()
{
    return RunGsettings({QStringLiteral("list-keys"), kSchema}, nullptr);
}

HRESULT ZbMacDesktopImageController::SetPlainDesktopImage()
{
    QMutexLocker locker(&g_pictureLock);
    if (!IsAvailable())
        return S_FALSE;

    CaptureSettingsStore settings;
    // Values already stored belong to an earlier run that never restored them: they are the
    // user's picture, and what is on screen now is our plain colour. Keep them.
    if (!settings.contains(QLatin1String(kSavedKey))) {
        QStringList saved;
        for (const QString &key : kChangedKeys) {
            QString value;
            if (!RunGsettings({QStringLiteral("get"), kSchema, key}, &value) || !IsPlausibleValue(value)) {
                LogMessage(QStringLiteral("Capture: cannot read the desktop picture's %1").arg(key), LogMore);
                return E_FAIL;
            }
            saved << key << value;
        }
        settings.setValue(QLatin1String(kSavedKey), saved);
        if (!settings.sync() || settings.value(QLatin1String(kSavedKey), QVariant()).toStringList() != saved) {
            LogMessage(QStringLiteral("Capture: cannot store the desktop picture; leaving it as it is"), LogMinimum);
            settings.remove(QLatin1String(kSavedKey));
            return E_FAIL;
        }
    }
    const bool ok = RunGsettings({QStringLiteral("set"), kSchema, QStringLiteral("picture-options"), QStringLiteral("'none'")},
                                 nullptr) &&
                    RunGsettings({QStringLiteral("set"), kSchema, QStringLiteral("primary-color"), QLatin1String(kPlainColor)},
                                 nullptr);
    if (!ok) {
        LogMessage(QStringLiteral("Capture: setting the plain desktop picture failed"), LogMore);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT ZbMacDesktopImageController::RestoreDesktopImage()
{
    QMutexLocker locker(&g_pictureLock);
    CaptureSettingsStore settings;
    if (!settings.contains(QLatin1String(kSavedKey)))
        return S_FALSE;
    const QStringList saved = settings.value(QLatin1String(kSavedKey), QVariant()).toStringList();
    // Only our own keys with plausible values are written back; anything else in the stored
    // list is dropped with it.
    QList<QPair<QString, QString>> values;
    for (int i = 0; i + 1 < saved.size(); i += 2) {
        if (kChangedKeys.contains(saved.at(i)) && IsPlausibleValue(saved.at(i + 1)))
            values.append({saved.at(i), saved.at(i + 1)});
    }
    if (values.isEmpty()) {
        LogMessage(QStringLiteral("Capture: dropping an unusable stored desktop picture"), LogMore);
        settings.remove(QLatin1String(kSavedKey));
        return S_FALSE;
    }
    if (!IsAvailable())
        return S_FALSE; // kept for a session where the desktop can take it back
    for (const auto &value : values) {
        if (!RunGsettings({QStringLiteral("set"), kSchema, value.first, value.second}, nullptr)) {
            LogMessage(QStringLiteral("Capture: restoring the desktop picture's %1 failed").arg(value.first), LogMore);
            return E_FAIL;
        }
    }
    settings.remove(QLatin1String(kSavedKey));
    settings.sync();
    return S_OK;
}

HRESULT RestoreSavedDesktopPicture()
{
    ZbMacDesktopImageController controller;
    return controller.RestoreDesktopImage();
}

} // namespace ZB
