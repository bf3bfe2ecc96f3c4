#pragma once

// Links of the telarix: scheme opened in a browser. The desktop starts the program with the
// URL as an argument (a .desktop file with MimeType=x-scheme-handler/telarix, installed by
// InstallUrlHandler); start-up hands the URL to the one ZbMac, whose HandleGetUrl turns it into
// a dial string and emits SignalBrowserDial("telarix:" + dial string) for the main window. A
// second instance's URL reaches the first through the single-instance hand-over, then here.
//
// Threads: GUI thread only.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class ZbMac : public QObject
{
    Q_OBJECT
public:
    // Longest URL taken, in bytes of its UTF-8 form; a longer one is cut before it is parsed.
    static constexpr int kMaxUrlBytes = 255;
    // Takes a URL text and gives the dial string (start-up's dial-string parser, with prefix
    // false). Until one is set, the scheme and the slashes after it are removed.
    using DialStringParser = std::function<QString(const QString &text, bool prefix)>;

    // The process-wide object, made on the first call.
    static ZbMac &Instance();

    void SetDialStringParser(DialStringParser parser) { m_parser = std::move(parser); }

    // A URL from the desktop: the first 255 bytes, decoded as UTF-8, parsed and emitted.
    void HandleGetUrl(const QByteArray &url);
    // What HandleGetUrl emits for url, without emitting it: "telarix:" and the dial string.
    QString DialFromUrl(const QByteArray &url);
    // The text's first kMaxUrlBytes bytes of UTF-8, decoded again (a character split by the cut
    // becomes U+FFFD).
    static QString CutUrl(const QString &text);
    // The first telarix: URL among a program's arguments, empty when there is none.
    static QString UrlFromArguments(const QStringList &arguments);

    // Writes the URL handler's .desktop file for executable into the user's applications
    // folder and makes it the default for the scheme where xdg-mime exists. False when the
    // file cannot be written.
    static bool InstallUrlHandler(const QString &executable);
    // The one desktop entry of the program, the same name scripts/install-desktop-file.sh and
    // data/telarix.desktop use, so that the two never register two handlers.
    static QString UrlHandlerFileName() { return QStringLiteral("telarix.desktop"); }
    // The Exec= value that runs executable with the URL, quoted for the desktop entry format.
    static QString DesktopExecLine(const QString &executable);

    // The system-information hook of the main window and the preferences: nothing to do here.
    static void ShowSystemInfo() {}

Q_SIGNALS:
    void SignalBrowserDial(QString strNumber);

private:
    ZbMac();
    DialStringParser m_parser;
};
