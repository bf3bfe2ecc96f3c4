#pragma once

// Session option letters: the "<options>" part of a dial string "<number>|<options>", kept for
// the run. Each letter is on ("x", "x+"), off ("x-", which wins) or absent.
//
//   v  voice (VoiceState gives the tri-state; "v-" disables voice for this call)
//   r  reconnect on disconnect even after a good disconnect
//   s  auto-accept support, remote-control and presentation requests
//   c  copy the session's join link to the clipboard when it connects
//   n  join links built by the main window are guest links
//   m  minimise the main window on start-up
//   d  auto-share the desktop when hosting; also stored as pref_autoShare, so it lasts
//
// Threads: any; the option string is guarded by a mutex.

#include <QObject>
#include <QString>

class Options : public QObject
{
    Q_OBJECT

public:
    Options() = delete;

    // Replaces the option string (lower-cased, not trimmed). When "d" is present in any form,
    // pref_autoShare is stored as AutoShare().
    static void Set(const QString& options);
    static QString Text();
    // The documented letters, one per line, "<br />\r\n" between lines (translation context
    // "Options").
    static QString HelpText();

    // 1 on, 0 off, -1 absent. The search is case-sensitive on the lower-cased string.
    static int State(char letter);
    static bool IsOn(char letter);

    static int VoiceState();
    static bool Reconnect();
    static bool AutoAccept();
    static bool CopyLinkOnConnect();
    static bool GuestLink();
    static bool MinimizeOnStart();
    static bool AutoShare();
};
