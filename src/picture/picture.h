// Pictures of the drawing area without a display: the shapes of core/look.h
// drawn with Cairo into an image of ink coverage, written as PNG in the X
// program's colours, and GIF animations of a run.
#ifndef QUIVERMESH_PICTURE_H
#define QUIVERMESH_PICTURE_H

#include <cstdio>
#include <string>
#include <vector>

#include "core/look.h"

struct picture_style {
    int scale = 1;         // every length K times
    bool reverse = false;  // the colours exchanged, as -rv does
    bool smooth = false;   // antialiased; otherwise two-coloured and exact
};

// The X program's default colours: foreground (ink) and background (paper).
struct rgb {
    unsigned char r, g, b;
};
rgb ink_colour(const picture_style &style);
rgb paper_colour(const picture_style &style);

// The largest side, in pixels, of a picture (Cairo's limit).
const int MAX_PICTURE_SIDE = 32767;

class picture {
public:
    // A picture of an area of width x height (the world's draw_wid x
    // draw_ht when drawn), style.scale times as large.  ok() is false when
    // it is too large to make.
    picture(int width, int height, const picture_style &style);
    ~picture();
    picture(const picture &) = delete;
    picture &operator=(const picture &) = delete;

    bool ok() const { return ok_; }
    int width() const { return w_; }
    int height() const { return h_; }
    const picture_style &style() const { return style_; }

    // Draws the scene over paper, as the X program draws it: springs of
    // the world's line thickness spthick (0: the thin line), discs, rings,
    // half-tones for the selected, the centre square.
    void draw(const look_scene &scene, int spthick);

    // Ink coverage of a row, 0 (paper) to 255 (ink), width() bytes.
    const unsigned char *row(int y) const;

    // Writes the picture as PNG in the style's colours; false on a write
    // error (errno tells).
    bool write_png(FILE *f) const;

private:
    picture_style style_;
    int w_, h_;
    bool ok_ = false;
    struct impl;
    impl *p_ = nullptr;
};

// Writes the frames of a run into one looping GIF as they come.  Each frame
// is kept until the next one arrives, whose simulated time decides how long
// the first is shown; only the rectangle that changed from the frame before
// is stored.
class gif_animation {
public:
    gif_animation() = default;
    ~gif_animation();
    gif_animation(const gif_animation &) = delete;
    gif_animation &operator=(const gif_animation &) = delete;

    // Starts the GIF on f for pictures of width x height in style; speed is
    // simulated time per second of playback.  False on a write error.
    bool open(FILE *f, int width, int height, const picture_style &style, double speed);

    // The frame at simulated time t.  False on a write error.
    bool add(const picture &pic, double t);

    // Writes the last frame (shown as long as the one before it, or for
    // nominal seconds when it is the only one) and the trailer.
    bool close(double nominal);

    long long frames() const { return frames_; }
    // Simulated time covered, and the playback it was given, in seconds, over
    // the frames shown before the last.
    double asked_seconds() const { return asked_; }
    double given_seconds() const { return given_cs_ / 100.0; }

private:
    bool write_pending(int delay_cs);

    void *gif_ = nullptr;
    int w_ = 0, h_ = 0;
    bool smooth_ = false;
    double speed_ = 1.0;
    std::vector<unsigned char> pending_, shown_;
    bool have_pending_ = false, have_shown_ = false;
    double pending_t_ = 0.0;
    int last_delay_ = -1;
    long long frames_ = 0;
    double asked_ = 0.0;
    long long given_cs_ = 0;
};

// The centiseconds a frame covering sim simulated time is shown at speed:
// rounded, at least 2 (what players honour), at most 65535.
int frame_delay_cs(double sim, double speed);

// The checked form of a --frames pattern: a printf-style pattern with
// exactly one integer conversion (d, i, u, o, x or X, with flags, width and
// precision, no length modifier) and any number of %%.  False with the
// problem in *problem otherwise.
bool frame_pattern(const char *pattern, std::string *format, std::string *problem);

// The name of frame n under a format from frame_pattern.
std::string frame_name(const std::string &format, long long n);

#endif
