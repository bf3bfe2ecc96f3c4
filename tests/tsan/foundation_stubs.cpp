// Stand-ins for the few foundation functions that the sources of tsan_checks call, so that the
// check links no telarix library. They keep the real functions' contracts in the simplest form.

#include "foundation/dialogs.h"
#include "foundation/utils.h"

#include <QSslCertificate>

int IsRunningAsAdmin(bool& out)
{
    out = true;
    return 0;
}

int IsSslAvailable(bool& out)
{
    out = false;
    return 1;
}

bool ShowErrorDialogOnce(const QString& text, QWidget* parent, bool keepForever, bool modal)
{
    Q_UNUSED(text);
    Q_UNUSED(parent);
    Q_UNUSED(keepForever);
    Q_UNUSED(modal);
    return false;
}

bool OpenNetworkBox(const QString& kind, QMessageBox::Icon icon, const QString& text, QWidget* parent,
                    QMessageBox::StandardButtons buttons, NetworkBoxAnswer answered)
{
    // No box is shown in the check; the caller goes on as with a box already open of its kind.
    Q_UNUSED(kind);
    Q_UNUSED(icon);
    Q_UNUSED(text);
    Q_UNUSED(parent);
    Q_UNUSED(buttons);
    Q_UNUSED(answered);
    return false;
}

bool OpenNetworkBoxAbout(const QString& kind, const QStringList& about, QMessageBox::Icon icon, const QString& text,
                         QWidget* parent, QMessageBox::StandardButtons buttons, NetworkBoxAnswer answered)
{
    Q_UNUSED(about);
    return OpenNetworkBox(kind, icon, text, parent, buttons, std::move(answered));
}

QList<QSslCertificate> TrustedAuthorities(const QString&, bool* fileHadNone)
{
    // The network check calls without TLS; no authority is trusted.
    if (fileHadNone)
        *fileHadNone = true;
    return {};
}

// The phone engine's sound files are played through Qt Multimedia on the GUI thread only; the
// check plays none, so no resource is read (the contract's "cannot be read" answer).
QStringList LocalIPv4Addresses()
{
    return {};
}

const qint16* LoadSoundSamples(const QString&, qint64&, int)
{
    return nullptr;
}

void ReleaseSoundSamples(const QString&) {}

QString DefaultAlias()
{
    return QStringLiteral("Guest");
}
