#pragma once

// The voice client library: call appearances, registrations, text, URL and DTMF frames over
// the IAX2 engine, reported through one stream of fixed-size event records.
//
// The iaxc_ functions work on one process-wide library. The same library is a class
// (IaxClient) so that tests can run two of them in one process and give them a clock and
// an audio driver of their own.
//
// Threads: every function may be called from any thread. Events raised while the library
// lock is held are delivered after it is released, by the thread that releases it, so the
// event callback may call back into the library.

#include <cstdint>

#define IAXC_EVENT_TEXT 1
#define IAXC_EVENT_LEVELS 2
#define IAXC_EVENT_STATE 3
#define IAXC_EVENT_NETSTAT 4
#define IAXC_EVENT_URL 5
#define IAXC_EVENT_REGISTRATION 7
// The sound device stopped by itself during use (ev.audio.lost 1), or works again (0).
#define IAXC_EVENT_AUDIO_STATE 12
// The audio driver's device list changed (a device appeared where there was none): read it again
// with iaxc_audio_devices_get.
#define IAXC_EVENT_AUDIO_DEVICES 13

#define IAXC_EVENT_BUFSIZ 256

#define IAXC_TEXT_TYPE_STATUS 1
#define IAXC_TEXT_TYPE_ERROR 3
#define IAXC_TEXT_TYPE_FATALERROR 4
#define IAXC_TEXT_TYPE_IAX 5

#define IAXC_CALL_STATE_FREE 0
#define IAXC_CALL_STATE_ACTIVE 2
#define IAXC_CALL_STATE_OUTGOING 4
#define IAXC_CALL_STATE_RINGING 8
#define IAXC_CALL_STATE_COMPLETE 16
#define IAXC_CALL_STATE_SELECTED 32
#define IAXC_CALL_STATE_BUSY 64
#define IAXC_CALL_STATE_TRANSFER 128
#define IAXC_CALL_STATE_TIMEOUT 256
#define IAXC_CALL_STATE_NORESPONSE 512

#define IAXC_URL_URL 1
#define IAXC_URL_LDCOMPLETE 2
#define IAXC_URL_LINKURL 3
#define IAXC_URL_LINKREJECT 4
#define IAXC_URL_UNLINK 5

#define IAXC_REGISTRATION_REPLY_ACK 18
#define IAXC_REGISTRATION_REPLY_REJ 30
#define IAXC_REGISTRATION_REPLY_TIMEOUT 6

#define IAXC_FORMAT_G723_1 1
#define IAXC_FORMAT_GSM 2
#define IAXC_FORMAT_ULAW 4
#define IAXC_FORMAT_ALAW 8
#define IAXC_FORMAT_G726 16
#define IAXC_FORMAT_ADPCM 32
#define IAXC_FORMAT_SLINEAR 64
#define IAXC_FORMAT_LPC10 128
#define IAXC_FORMAT_G729A 256
#define IAXC_FORMAT_SPEEX 512
#define IAXC_FORMAT_ILBC 1024

#define IAXC_AUDIO_FILE 2

struct iaxc_ev_text
{
    int type;
    int callNo;
    unsigned char reserved;
    char message[IAXC_EVENT_BUFSIZ];
};

struct iaxc_ev_levels
{
    float input;
    float output;
};

struct iaxc_ev_call_state
{
    int callNo;
    int state;
    int format;
    char remote[IAXC_EVENT_BUFSIZ];
    char remote_name[IAXC_EVENT_BUFSIZ];
    char local[IAXC_EVENT_BUFSIZ];
    char local_context[IAXC_EVENT_BUFSIZ];
};

struct iaxc_netstat
{
    int jitter;
    int losspct;
    int losscnt;
    int packets;
    int delay;
    int dropped;
    int ooo;
};

struct iaxc_ev_netstats
{
    int callNo;
    int rtt;
    iaxc_netstat local;
    iaxc_netstat remote;
};

struct iaxc_ev_url
{
    int callNo;
    int type;
    char url[IAXC_EVENT_BUFSIZ];
};

