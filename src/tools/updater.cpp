#include "tools/updater.h"

#include "api/orv.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "tools/updaterdialog.h"
#include "tools/updaterpackage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

namespace pkg = updater_package;

namespace {

ZbUpdater* g_updater = nullptr;

const QString kModule = QStringLiteral("kn4");
const QString kPackageName = QStringLiteral("telarix-update.pkg");
const QString kWhatsNewFile = QStringLiteral("tl-whatsnew.txt");
const QString kProduct = QStringLiteral("KN4");
const QString kUpdateLevelKey = QStringLiteral("pref_miscUpdateLevel");
const QString kWasRunBeforeKey = QStringLiteral("mem_wasRunBefore");

} // namespace

ZbUpdater::ZbUpdater(Orv* orv, Hooks hooks)
    : m_orv(orv ? orv : Orv::Instance())
    , m_hooks(std::move(hooks))
{
    if (!g_updater)
        g_updater = this;
    m_installPrefix = QCoreApplication::applicationDirPath();
    m_launch = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    m_applicationDir = QCoreApplication::applicationDirPath();
    m_downloadParent = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (m_downloadParent.isEmpty())
        m_downloadParent = QDir::homePath() + QStringLiteral("/.cache");

    m_dialog = new updater(this, nullptr, Qt::WindowStaysOnTopHint);
    connect(this, &ZbUpdater::SignalReadyToInstall, m_dialog, &updater::SlotReadyToInstall);
    connect(this, &ZbUpdater::SignalNewUpdate, m_dialog, &updater::SlotNewUpdate);
    connect(this, &ZbUpdater::SignalProgress, m_dialog, &updater::SlotProgress);
    connect(this, &ZbUpdater::SignalError, m_dialog, &updater::SlotError);
    connect(m_dialog, &updater::SignalUpdateCancelled, this, &ZbUpdater::SlotUpdateCancelled);
    connect(m_dialog, &updater::SignalUpdateStarted, this, &ZbUpdater::SlotUpdateStarted, Qt::QueuedConnection);
    connect(m_dialog, &updater::SignalInstallStarted, this, &ZbUpdater::SlotInstallStarted);

    // The service's version limits come to us from now on.
    if (m_orv)
        m_orv->SetVersionLimitsReceiver(
            [this](const QString& minimum, const QString& recommended) { SetVersionLimits(minimum, recommended); });
}

ZbUpdater::~ZbUpdater()
{
    if (m_orv)
        m_orv->SetVersionLimitsReceiver(nullptr);
    delete m_dialog;
    if (g_updater == this)
        g_updater = nullptr;
}

ZbUpdater* ZbUpdater::Instance()
{
    return g_updater;
}

void ZbUpdater::SetInstallLocation(const QString& prefix, const QString& launch)
{
    m_installPrefix = prefix;
    m_launch = launch;
}

QString ZbUpdater::OwnVersion() const
{
    return m_hooks.version ? m_hooks.version() : QCoreApplication::applicationVersion();
}

QString ZbUpdater::Skin() const
{
    return m_hooks.skin ? m_hooks.skin() : QString();
}

bool ZbUpdater::Installable() const
{
    return pkg::IsReplaceablePrefix(m_installPrefix, ::geteuid());
}

void ZbUpdater::CreateCheckTimer()
{
    if (!m_checkTimer) {
        m_checkTimer = new QTimer(this);
        m_checkTimer->setSingleShot(true);
        connect(m_checkTimer, &QTimer::timeout, this, &ZbUpdater::CheckForUpdate);
    }
}

HRESULT ZbUpdater::StartCheckTimer()
{
    if (!m_checkTimer)
        return E_FAIL;
    m_checkTimer->start(kCheckIntervalMs);
    return S_OK;
}

HRESULT ZbUpdater::CheckForUpdate()
{
    // Skipped during a session or call; the next module-details reply (the check after the
    // next sign-in) arms the timer again.
    if (m_hooks.busy && m_hooks.busy())
        return E_FAIL;
    return CheckForUpdateNow(false);
}

int ZbUpdater::CheckForUpdateNow(bool bPromptIfNoUpdate)
{
    const int level = SettingsGetInt(kUpdateLevelKey, 1, false);
    const bool upgrade = m_hooks.upgradeOption && m_hooks.upgradeOption();
    if (!(upgrade || m_updateRequired || level != 0 || bPromptIfNoUpdate)) {
        if (m_firstCheckLog) {
            m_firstCheckLog = false;
            LogMessage(QStringLiteral("Updater: Ignoring Check for New Update"), LogMost);
        }
        return 1;
    }
    if (m_firstCheckLog) {
        m_firstCheckLog = false;
        LogMessage(QStringLiteral("Updater: Checking for New Update"), LogMinimum);
    }
    m_promptIfNoUpdate = bPromptIfNoUpdate;
    if (m_orv)
        m_orv->GetModuleInfo(kModule, Skin(), this);
    return 0;
}

