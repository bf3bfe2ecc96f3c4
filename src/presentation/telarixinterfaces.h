#pragma once

// The sharing library's boundary interfaces, gathered for the presentation hub and the facade.
//
// ITelarix (viewer/itelarix.h): the operations the application drives the library with; both the
// facade and the hub implement it, and the facade hands every operation to the hub's operation of
// the same name. Its identifier is ZB::IID_ITelarix (core/iids.h).
//
// ITelarixEvents (viewer/telarixevents.h): the events the library reports. The hub raises them on
// its one sink, the facade, which passes each of them on to the application's sink on the thread
// that raised it (the GUI thread, or the capture thread for the five capture-status events).
//
// ITelarixInternalEvents (viewer/remoteinputevents.h): how the input manager reaches the
// remote-screen window; library-internal, implemented by the window.
//
// The interfaces live with the remote-screen window because the window calls the hub's ITelarix
// side (playback buttons) and raises EventPresentationVisible itself; this header only collects
// them so that code of this folder needs one include.

#include "core/iids.h"
#include "viewer/itelarix.h"
#include "viewer/remoteinputevents.h"
#include "viewer/telarixevents.h"
