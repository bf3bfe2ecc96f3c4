#pragma once
// What the screen annotation tool needs from the main window: keeping its own windows in or out
// of the shared screen image, and the settings store. The annotation tool gets a pointer to this
// interface when the main window creates it and never owns it.
//
// Constructing the interface registers the annotation tool's icon bundle (":/Images/Resources/",
// see annotationicons.qrc); destroying it unregisters the bundle again.
//
// GUI thread only.

#include <QSettings>
#include <QWidget>

class CAnnotationEngine
{
public:
    CAnnotationEngine();
    virtual ~CAnnotationEngine();
    CAnnotationEngine(const CAnnotationEngine&) = delete;
    CAnnotationEngine& operator=(const CAnnotationEngine&) = delete;

    // Includes (share true) or stops including the native window in the shared screen image.
    // The annotation tool calls it with a file dialog's window and true before showing the
    // dialog, and with false after it closed. Here: false (nothing shared).
    virtual bool ShareWindow(WId window, bool share);
    // Keeps (hide true) or stops keeping the native window out of the shared screen image.
    // Here: false.
    virtual bool HideWindow(WId window, bool hide);
    // The application's settings store; null while it is closed. Here: null. Not owned.
    virtual QSettings* GetSettings();
};