bool ZbUpdater::CheckRequiredUpdate()
{
    if (m_updateRequired && !m_requiredCheckStarted) {
        m_requiredCheckStarted = true;
        CheckForUpdateNow(false);
    }
    return m_updateRequired;
}

void ZbUpdater::SetVersionLimits(const QString& minimum, const QString& recommended)
{
    m_minimumVersion = minimum;
    m_recommendedVersion = recommended;
    m_updateRequired = CompareVersions(minimum) == 1;
}

int ZbUpdater::CompareVersionTexts(const QString& query, const QString& own)
{
    return pkg::CompareVersionTexts(query, own);
}

int ZbUpdater::CompareVersions(const QString& query) const
{
    return CompareVersionTexts(query, OwnVersion());
}

bool ZbUpdater::ConfirmExit() const
{
    return !m_hooks.confirmExit || m_hooks.confirmExit();
}

void ZbUpdater::AnnounceUpdate()
{
    m_cancelled = false;
    Q_EMIT SignalNewUpdate(true);
}

int ZbUpdater::RemoveOldDownloads()
{
    // Once the installer was started the package is the installer's: closing the windows
    // as this client quits must not take it away.
    if (m_installerStarted)
        return 1;
    // The folder the package really goes to; only a folder that is ours is emptied. A start of
    // the client while an installer works (from the menu or a link) finds the installer's lock
    // there: its package, copies and journal are left to it.
    const QString folder = m_downloadFolder.isEmpty() ? pkg::DownloadFolderPath(m_downloadParent) : m_downloadFolder;
    if (!pkg::RemoveDownloadFolder(folder))
        LogMessage(QStringLiteral("Updater: an update is being installed; '%1' is left to its installer").arg(folder),
                   LogMinimum);
    m_downloadFolder.clear();
    m_verified = false;
    return 1;
}

void ZbUpdater::SlotUpdateStarted()
{
    RemoveOldDownloads();
    SlotOrvDownloadFile(true, CProgressInfo());
}

void ZbUpdater::SlotUpdateCancelled()
{
    m_cancelled = true;
    RemoveOldDownloads();
}

void ZbUpdater::SlotInstallStarted()
{
    if (!m_verified || m_downloadTarget.isEmpty()) {
        Q_EMIT SignalError(tr("The update package has not been verified and is not installed."));
        return;
    }
    pkg::InstallRequest request;
    request.package = m_downloadTarget;
    request.prefix = m_installPrefix;
    request.waitPid = QCoreApplication::applicationPid();
    request.launch = m_launch;
    request.publicKey = pkg::TrustedKey();
    request.size = m_downloadSize;
    request.ownVersion = OwnVersion();
    const QStringList arguments = pkg::InstallArguments(request);
    LogMessage(QStringLiteral("Updater: Starting the installer for '%1'").arg(m_installPrefix), LogMinimum);
    m_installerStarted = true;
    const bool started = m_hooks.startInstaller
        ? m_hooks.startInstaller(arguments)
        : QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
    if (!started) {
        m_installerStarted = false;
        Q_EMIT SignalError(tr("Upgrade failed. Please try again."));
        return;
    }
    Q_EMIT SignalInstallerStarted(arguments);
    if (m_hooks.quit)
        m_hooks.quit();
    else
        QCoreApplication::quit();
}

