// The process-wide library: the iaxc_ functions, each on IaxClient::process().

#include "voip/iaxclient.h"

#include "voip/sound.h"

#include <atomic>
#include <ctime>

using namespace telarix::voip;

namespace {
// Hands each C call to the one client that IaxClient::process() returns, so results, locking and
// the checks for a missing driver or call are those of its methods. Three functions do more. The
// event callback is kept here in an atomic, because events may be delivered on one thread while
// another replaces it. iaxc_millisleep() sleeps without touching the client, and iaxc_play_sound()
// turns the caller's struct into a SoundRecord and writes the id back.
std::atomic<iaxc_event_callback_t> g_callback {nullptr};
}

void iaxc_set_preferred_source_udp_port(int port) { IaxClient::process().setPreferredSourceUdpPort(port); }
void iaxc_set_event_callback(iaxc_event_callback_t callback)
{
    // Stored before the lambda is installed, so the first event through it already finds the new
    // callback. The lambda captures nothing: after a change to null, one still in use reads null
    // and returns 0.
    g_callback = callback;
    IaxClient::process().setEventCallback(callback ? std::function<int(const iaxc_event&)>([](const iaxc_event& e) {
        // Loaded once into a local: testing and then calling g_callback itself would let another
        // thread null it in between.
        const iaxc_event_callback_t current = g_callback.load();
        return current ? current(e) : 0;
    })
                                                   : std::function<int(const iaxc_event&)>());
}
void iaxc_set_log_callbacks(iaxc_log_callback_t error, iaxc_log_callback_t info, iaxc_log_callback_t debug)
{
    IaxClient::process().setLogCallbacks(error, info, debug);
}
int iaxc_initialize(int audioType, int maxCalls) { return IaxClient::process().initialize(audioType, maxCalls); }
int iaxc_start_processing_thread() { return IaxClient::process().startProcessingThread(); }
int iaxc_stop_processing_thread() { return IaxClient::process().stopProcessingThread(); }
void iaxc_shutdown() { IaxClient::process().shutdown(); }
void iaxc_millisleep(int ms)
{
    // Split because tv_nsec must stay below one second: 1500 ms gives 1 s and 500 * 1000000 =
    // 500000000 ns.
    timespec t {ms / 1000, long(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}
// Resolves the host on the calling thread, so it can block. No index is returned; a call that was
// placed becomes the selected one.
void iaxc_call(const char* dial) { IaxClient::process().call(dial); }
// A negative number deselects; selecting an incoming call that is still ringing also answers it.
int iaxc_select_call(int callNo) { return IaxClient::process().selectCall(callNo); }
void iaxc_answer_call(int callNo) { IaxClient::process().answerCall(callNo); }
void iaxc_reject_call_number(int callNo) { IaxClient::process().rejectCallNumber(callNo); }
void iaxc_send_busy_on_incoming_call(int callNo) { IaxClient::process().sendBusyOnIncomingCall(callNo); }
int iaxc_blind_transfer_call(int callNo, const char* number) { return IaxClient::process().blindTransferCall(callNo, number); }
void iaxc_dump_call() { IaxClient::process().dumpCall(); }
void iaxc_dump_all_calls() { IaxClient::process().dumpAllCalls(); }
int iaxc_quelch(int callNo, int musicOnHold) { return IaxClient::process().quelch(callNo, musicOnHold); }
int iaxc_unquelch(int callNo) { return IaxClient::process().unquelch(callNo); }
void iaxc_set_callerid(const char* name, const char* number) { IaxClient::process().setCallerId(name, number); }
void iaxc_set_formats(int preferred, int allowed) { IaxClient::process().setFormats(preferred, allowed); }
void iaxc_send_text(const char* text) { IaxClient::process().sendText(text); }
void iaxc_send_url(const char* url, int link) { IaxClient::process().sendUrl(url, link); }
void iaxc_send_dtmf(char digit) { IaxClient::process().sendDtmf(digit); }
// The caller sets stats->size first: below 16 the request is refused with -1.
int iaxc_get_netstats(int callNo, iaxc_session_stats* stats) { return IaxClient::process().getNetstats(callNo, stats); }
int iaxc_get_link_stats(int callNo, int* roundTripMs, iaxc_netstat* local, iaxc_netstat* remote)
{
    return IaxClient::process().getLinkStats(callNo, roundTripMs, local, remote);
}
int iaxc_register(const char* user, const char* password, const char* host)
{
    return IaxClient::process().registerUser(user, password, host);
}
int iaxc_unregister(int id) { return IaxClient::process().unregisterUser(id); }

void iaxc_set_audio_output(int mode) { IaxClient::process().setAudioOutput(mode); }
// The array belongs to the client and is rebuilt by the next call, so callers must neither free it
// nor keep pointers into it.
int iaxc_audio_devices_get(iaxc_audio_device** devices, int* count, int* input, int* output, int* ring)
{
    return IaxClient::process().audioDevicesGet(devices, count, input, output, ring);
}
int iaxc_audio_devices_set(int input, int output, int ring) { return IaxClient::process().audioDevicesSet(input, output, ring); }
double iaxc_input_level_get() { return IaxClient::process().inputLevelGet(); }
double iaxc_output_level_get() { return IaxClient::process().outputLevelGet(); }
int iaxc_input_level_set(double level) { return IaxClient::process().inputLevelSet(level); }
int iaxc_output_level_set(double level) { return IaxClient::process().outputLevelSet(level); }
int iaxc_get_input_latency() { return IaxClient::process().inputLatency(); }
int iaxc_set_input_latency(int ms) { return IaxClient::process().setInputLatency(ms); }
int iaxc_get_output_latency() { return IaxClient::process().outputLatency(); }
int iaxc_set_output_latency(int ms) { return IaxClient::process().setOutputLatency(ms); }
int iaxc_mic_boost_set(int enable) { return IaxClient::process().micBoostSet(enable); }
int iaxc_play_sound(iaxc_sound* sound, int ring)
{
    if (!sound)
        return -1;
    SoundRecord record;
    // len counts samples, not bytes, as the pointer arithmetic shows. With null data or no length
    // the record stays empty and is still passed on.
    if (sound->data && sound->len > 0)
        record.samples.assign(sound->data, sound->data + sound->len);
    record.repeat = sound->repeat;
    const int id = IaxClient::process().playSound(record, ring != 0);
    // Written on failure too, so the struct then holds the same -1 that is returned; otherwise it
    // is the id for iaxc_stop_sound().
    sound->id = id;
    return id;
}
int iaxc_stop_sound(int id) { return IaxClient::process().stopSound(id); }
void iaxc_set_filters(int filters) { IaxClient::process().setFilters(filters); }
void iaxc_set_silence_threshold(double db) { IaxClient::process().setSilenceThreshold(db); }
