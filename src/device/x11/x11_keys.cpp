// Keys: the nine keys without a character become key presses, and every
// key press that yields characters becomes character events, through the
// input method, so that dead keys and compose sequences give their Latin-1
// characters. The editor then gets the codes a terminal gives it.
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "x11_internal.h"

namespace {

const XIMStyle INPUT_STYLE = XIMPreeditNothing | XIMStatusNothing;

int VirtualKeyOf(KeySym keysym) {
    switch (keysym) {
    case XK_Prior:
    case XK_KP_Prior:
        return DEV_VK_PRIOR;
    case XK_Next:
    case XK_KP_Next:
        return DEV_VK_NEXT;
    case XK_Up:
    case XK_KP_Up:
        return DEV_VK_UP;
    case XK_Down:
    case XK_KP_Down:
        return DEV_VK_DOWN;
    case XK_Left:
    case XK_KP_Left:
        return DEV_VK_LEFT;
    case XK_Right:
    case XK_KP_Right:
        return DEV_VK_RIGHT;
    case XK_Home:
    case XK_KP_Home:
        return DEV_VK_HOME;
    case XK_End:
    case XK_KP_End:
        return DEV_VK_END;
    case XK_BackSpace:
        return DEV_VK_BACK;
    default:
        return 0;
    }
}

// Delete is looked up as the character DEL, but it is a key the editor
// does not use, like Insert.
int YieldsNothing(KeySym keysym) {
    return keysym == XK_Delete || keysym == XK_KP_Delete;
}

void PushCharacter(unsigned long character) {
    if (character >= 1 && character <= 255) X11Push(DEV_CHAR, static_cast<int>(character));
}

// Characters past Latin-1 have no byte and are dropped; so is broken UTF-8.
void PushUtf8(const unsigned char* text, int length) {
    for (int i = 0; i < length;) {
        const unsigned char lead = text[i];
        const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        if (extra < 0 || i + extra >= length) {
            i++;
            continue;
        }
        unsigned long character = extra == 0 ? lead : lead & (0x3Fu >> extra);
        for (int k = 1; k <= extra; k++) character = (character << 6) | (text[i + k] & 0x3Fu);
        PushCharacter(character);
        i += extra + 1;
    }
}

XIC CreateContext(XIM method) {
    XIMStyles* styles = nullptr;
    int supported = 0;
    if (XGetIMValues(method, XNQueryInputStyle, &styles, nullptr) == nullptr && styles) {
        for (unsigned short i = 0; i < styles->count_styles; i++)
            if (styles->supported_styles[i] == INPUT_STYLE) supported = 1;
        XFree(styles);
    }
    if (!supported) return nullptr;
    return XCreateIC(method, XNInputStyle, INPUT_STYLE, XNClientWindow, x11State.window, XNFocusWindow, x11State.window,
                     nullptr);
}

// An input method server that ends takes its context with it; keys are then
// looked up without it.
void InputMethodGone(XIM, XPointer, XPointer) {
    x11State.inputContext = nullptr;
    x11State.inputMethod = nullptr;
}

// The user's input method if there is one we can use, else Xlib's own,
// which knows the locale's dead keys and compose sequences.
int TryInputMethod() {
    X11State& s = x11State;
    s.inputMethod = XOpenIM(s.display, nullptr, nullptr, nullptr);
    if (!s.inputMethod) return 0;
    s.inputContext = CreateContext(s.inputMethod);
    if (s.inputContext) {
        XIMCallback gone = {nullptr, InputMethodGone};
        XSetIMValues(s.inputMethod, XNDestroyCallback, &gone, nullptr);
        return 1;
    }
    XCloseIM(s.inputMethod);
    s.inputMethod = nullptr;
    return 0;
}

}  // namespace

void X11InputMethodOpen() {
    X11State& s = x11State;
    if (!TryInputMethod()) {
        XSetLocaleModifiers("@im=none");
        if (!TryInputMethod()) return;  // plain key lookup, without dead keys
    }
    long wanted = 0;
    XGetICValues(s.inputContext, XNFilterEvents, &wanted, nullptr);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(s.display, s.window, &attributes))
        XSelectInput(s.display, s.window, attributes.your_event_mask | wanted);
}

void X11FocusChange(int focused) {
    if (!x11State.inputContext) return;
    if (focused)
        XSetICFocus(x11State.inputContext);
    else
        XUnsetICFocus(x11State.inputContext);
}

void X11KeyPress(XKeyEvent* key) {
    unsigned char text[64];
    char* buffer = reinterpret_cast<char*>(text);
    KeySym keysym = NoSymbol;
    int length = 0;
    int utf8 = 0;
    if (x11State.inputContext) {
        Status status = XLookupNone;
        length = Xutf8LookupString(x11State.inputContext, key, buffer, sizeof text, &keysym, &status);
        if (status == XLookupNone || status == XBufferOverflow) return;
        if (status == XLookupChars) keysym = NoSymbol;
        if (status == XLookupKeySym) length = 0;
        utf8 = 1;
    } else {
        length = XLookupString(key, buffer, sizeof text, &keysym, nullptr);  // Latin-1
    }
    // Keys held with Alt or Super belong to the window system.
    if (key->state & (Mod1Mask | Mod4Mask)) return;
    const int virtualKey = VirtualKeyOf(keysym);
    if (virtualKey) {
        X11Push(DEV_KEYPRESS, virtualKey);
        return;
    }
    if (YieldsNothing(keysym)) return;
    if (utf8)
        PushUtf8(text, length);
    else
        for (int i = 0; i < length; i++) PushCharacter(text[i]);
}
