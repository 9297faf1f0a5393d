// Shared by the widget and panel tests: the program's own X set-up on the
// private server, and pixel readback helpers.
#ifndef QM_TESTS_WIDGET_FIXTURE_H
#define QM_TESTS_WIDGET_FIXTURE_H

// gtest first: Xlib defines None as a macro.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstring>

#include "display/display.h"
#include "display_support.h"
#include "widget/widget.h"

namespace qmtest {

// The program's own X set-up, once, on the server display_support.h starts
// (environments set up in the order they were registered).
class x_setup : public ::testing::Environment {
public:
    void SetUp() override
    {
        static char name[] = "quivermesh";
        static char *argv[] = {name, nullptr};
        init_x(1, argv, nullptr, nullptr, "white", "black", nullptr, 0);
        XSync(xres.dpy, False);
    }
};

inline const bool x_setup_registered = (::testing::AddGlobalTestEnvironment(new x_setup), true);

// The pixel value at (x, y) of a window.
inline unsigned long pixel(Drawable d, int x, int y)
{
    XSync(xres.dpy, False);
    XImage *img = XGetImage(xres.dpy, d, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img)
        return ~0ul;
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return p;
}

// Whether the ink inside the clip rectangle (cx, cy, cw, ch) of a window is
// exactly the text drawn there in the panel font from (tx, baseline).
inline ::testing::AssertionResult shows_text(Window win, int tx, int baseline, const char *text,
                                             unsigned long ink, int cx, int cy, int cw, int ch)
{
    Pixmap ref = XCreatePixmap(xres.dpy, xres.acts_pm, cw, ch, 1);
    XFillRectangle(xres.dpy, ref, xres.erasegc, 0, 0, cw, ch);
    XDrawString(xres.dpy, ref, xres.drawgc, tx - cx, baseline - cy, text, (int)std::strlen(text));
    XSync(xres.dpy, False);
    XImage *want = XGetImage(xres.dpy, ref, 0, 0, cw, ch, 1, ZPixmap);
    XImage *got = XGetImage(xres.dpy, win, cx, cy, cw, ch, AllPlanes, ZPixmap);
    XFreePixmap(xres.dpy, ref);
    int wrong = 0, inked = 0;
    for (int j = 0; j < ch; j++)
        for (int i = 0; i < cw; i++) {
            bool w = XGetPixel(want, i, j) != 0;
            inked += w;
            wrong += w != (XGetPixel(got, i, j) == ink);
        }
    XDestroyImage(want);
    XDestroyImage(got);
    if (wrong)
        return ::testing::AssertionFailure()
               << wrong << " pixels differ from the text \"" << text << "\"";
    if (inked == 0 && text[0] && std::strspn(text, " ") != std::strlen(text))
        return ::testing::AssertionFailure() << "the text \"" << text << "\" left the clip";
    return ::testing::AssertionSuccess();
}

// Whether slider i's number box shows text: in the normal colours, or in
// the background colour on the highlight when highlighted.
inline ::testing::AssertionResult box_shows(int i, const char *text, bool highlighted = false)
{
    const slider &s = widgets.sliders[i];
    int t = (s.y1 + s.y2 - 16) / 2;
    int baseline = (s.y1 + s.y2 + 10) / 2 - 2;
    if (highlighted)
        return shows_text(s.win, s.x1 + 20, baseline, text, xres.bcolor, s.x1 + 21, t + 3, 73, 9);
    return shows_text(s.win, s.x1 + 20, baseline, text, xres.fcolor, s.x1 + 20, t + 2, 75, 11);
}

}  // namespace qmtest

#endif
