#pragma once

// ZbUpdater keeps the client current: it asks the service for the details of the newest client
// module, compares the version with its own, announces a newer one through the update dialog,
// downloads the package into a private folder of this user, checks its size, signature, members
// and version, and installs it with the client's own installer mode (which waits for this
// process to end, replaces the files the package's manifest names and starts the new version).
// A client installed where this user cannot write, or in a system folder when running as root,
// is not replaced: the update is announced and the download page opened.
//
// It also takes the minimum version the service accepts (a required update blocks dialing),
// shows the what's-new text once after an update, and at start reports an installation that
// failed.
//
// One instance per process; GUI thread.

#include "api/orvcommandrecords.h"
#include "api/orvrecords.h"
#include "foundation/progressupdate.h"
#include "foundation/zbtypes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class Orv;
class QTimer;
class updater;

class ZbUpdater : public QObject, public IProgressUpdate
{
    Q_OBJECT
    Q_INTERFACES(IProgressUpdate)

public:
    static constexpr int kCheckIntervalMs = 3600000;

    // What the updater needs of the application; every member has a usable default.
    struct Hooks {
        std::function<QString()> version;          // the client's own version
        std::function<QString()> skin;             // the edition name sent with module requests
        std::function<bool()> busy;                // a data session or a phone call is up
        std::function<bool()> confirmExit;         // may the client quit now (asks during a call)
        std::function<void(const QString&, const QString&)> trayMessage; // balloon; then AnnounceUpdate
        std::function<void(const QString&)> openPage;                    // opens a web page
        std::function<bool()> upgradeOption;       // the start option that forces checks
        std::function<bool(const QStringList&)> startInstaller; // runs the installer mode detached
        std::function<void()> quit;                // ends this client after the installer started
        std::function<QString()> downloadPage;     // the page for installs we cannot replace
    };

    explicit ZbUpdater(Orv* orv = nullptr, Hooks hooks = Hooks());
    ~ZbUpdater() override;

    static ZbUpdater* Instance();

    // The tree the package replaces and the program started afterwards (relative to it).
    // Defaults: the executable's folder and its file name.
    void SetInstallLocation(const QString& prefix, const QString& launch);
    // Where the private download folder is made; default the user's cache folder.
    void SetDownloadParent(const QString& parent) { m_downloadParent = parent; }
    // The folder of the what's-new text; default the executable's folder.
    void SetApplicationDir(const QString& dir) { m_applicationDir = dir; }

    void CreateCheckTimer();
    HRESULT StartCheckTimer();
    QTimer* CheckTimer() const { return m_checkTimer; }
    int CheckForUpdateNow(bool bPromptIfNoUpdate);
    bool CheckRequiredUpdate();
    bool IsUpdateRequired() const { return m_updateRequired; }
    void SetVersionLimits(const QString& minimum, const QString& recommended);
    int CompareVersions(const QString& query) const;
    static int CompareVersionTexts(const QString& query, const QString& own);
    void AnnounceUpdate();
    // Whether the client may quit for the installation (asks while a call is up).
    bool ConfirmExit() const;
    void LaunchUpdatedClient() {}
    int ShowWhatsNew();
    // Shows and logs the note a failed installation left for this start; false when none.
    bool ReportFailedInstall();
    // Shows the what's-new text beside the executable; false when there is none.
    bool ShowWhatsNewText();
    // Empties the download folder, unless an installer is at work there (see
    // updater_package::RemoveDownloadFolder).
    int RemoveOldDownloads();

    // The file the package goes to (empty before a download started).
    QString DownloadTarget() const { return m_downloadTarget; }
    bool IsCancelled() const { return m_cancelled; }
    updater* Dialog() const { return m_dialog; }

    // IProgressUpdate
    void ProgressStart(qint64, const QString&, const QString&) override {}
    void ProgressTotal(qint64) override {}
    void ProgressDone(int) override {}
    bool ProgressAdd(qint64 bytes) override;
    void ProgressMessage(const QString&) override {}

Q_SIGNALS:
    void SignalProgress(qint64 llReceived, qint64 llTotal);
    void SignalError(QString errorMessage);
    void SignalNewUpdate(bool autoStart);
    void SignalReadyToInstall();
    // The installer was started (tests wait for it).
    void SignalInstallerStarted(QStringList arguments);

public Q_SLOTS:
    HRESULT CheckForUpdate();
    void SlotUpdateCancelled();
    void SlotUpdateStarted();
    void SlotInstallStarted();
    void SlotOrvModuleInfo(bool bSuccess, const CFileInfo& fileInfo);
    void SlotOrvDownloadFile(bool bSuccess, const CProgressInfo& rProgressInfo);

private:
    QString OwnVersion() const;
    QString Skin() const;
    bool Installable() const;

    Orv* m_orv = nullptr;
    Hooks m_hooks;
    bool m_firstCheckLog = true;
    bool m_latestVersionLog = true;
    bool m_promptIfNoUpdate = false;
    bool m_cancelled = false;
    QPointer<QTimer> m_checkTimer;
    QString m_pendingFile;
    QString m_pendingVersion;
    qint64 m_expectedSize = 0;
    qint64 m_receivedSize = 0;
    // The size the running download was announced with, and whether its package checked out.
    qint64 m_downloadSize = 0;
    bool m_verified = false;
    // The installer runs and owns the package: nothing removes it from here on.
    bool m_installerStarted = false;
    updater* m_dialog = nullptr;
    QString m_minimumVersion;
    QString m_recommendedVersion;
    bool m_updateRequired = false;
    bool m_requiredCheckStarted = false;
    QString m_downloadParent;
    QString m_downloadFolder;
    QString m_downloadTarget;
    QString m_installPrefix;
    QString m_launch;
    QString m_applicationDir;
};