void ZbUpdater::SlotOrvModuleInfo(bool bSuccess, const CFileInfo& fileInfo)
{
    if (bSuccess) {
        if (m_updateRequired || CompareVersions(fileInfo.version) == 1) {
            LogMessage(QStringLiteral("Updater: New KN4 Update Available: %1 '%2' %3 bytes")
                           .arg(fileInfo.version, fileInfo.fileName)
                           .arg(fileInfo.size),
                       LogMinimum);
            if (!Installable()) {
                // A system install is the system's to replace: tell the user and show the page.
                LogMessage(QStringLiteral("Updater: '%1' cannot be replaced by this user").arg(m_installPrefix),
                           LogMinimum);
                OpenNetworkBox(QStringLiteral("update-check"), QMessageBox::Information,
                               tr("A new version of %1 (%2) is available. This installation cannot be updated "
                                  "from here; the download page opens in your browser.")
                                   .arg(kProduct, fileInfo.version),
                               nullptr);
                if (m_hooks.openPage)
                    m_hooks.openPage(m_hooks.downloadPage ? m_hooks.downloadPage() : QString());
            } else if (fileInfo.size <= 0 || fileInfo.size > pkg::kMaxPackageBytes) {
                // Only the announced size stops a download: without a usable one the service
                // could fill the disk, and this check may run without the user asking.
                LogMessage(QStringLiteral("Updater: REFUSED the announced update: %1 bytes (1 to %2 allowed)")
                               .arg(fileInfo.size)
                               .arg(pkg::kMaxPackageBytes),
                           LogMinimum);
                if (m_promptIfNoUpdate || m_updateRequired)
                    OpenNetworkBox(QStringLiteral("updateRefused"), QMessageBox::Critical,
                                   tr("A new version of %1 (%2) is announced without a usable size. It is not "
                                      "downloaded.")
                                       .arg(kProduct, fileInfo.version),
                                   nullptr);
            } else {
                m_expectedSize = fileInfo.size;
                m_pendingFile = fileInfo.fileName.isEmpty() ? kPackageName : fileInfo.fileName;
                m_pendingVersion = fileInfo.version;
                m_receivedSize = 0;
                m_cancelled = false;
                if (m_promptIfNoUpdate || m_updateRequired) {
                    Q_EMIT SignalNewUpdate(false);
                } else if (m_hooks.trayMessage) {
                    m_hooks.trayMessage(tr("New Update Available"),
                                        tr("Downloading %1 version %2").arg(kProduct, fileInfo.version));
                } else {
                    AnnounceUpdate();
                }
            }
        } else {
            if (m_latestVersionLog) {
                m_latestVersionLog = false;
                LogMessage(QStringLiteral("Updater: You have the latest %1 version: %2.  Your Version: %3")
                               .arg(kProduct, fileInfo.version, OwnVersion()),
                           LogMinimum);
            }
            if (m_promptIfNoUpdate)
                OpenNetworkBox(QStringLiteral("update-check"), QMessageBox::Information,
                               QStringLiteral("%1 %2.\n\n%3:\t%4\n%5:\t%6")
                                   .arg(tr("You have the latest version of"), kProduct, tr("Latest version"),
                                        fileInfo.version, tr("Your version"), OwnVersion()),
                               nullptr);
        }
    } else if (m_promptIfNoUpdate && !fileInfo.failure.isEmpty()) {
        // The user asked: a refused certificate is told, with its reason (the web-service client
        // has logged it). Other failures stay as quiet as a periodic check's.
        OpenNetworkBox(QStringLiteral("update-check"), QMessageBox::Critical,
                       tr("Could not check for a new version of %1.").arg(kProduct) + QStringLiteral("\n\n")
                           + fileInfo.failure,
                       nullptr);
    }
    StartCheckTimer();
}

void ZbUpdater::SlotOrvDownloadFile(bool bSuccess, const CProgressInfo& rProgressInfo)
{
    if (!bSuccess) {
        LogMessage(QStringLiteral("Updater: FAILED Downloading New Update to: '%1'").arg(rProgressInfo.localPath),
                   LogMinimum);
        // A refused certificate is told with its reason: trying again will not mend it.
        QString text = QStringLiteral("%1.\n%2.").arg(tr("Download failed"), tr("Please try again"));
        if (!rProgressInfo.failure.isEmpty())
            text += QLatin1Char('\n') + rProgressInfo.failure;
        Q_EMIT SignalError(text);
        m_cancelled = true;
    }
    if (!m_cancelled && !m_pendingFile.isEmpty()) {
        m_downloadFolder = pkg::PrivateDownloadFolder(m_downloadParent);
        const QString target = m_downloadFolder.isEmpty() ? QString() : QDir(m_downloadFolder).filePath(kPackageName);
        bool created = false;
        // The package of an installation under way has the same name.
        if (!target.isEmpty()
            && !pkg::UnlessAnInstallerRuns(m_downloadFolder, [&] { created = pkg::CreateExclusive(target); })) {
            LogMessage(
                QStringLiteral("Updater: an update is being installed; nothing is downloaded to '%1'").arg(target),
                LogMinimum);
            m_cancelled = true;
            Q_EMIT SignalError(tr("An update is being installed. Please try again once it has ended."));
            return;
        }
        if (!created) {
            LogMessage(QStringLiteral("Updater: no private folder for the download under '%1'").arg(m_downloadParent),
                       LogMinimum);
            m_cancelled = true;
            Q_EMIT SignalError(tr("The update cannot be downloaded: no private folder for it."));
            return;
        }
        m_downloadTarget = target;
        m_downloadSize = m_expectedSize;
        m_verified = false;
        m_checkTimer = nullptr;
        LogMessage(QStringLiteral("Updater: Downloading New Update to: '%1'").arg(target), LogMinimum);
        if (m_orv)
            m_orv->DownloadModule(kModule, Skin(), target, this, this);
        m_pendingFile.clear();
        return;
    }
    if (m_downloadTarget.isEmpty() || rProgressInfo.localPath != m_downloadTarget)
        return;
    // The download has ended. Only a complete one, of exactly the announced size, signed with
    // the trusted key, with checked members and a newer version, is offered for installation.
    if (!bSuccess)
        return;
    if (m_cancelled) {
        RemoveOldDownloads();
        return;
    }
    if (m_receivedSize != m_expectedSize) {
        // The dialog judges the end by its own figure: below 100 % it reports the incomplete
        // download. A package of the wrong size is never installed: it goes at once.
        LogMessage(QStringLiteral("Updater: FAILED Downloaded only %1 of %2 bytes of '%3'")
                       .arg(m_receivedSize)
                       .arg(m_expectedSize)
                       .arg(rProgressInfo.localPath),
                   LogAll);
        RemoveOldDownloads();
        Q_EMIT SignalReadyToInstall();
        return;
    }
    pkg::Manifest manifest;
    QString refused = pkg::CheckPackage(m_downloadTarget, m_downloadSize, pkg::TrustedKey(), OwnVersion(), &manifest);
    if (refused.isEmpty() && !m_launch.isEmpty() && !manifest.files.contains(m_launch))
        refused = tr("The update package does not hold the program.");
    if (!refused.isEmpty()) {
        LogMessage(QStringLiteral("Updater: REFUSED '%1': %2").arg(m_downloadTarget, refused), LogMinimum);
        m_cancelled = true;
        Q_EMIT SignalError(refused + QLatin1Char('\n') + tr("The update was not installed."));
        return;
    }
    LogMessage(QStringLiteral("Updater: The package holds version %1 (announced: %2)")
                   .arg(manifest.version, m_pendingVersion),
               LogMinimum);
    m_verified = true;
    LogMessage(QStringLiteral("Updater: Ready to Install Update"), LogMinimum);
    Q_EMIT SignalReadyToInstall();
}

