// A client of an X server that finds a top-level window by its title, reads its
// size and pixels, and asks it to close as a window manager would.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

class X11Probe {
public:
    // None when the display cannot be opened.
    static std::unique_ptr<X11Probe> connect(const std::string &display);
    ~X11Probe();

    struct Window {
        unsigned long id = 0;
        int width = 0;
        int height = 0;
        bool viewable = false;
    };

    // A mapped or unmapped window below the root whose name is exactly `title`.
    std::optional<Window> find(const std::string &title);
    // The window's pixels as 0xRRGGBB, row by row.
    std::vector<std::uint32_t> pixels(const Window &window);
    // Sends WM_DELETE_WINDOW, as a window manager does when the close button is pressed.
    void requestClose(const Window &window);

private:
    explicit X11Probe(void *display) : m_display(display) {}
    void *m_display;
};

} // namespace quorvel::test