struct iaxc_ev_registration
{
    int id;
    int reply;
    int msgcount;
};

struct iaxc_ev_audio_state
{
    int lost;
};

struct iaxc_event_struct
{
    iaxc_event_struct* next;
    int type;
    union {
        iaxc_ev_text text;
        iaxc_ev_levels levels;
        iaxc_ev_call_state call;
        iaxc_ev_netstats netstats;
        iaxc_ev_url url;
        iaxc_ev_registration reg;
        iaxc_ev_audio_state audio;
    } ev;
};
using iaxc_event = iaxc_event_struct;

// Per-session figures of the engine; `size` is set by the caller to at least 16.
struct iaxc_session_stats
{
    int size;
    int framesSent;
    int framesReceived;
    int msSincePlaced;
};

// One row of the library's device list. Capability bits: IAXC_AD_*.
#define IAXC_AD_INPUT 1
#define IAXC_AD_OUTPUT 2
#define IAXC_AD_RING 4
#define IAXC_AD_INPUT_DEFAULT 8
#define IAXC_AD_OUTPUT_DEFAULT 16
#define IAXC_AD_RING_DEFAULT 32

struct iaxc_audio_device
{
    const char* name; // owned by the library, valid until the next device-list call or shutdown
    long capabilities;
    int devID;
};

// A short sound: mono 16-bit samples at 8000 Hz. The caller fills data, len, malloced (0)
// and repeat (0 once, n > 0 n more times, negative until stopped); the library plays a copy.
struct iaxc_sound
{
    short* data;
    long len;
    int malloced;
    int channel;
    int repeat;
    long pos;
    int id;
    iaxc_sound* next;
};

using iaxc_event_callback_t = int (*)(iaxc_event e);
using iaxc_log_callback_t = void (*)(const char* line);

void iaxc_set_preferred_source_udp_port(int port);
void iaxc_set_event_callback(iaxc_event_callback_t callback);
void iaxc_set_log_callbacks(iaxc_log_callback_t error, iaxc_log_callback_t info, iaxc_log_callback_t debug);
int iaxc_initialize(int audioType, int maxCalls);
int iaxc_start_processing_thread();
int iaxc_stop_processing_thread();
void iaxc_shutdown();
void iaxc_millisleep(int ms);

void iaxc_call(const char* dial);
int iaxc_select_call(int callNo);
void iaxc_answer_call(int callNo);
void iaxc_reject_call_number(int callNo);
void iaxc_send_busy_on_incoming_call(int callNo);
int iaxc_blind_transfer_call(int callNo, const char* number);
void iaxc_dump_call();
void iaxc_dump_all_calls();
int iaxc_quelch(int callNo, int musicOnHold);
int iaxc_unquelch(int callNo);
void iaxc_set_callerid(const char* name, const char* number);
void iaxc_set_formats(int preferred, int allowed);
void iaxc_send_text(const char* text);
void iaxc_send_url(const char* url, int link);
void iaxc_send_dtmf(char digit);
int iaxc_get_netstats(int callNo, iaxc_session_stats* stats);
// Round-trip time (ms) of the last PONG, this side's receive figures and the remote's as it
// last reported them; 0, or -1 for a call without a session.
int iaxc_get_link_stats(int callNo, int* roundTripMs, iaxc_netstat* local, iaxc_netstat* remote);

int iaxc_register(const char* user, const char* password, const char* host);
int iaxc_unregister(int id);

void iaxc_set_audio_output(int mode);
int iaxc_audio_devices_get(iaxc_audio_device** devices, int* count, int* input, int* output, int* ring);
int iaxc_audio_devices_set(int input, int output, int ring);
double iaxc_input_level_get();
double iaxc_output_level_get();
int iaxc_input_level_set(double level);
int iaxc_output_level_set(double level);
int iaxc_get_input_latency();
int iaxc_set_input_latency(int ms);
int iaxc_get_output_latency();
int iaxc_set_output_latency(int ms);
int iaxc_mic_boost_set(int enable);
int iaxc_play_sound(iaxc_sound* sound, int ring);
int iaxc_stop_sound(int id);
void iaxc_set_filters(int filters);
void iaxc_set_silence_threshold(double db);