bool ZbUpdater::ProgressAdd(qint64 bytes)
{
    if (m_cancelled)
        return false;
    m_receivedSize += bytes;
    Q_EMIT SignalProgress(m_receivedSize, m_expectedSize);
    // An over-long download cannot be the announced package: stop it here. A download only
    // starts with an announced size (SlotOrvModuleInfo).
    return m_expectedSize > 0 && m_receivedSize <= m_expectedSize;
}

bool ZbUpdater::ShowWhatsNewText()
{
    QFile file(QDir(m_applicationDir).filePath(kWhatsNewFile));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QByteArray bytes = file.readAll();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    ShowInfoDialog(kProduct + QLatin1Char(' ') + OwnVersion(), QString::fromLatin1(bytes), nullptr, true);
    return true;
}

bool ZbUpdater::ReportFailedInstall()
{
    const QString note = pkg::TakeInstallFailureNote(pkg::DownloadFolderPath(m_downloadParent));
    if (note.isEmpty())
        return false;
    LogMessage(QStringLiteral("Updater: The update was not installed: %1").arg(note), LogMinimum);
    ShowErrorDialog(tr("The update was not installed.") + QLatin1Char('\n') + note, nullptr, true);
    return true;
}

int ZbUpdater::ShowWhatsNew()
{
    const bool guest = !m_orv || !m_orv->GetAccount().host;
    LogMessage(
        QStringLiteral("Updater: KN4 version %1%2").arg(OwnVersion(), guest ? QStringLiteral(" (guest)") : QString()),
        LogMinimum);
    m_promptIfNoUpdate = false;
    m_checkTimer = nullptr;
    // An installer killed half-way left its journal: its work is finished or undone before the
    // download folder, which holds the copies, is emptied.
    const QString recovered = pkg::RecoverInterruptedInstall(pkg::DownloadFolderPath(m_downloadParent));
    if (!recovered.isEmpty()) {
        LogMessage(QStringLiteral("Updater: %1").arg(recovered), LogMinimum);
        ShowInfoMessage(recovered, nullptr, true);
    }
    // An installation that failed left a note beside its package for this start.
    ReportFailedInstall();
    RemoveOldDownloads();
    if (SettingsGetBool(kWasRunBeforeKey, false, false)) {
        // Shown once: the installation puts the text here, the first start after it shows it
        // and removes it. A fresh installation shows it at its second start.
        ShowWhatsNewText();
        const QString path = QDir(m_applicationDir).filePath(kWhatsNewFile);
        if (QFileInfo::exists(path) && !QFile::remove(path))
            LogMessage(QStringLiteral("Updater: cannot remove '%1'").arg(path), LogMore);
    }
    SettingsSetValue(kWasRunBeforeKey, true);
    return 1;
}
