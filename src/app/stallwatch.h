#pragma once

// A watch on the GUI thread for the end-to-end runs: while the environment variable
// TELARIX_STALL_WATCH holds a number of milliseconds, every gap of at least that long between two
// turns of the event loop is logged as "App: GUI thread stalled <n> ms". Off by default.

class QObject;

void StartStallWatch(QObject* parent);
