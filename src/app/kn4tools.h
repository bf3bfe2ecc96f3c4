#pragma once

class kn4;

// Creates the updater (which takes the service's version limits and guards dialing) and the
// upload speed test of the preferences dialog, once, after the dialog exists.
void InstallTools(kn4* window);
