/*
 * Searches, captures and signals windows through one Xlib connection, opened by connect() and
 * closed by the destructor. find() returns a copy of a window's id, size and map state; pixels()
 * and requestClose() work from that copy, so a caller that needs the current size must call find()
 * again.
 */
#include "X11Probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>

namespace quorvel::test {

namespace {

Display *dpy(void *display)
{
    return static_cast<Display *>(display);
}

} // namespace

std::unique_ptr<X11Probe> X11Probe::connect(const std::string &display)
{
    Display *d = XOpenDisplay(display.c_str());
    if (!d)
        return nullptr;
    return std::unique_ptr<X11Probe>(new X11Probe(d));
}

X11Probe::~X11Probe()
{
    XCloseDisplay(dpy(m_display));
}

std::optional<X11Probe::Window> X11Probe::find(const std::string &title)
{
    Display *d = dpy(m_display);
    std::optional<Window> found;
    // Walks the tree depth first and stops at the first match; a std::function lets the lambda
    // call itself. ::Window is Xlib's id, Window alone the class's own struct.
    std::function<void(::Window)> visit = [&](::Window parent) {
        ::Window root = 0;
        ::Window up = 0;
        ::Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, parent, &root, &up, &children, &count))
            return;
        for (unsigned int i = 0; i < count && !found; ++i) {
            char *name = nullptr;
            if (XFetchName(d, children[i], &name) && name) {
                if (title == name) {
                    XWindowAttributes attributes;
                    XGetWindowAttributes(d, children[i], &attributes);
                    found = Window{children[i], attributes.width, attributes.height,
                                   attributes.map_state == IsViewable};
                }
                // Xlib allocates both the name and the child list, and the caller has to free
                // them.
                XFree(name);
            }
            if (!found)
                visit(children[i]);
        }
        if (children)
            XFree(children);
    };
    visit(DefaultRootWindow(d));
    return found;
}

std::vector<std::uint32_t> X11Probe::pixels(const Window &window)
{
    Display *d = dpy(m_display);
    std::vector<std::uint32_t> out;
    XImage *image =
        XGetImage(d, window.id, 0, 0, unsigned(window.width), unsigned(window.height), AllPlanes, ZPixmap);
    if (!image)
        return out;
    out.reserve(std::size_t(window.width) * std::size_t(window.height));
    // The mask drops whatever lies above the low 24 bits, so 0xff336699 becomes 0x336699.
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x)
            out.push_back(std::uint32_t(XGetPixel(image, x, y) & 0xffffff));
    // Frees the pixel data along with the image structure.
    XDestroyImage(image);
    return out;
}

void X11Probe::requestClose(const Window &window)
{
    Display *d = dpy(m_display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window.id, False, NoEventMask, &event);
    // XSendEvent only queues the request; without the flush it could stay in the client's buffer.
    XFlush(d);
}

} // namespace quorvel::test
