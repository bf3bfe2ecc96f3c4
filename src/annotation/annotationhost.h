#pragma once
// What the annotation tool needs of the application around it: keeping its windows in the
// shared screen image and the settings store. The main window implements it on top of its
// CAnnotationEngine; tests give a small fake. The tool never owns the host.
//
// GUI thread only.

#include <QWidget>

class QSettings;

class IAnnotationHost
{
public:
    virtual ~IAnnotationHost() = default;
    // Includes (share true) or stops including the native window in the shared screen image.
    virtual bool ShareWindow(WId window, bool share) = 0;
    // The application's settings store; null while none is open. Not owned.
    virtual QSettings* GetSettings() = 0;
};

// Shares (or stops sharing) the top-level window the widget lies in, when there is a host.
void ShareAnnotationWindow(IAnnotationHost* host, QWidget* widget, bool share = true);
