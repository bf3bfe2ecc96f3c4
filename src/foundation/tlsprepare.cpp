/*
 * Does the first steps of TLS ahead of use, words a refused certificate for the user and holds the
 * last such text until it is fetched. CertificateRefusalText only builds the text; it is stored
 * through NoteCertificateRefusal and given out once by TakeCertificateRefusal. Those two share
 * g_lastRefusal under g_refusalLock, so they may run on different threads.
 */
#include "foundation/tlsprepare.h"

#include "foundation/utils.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QSslConfiguration>
#include <QStringList>

#include <utility>

void PrepareTls(const QString& caFile)
{
    bool available = false;
    IsSslAvailable(available);
    if (!available)
        return;
    // The backend reads its ciphers and looks for the system's certificate folders here, once.
    QSslConfiguration::defaultConfiguration();
    if (!caFile.isEmpty())
        TrustedAuthorities(caFile);
}

QString CertificateRefusalText(const QString& host, const QList<QSslError>& errors)
{
    QStringList reasons;
    // Several errors share one wording, so each reason is kept once, in the order first met. Two
    // issuer errors and a wrong host give "it is not trusted, it was made out for another host".
    auto add = [&reasons](const QString& reason) {
        if (!reasons.contains(reason))
            reasons << reason;
    };
    for (const QSslError& error : errors) {
        switch (error.error()) {
        case QSslError::NoError:
            break;
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected:
        case QSslError::InvalidCaCertificate:
        case QSslError::CertificateBlacklisted:
            add(QCoreApplication::translate("Tls", "it is not trusted"));
            break;
        case QSslError::CertificateExpired:
            add(QCoreApplication::translate("Tls", "it has expired"));
            break;
        case QSslError::CertificateNotYetValid:
            add(QCoreApplication::translate("Tls", "it is not valid yet"));
            break;
        case QSslError::HostNameMismatch:
            add(QCoreApplication::translate("Tls", "it was made out for another host"));
            break;
        case QSslError::CertificateRevoked:
            add(QCoreApplication::translate("Tls", "it was revoked"));
            break;
        default:
            add(error.errorString());
            break;
        }
    }
    // Reached with an empty list or with nothing but NoError in it.
    if (reasons.isEmpty())
        return QString();
    return QCoreApplication::translate("Tls", "The certificate of %1 was refused: %2.")
        .arg(host, reasons.join(QStringLiteral(", ")));
}

namespace {
QMutex g_refusalLock;
QString g_lastRefusal;
} // namespace

void NoteCertificateRefusal(const QString& text)
{
    QMutexLocker locker(&g_refusalLock);
    g_lastRefusal = text;
}

QString TakeCertificateRefusal()
{
    QMutexLocker locker(&g_refusalLock);
    // Reading also empties the store, so a second take returns an empty text until another refusal
    // is noted.
    return std::exchange(g_lastRefusal, QString());
}
