/*
 * Holds the one hook table, built on first call and shared by reference.
 */
#include "app/apphooks.h"

AppHooks &ApplicationHooks()
{
    static AppHooks hooks;
    return hooks;
}
