#pragma once

// The process-wide start-up state and the operations that shape a run before the application
// object exists: program paths, the dial string, the user alias, the instance and running
// flags, the flags set by option words, the quit operation, and the messages shown at start-up.
// All members are static; the class is a QObject only to give its texts the translation
// context "ZbState".
//
// Dial strings come from three places with different trust: the command line typed by the
// user (Local), and links opened in a browser or hand-overs from another instance (Link). A
// Link string never switches the settings profile, changes a lasting preference (the "d"
// option's pref_autoShare), turns on automatic acceptance of peers' requests ("s") or starts
// minimised ("m") unless the user agrees in a confirmation box, and never yields an option
// command ("c=" or "c:") for the number field's option handler. A link on the command line is
// taken apart only once the application object exists (ApplyPendingLink), so that its
// questions can be asked.
//
// Threads: GUI thread, except IsRunning (any thread).

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class ZbState : public QObject
{
    Q_OBJECT

public:
    ZbState() = delete;

    enum class DialOrigin { Local, Link };

    // The host name of the service's test data server, stored by the "testsvr" option.
    static constexpr char kTestDataServer[] = "testdata.telarix.example";

    // The argument list of a run: every argument trimmed, dropping empty ones and the desktop's
    // process-serial argument ("-psn_..."). Arguments are read in the locale's encoding, so a
    // UTF-8 alias in a profile link arrives whole.
    static QStringList ArgumentList(int argc, const char *const *argv);

    // Clears the running flag and ends the event loop with 0. The reason is not kept.
    static void ExitApplication(const QString &reason);
    static bool IsRunning();

    static bool IsFirstInstance();
    // Stores first, or true when first is false but a user alias is set; returns what it stored.
    static bool SetFirstInstance(bool first);

    // The stored paths with "/" (forwardSlashes) or "\" separators.
    static QString ExecutablePath(bool forwardSlashes = true);
    static QString ApplicationDir(bool forwardSlashes = true);
    static QString ExecutableName();
    // The application folder cut before a "qxel" in it (an updater's temporary folder).
    static QString BaseDir(bool forwardSlashes = true);
    // <application folder>/../Resources/mod.ini
    static QString StartFilePath();

    static QString DialString();
    // What a later instance hands to the running one: the dial string, then ":" and the option
    // letters when there are any; "qxel" when there is no dial string.
    static QString HandOverText();
    // The command line's dial string came from a link (a telarix: URL), not typed.
    static bool DialStringFromLink() { return s_dialStringFromLink; }
    static QString UserAlias();
    static void SetUserAlias(const QString &alias);
    static void SetAccountEMail(const QString &address);

    static bool RunAsAdmin() { return s_runAsAdmin; }
    static bool RunAsUser() { return s_runAsUser; }
    static bool UpgradeRequested() { return s_upgrade; }
    static bool InstallDriverRequested() { return s_installDriver; }

    // An information box titled "KN4" (modal, no parent); false. A temporary application
    // object is made for it when none exists yet.
    static bool ShowMessage(const QString &text);
    // ShowMessage after turning "<br />\r\n" and "<br/>\r\n" into "\r\n".
    static void ShowPlainMessage(const QString &text);

    // "KN<version> on <operating system>", shown by the "version" option. The main window may
    // replace the provider with its own.
    static QString VersionText();
    static void SetVersionTextProvider(std::function<QString()> provider);

    // Records the program paths, imports the start file, runs the option words (arguments that
    // begin with "-") and parses the last other argument as the dial string. False when the
    // options said stop (and none said go on): start-up ends with StopExitCode().
    static bool ProcessCommandLine(const QStringList &arguments);
    // The exit code when the command line stopped start-up: -1, or what the updater's
    // installer mode reports (0 when it installed).
    static int StopExitCode() { return s_stopExitCode; }
    static void SetStopExitCode(int code) { s_stopExitCode = code; }
    // One option word without its "-", compared ignoring case; true to go on, false to stop.
    static bool HandleOption(const QString &word);
    // Takes a dial string apart (scheme, slashes, options, profile and address forms), stores
    // and returns the result; with prefix the result carries "telarix:".
    static QString ParseDialString(const QString &dial, bool prefix, DialOrigin origin = DialOrigin::Link);
    // The decimal number of an address "a.b.c.d" (scan rules of "%d.%d.%d.%d"), modulo 2^32;
    // false when number does not begin with four dot-separated integers.
    static bool AddressToNumber(const QString &number, QString &out);
    // Whether a text typed or pasted as an access code is a dial string's number followed by its
    // option letters ("123456789:s", "123456789|v-"): digits (with spaces, "+", "-", ".", "(" and
    // ")") before the first ":", "|" or "?", and only letters, "+" and "-" after it. Such a text
    // goes through ParseDialString, never through the access code's scheme rule, which would take
    // the number for a scheme and dial the letters.
    static bool IsNumberWithOptions(const QString &text);

    // A link on the command line waits here until the application object exists: its
    // questions need message boxes. Empty when there is none.
    static QString PendingLink() { return s_pendingLink; }
    // Parses the pending link as the desktop's get-URL handler does (ZbMac: the first 255
    // bytes, then ParseDialString as a Link), asking what needs asking, and stores the dial
    // string with its "telarix:" prefix. False when no link was pending.
    static bool ApplyPendingLink();

    // Resets every flag and text to its start value (tests).
    static void ResetForTest();

private:
    // A yes/no box; without an application object nothing is shown and the answer is no.
    static bool ConfirmLink(const QString &question);
    // The option letters of a link after the user's answers: "d" in any form, and "s" and "m"
    // turned on, stay only when the user agrees.
    static QString ConfirmedLinkOptions(QString options);

    static QString s_executablePath;
    static QString s_applicationDir;
    static QString s_executableName;
    static QString s_dialString;
    static QString s_pendingLink;
    static QString s_userAlias;
    static bool s_dialStringFromLink;
    static std::atomic<bool> s_running;
    static bool s_firstInstance;
    static bool s_runAsAdmin;
    static bool s_runAsUser;
    static bool s_upgrade;
    static bool s_installDriver;
    static int s_stopExitCode;
    static std::function<QString()> s_versionText;
};

// Imports a start file: every "key=value" line (cut at a NUL byte) becomes the setting
// "file_<key>" = value trimmed, with the further effects of _skin, _orv, _keep and _preview.
// The file is deleted afterwards unless _keep is (or was earlier) "true". False when the file
// does not exist or cannot be read.
bool ImportStartFile(const QString &path);
