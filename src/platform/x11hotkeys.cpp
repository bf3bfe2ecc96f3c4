/*
 * Turns key combinations into passive grabs on the root window and decodes the presses they bring,
 * using two connections. Grabs, ungrabs and decoding belong to Qt's xcb connection, while keycode
 * lookups and posted keys go through a separate Xlib one. Grab records which keysym it placed on a
 * keycode, and DecodeKeyPress later reads that record to name the key. The xcb requests are the
 * checked kind, each followed by a wait for its answer, so errors are consumed here and don't
 * reach Qt's event queue.
 */
#include "platform/x11hotkeys.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <map>

namespace platform {

namespace {

// Lock (CapsLock) and Mod2 (NumLock, on nearly every keyboard map) are added to each grab.
constexpr unsigned kLockMask = XCB_MOD_MASK_LOCK;
constexpr unsigned kNumLockMask = XCB_MOD_MASK_2;
// With HotKeyAlt (8) the four grabs carry the states 8, 10, 24 and 26.
constexpr unsigned kIgnoredVariants[] = {0, kLockMask, kNumLockMask, kLockMask | kNumLockMask};

} // namespace

struct X11HotKeys::Private {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    Display *input = nullptr; // our own connection for XTEST and keycode lookups
    // Written by Grab and kept after Ungrab; a second keysym on the same keycode replaces the
    // first.
    std::map<quint8, quint32> keysymOfKeycode;
};

X11HotKeys::X11HotKeys()
    : d(new Private)
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    Display *input = XOpenDisplay(nullptr);
    if (!input)
        return;
    // Leaving before either field is set keeps both null, so IsAvailable stays false and the other
    // methods return early.
    if (!XTestQueryExtension(input, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(input);
        return;
    }
    d->input = input;
    d->connection = x11->connection();
    d->root = xcb_setup_roots_iterator(xcb_get_setup(d->connection)).data->root;
}

X11HotKeys::~X11HotKeys()
{
    if (d->input)
        XCloseDisplay(d->input);
    delete d;
}

bool X11HotKeys::IsAvailable() const
{
    return d->connection && d->input;
}

bool X11HotKeys::Grab(quint32 keysym, unsigned modifiers)
{
    if (!IsAvailable())
        return false;
    const KeyCode keycode = XKeysymToKeycode(d->input, keysym);
    if (keycode == 0)
        return false;
    d->keysymOfKeycode[keycode] = keysym;
    bool held = false;
    for (unsigned variant : kIgnoredVariants) {
        xcb_void_cookie_t cookie = xcb_grab_key_checked(d->connection, 1, d->root, static_cast<uint16_t>(modifiers | variant),
                                                        keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // An error on one variant doesn't end the loop; the rest are still tried and the cleanup
        // below covers all four.
        if (xcb_generic_error_t *error = xcb_request_check(d->connection, cookie)) {
            held = true; // BadAccess: another client grabbed it first
            std::free(error);
        }
    }
    if (held) {
        // Some variants may have succeeded before or after the refused one, so all are released to
        // avoid a half-held key.
        Ungrab(keysym, modifiers);
        return false;
    }
    return true;
}

void X11HotKeys::Ungrab(quint32 keysym, unsigned modifiers)
{
    if (!IsAvailable())
        return;
    const KeyCode keycode = XKeysymToKeycode(d->input, keysym);
    if (keycode == 0)
        return;
    for (unsigned variant : kIgnoredVariants) {
        xcb_void_cookie_t cookie =
            xcb_ungrab_key_checked(d->connection, keycode, d->root, static_cast<uint16_t>(modifiers | variant));
        if (xcb_generic_error_t *error = xcb_request_check(d->connection, cookie))
            std::free(error);
    }
}

void X11HotKeys::ReleaseKeyboard(quint32 time)
{
    if (!IsAvailable())
        return;
    // The server ignores a time earlier than that of the grab, so the time DecodeKeyPress returned
    // for the press fits here.
    xcb_void_cookie_t cookie = xcb_ungrab_keyboard_checked(d->connection, time);
    if (xcb_generic_error_t *error = xcb_request_check(d->connection, cookie))
        std::free(error);
}

bool X11HotKeys::PostKeys(const QList<std::pair<quint32, bool>> &keys)
{
    if (!IsAvailable())
        return false;
    bool ok = true;
    for (const auto &[keysym, down] : keys) {
        const KeyCode keycode = XKeysymToKeycode(d->input, keysym);
        // A key that fails only marks the result; later entries are still posted, so the releases
        // in the list go out too.
        if (keycode == 0 || !XTestFakeKeyEvent(d->input, keycode, down ? True : False, CurrentTime))
            ok = false;
    }
    XSync(d->input, False);
    return ok;
}

std::optional<bool> X11HasInputFocus(quint64 window)
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply)
        return std::nullopt;
    const bool focused = reply->focus == window;
    std::free(reply);
    return focused;
}

bool X11HotKeys::DecodeKeyPress(const void *xcbEvent, quint32 *keysym, unsigned *modifiers, quint32 *time) const
{
    const auto *event = static_cast<const xcb_generic_event_t *>(xcbEvent);
    // The top bit marks events made by SendEvent and is masked off before the type is compared.
    if (!event || (event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
    if (press->event != d->root)
        return false;
    // The detail of a key press is its keycode. The outputs are written only after a match, and
    // NumLock with Alt, 24, is cut to 8.
    const auto found = d->keysymOfKeycode.find(press->detail);
    if (found == d->keysymOfKeycode.end())
        return false;
    *keysym = found->second;
    *modifiers = press->state & (HotKeyShift | HotKeyAlt);
    *time = press->time;
    return true;
}

} // namespace platform