#include "voip/iax2engine.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace telarix::voip {

class AudioDriver;
struct SoundRecord;

// One voice client library. The iaxc_ functions use IaxClient::process().
class IaxClient
{
public:
    // `nowUs` is a monotonic clock in microseconds (null: the system's steady clock).
    // `makeDriver` builds the audio driver for an audio type (null: file driver for type 2,
    // device driver otherwise).
    explicit IaxClient(std::function<int64_t()> nowUs = {},
                       std::function<std::unique_ptr<AudioDriver>(int audioType)> makeDriver = {});
    ~IaxClient();
    IaxClient(const IaxClient&) = delete;
    IaxClient& operator=(const IaxClient&) = delete;

    static IaxClient& process();

    // How host names become addresses (null: the system's resolver). Tests put a slow one
    // here. It never runs under the library lock: calls and registrations resolve on the
    // calling thread before taking it, refreshes on a thread of their own. Set before use.
    void setHostResolver(std::function<std::optional<iax2::Address>(const std::string& host)> resolve);

    // The longest the processing thread sleeps during a call or while a sound plays when neither
    // the network nor captured audio wakes it (5 ms); without either it sleeps until the next
    // retransmission or registration refresh is due. Tests lengthen it to show what does wake
    // the thread.
    void setIdleWaitMs(int ms);
    // For tests: how long the processing thread would sleep now, in milliseconds.
    int nextWaitMs();
    // For tests whose clock jumps ahead: the processing thread looks at once at what is due.
    void wakeProcessing();
    void setPreferredSourceUdpPort(int port);
    // The UDP port actually bound, -1 before initialisation.
    int boundPort() const;
    void setEventCallback(std::function<int(const iaxc_event&)> callback);
    void setLogCallbacks(iaxc_log_callback_t error, iaxc_log_callback_t info, iaxc_log_callback_t debug);
    int initialize(int audioType, int maxCalls);
    int startProcessingThread();
    int stopProcessingThread();
    void shutdown();

    void call(const char* dial);
    int selectCall(int callNo);
    int selectedCall() const;
    void answerCall(int callNo);
    void rejectCallNumber(int callNo);
    void sendBusyOnIncomingCall(int callNo);
    int blindTransferCall(int callNo, const char* number);
    void dumpCall();
    void dumpAllCalls();
    int quelch(int callNo, int musicOnHold);
    int unquelch(int callNo);
    void setCallerId(const char* name, const char* number);
    void setFormats(int preferred, int allowed);
    void sendText(const char* text);
    void sendUrl(const char* url, int link);
    void sendDtmf(char digit);
    int getNetstats(int callNo, iaxc_session_stats* stats);
    int getLinkStats(int callNo, int* roundTripMs, iaxc_netstat* local, iaxc_netstat* remote);
    int registerUser(const char* user, const char* password, const char* host);
    int unregisterUser(int id);

    // Audio: the driver's devices, levels, latencies and sounds; what the sending and
    // receiving steps do with captured and decoded voice.
    void setAudioOutput(int mode);
    // The device list stays valid until the next call or shutdown; -1 before initialisation.
    int audioDevicesGet(iaxc_audio_device** devices, int* count, int* input, int* output, int* ring);
    int audioDevicesSet(int input, int output, int ring);
    double inputLevelGet();
    double outputLevelGet();
    int inputLevelSet(double level);
    int outputLevelSet(double level);
    int inputLatency();
    int setInputLatency(int ms);
    int outputLatency();
    int setOutputLatency(int ms);
    int micBoostSet(int enable);
    // The sound's id, or -1 before initialisation.
    int playSound(const SoundRecord& sound, bool ring);
    int stopSound(int id);
    void setFilters(int filters);
    void setSilenceThreshold(double db);

    // One pass of the processing thread's work without the thread (tests on an injected
    // clock): network events, audio, registration refresh.
    void processOnce();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace telarix::voip
