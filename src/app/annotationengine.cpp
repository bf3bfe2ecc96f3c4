/*
 * Ties the annotation icons to the lifetime of a CAnnotationEngine, registered in the constructor
 * and cleaned up in the destructor, and answers its virtual methods with false or null until a
 * derived class overrides them.
 */
#include "app/annotationengine.h"

#include <QtGlobal>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void registerAnnotationIcons()
{
    Q_INIT_RESOURCE(annotationicons);
}

static void unregisterAnnotationIcons()
{
    Q_CLEANUP_RESOURCE(annotationicons);
}

CAnnotationEngine::CAnnotationEngine()
{
    registerAnnotationIcons();
}

CAnnotationEngine::~CAnnotationEngine()
{
    unregisterAnnotationIcons();
}

bool CAnnotationEngine::ShareWindow(WId, bool)
{
    return false;
}

bool CAnnotationEngine::HideWindow(WId, bool)
{
    return false;
}

QSettings* CAnnotationEngine::GetSettings()
{
    return nullptr;
}
