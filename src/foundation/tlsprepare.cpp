#include "foundation/tlsprepare.h"

#include "foundation/utils.h"

#include <QSslConfiguration>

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
