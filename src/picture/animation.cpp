// The GIF of a run, with giflib, and the names of single frames.
#include <gif_lib.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "picture/picture.h"

namespace {

// Writes a run as a looping GIF through giflib, one frame behind the caller. open() sends the
// header, palette and loop block; add() then holds each picture in pending_, because its delay is
// known only when the next one's time arrives, and close() writes the last. giflib's output passes
// through write_to() into the caller's FILE, with the first error kept in the gif_sink for errno.
// Separately, frame_pattern() checks a printf pattern that frame_name() later fills in.
struct gif_sink {
    FILE *f;
    int error;
};

int write_to(GifFileType *g, const GifByteType *data, int length)
{
    gif_sink *s = static_cast<gif_sink *>(g->UserData);
    size_t n = std::fwrite(data, 1, static_cast<size_t>(length), s->f);
    // A short write may leave errno at 0, so EIO stands in: a nonzero error is what marks the sink
    // as failed.
    if (n != static_cast<size_t>(length) && s->error == 0)
        s->error = errno ? errno : EIO;
    return static_cast<int>(n);
}

GifFileType *as_gif(void *p) { return static_cast<GifFileType *>(p); }

}  // namespace

// Turns simulated time into a GIF delay in hundredths of a second, held to 2..65535 because the
// format stores 16 bits. With sim 0.1 and speed 2 the result is 5. The negated test also sends NaN
// to 2, before the cast could see it.
int frame_delay_cs(double sim, double speed)
{
    double cs = std::round(100.0 * sim / speed);
    if (!(cs >= 2.0))
        return 2;
    return cs > 65535.0 ? 65535 : static_cast<int>(cs);
}

gif_animation::~gif_animation()
{
    // An animation never closed is abandoned: its file is discarded too.
    if (gif_ != nullptr) {
        int err;
        GifFileType *g = as_gif(gif_);
        // Fetched before the close, which frees g, and deleted after it, because closing still
        // writes the trailer through the sink.
        gif_sink *sink = static_cast<gif_sink *>(g->UserData);
        EGifCloseFile(g, &err);
        delete sink;
    }
}

bool gif_animation::open(FILE *f, int width, int height, const picture_style &style, double speed)
{
    int err = 0;
    gif_sink *sink = new gif_sink{f, 0};
    GifFileType *g = EGifOpen(sink, write_to, &err);
    if (g == nullptr) {
        delete sink;
        errno = EIO;
        return false;
    }
    // From here the object owns g and the sink, so the failure return below leaves them to close()
    // or the destructor.
    gif_ = g;
    w_ = width, h_ = height;
    smooth_ = style.smooth;
    speed_ = speed;
    pending_.assign(static_cast<size_t>(w_) * static_cast<size_t>(h_), 0);
    shown_.assign(pending_.size(), 0);

    // Two colours, or every level of ink between paper and ink when smooth.
    int colours = smooth_ ? 256 : 2;
    rgb paper = paper_colour(style), ink = ink_colour(style);
    std::vector<GifColorType> map(static_cast<size_t>(colours));
    for (int i = 0; i < colours; i++) {
        // Index 0 is paper and the last index is ink. In a smooth picture with paper 255 and ink
        // 0, index 51 gives a = 0.2 and level 204.
        double a = colours == 2 ? i : i / 255.0;
        auto mix = [a](unsigned char p, unsigned char q) {
            return static_cast<GifByteType>(std::lround(p + (q - p) * a));
        };
        map[static_cast<size_t>(i)] = {mix(paper.r, ink.r), mix(paper.g, ink.g),
                                       mix(paper.b, ink.b)};
    }
    ColorMapObject *cmap = GifMakeMapObject(colours, map.data());
    // Must come before the screen descriptor, which writes the version stamp; the loop and delay
    // extensions belong to GIF89a.
    EGifSetGifVersion(g, true);
    bool ok = EGifPutScreenDesc(g, w_, h_, colours == 2 ? 1 : 8, 0, cmap) == GIF_OK;
    GifFreeMapObject(cmap);
    // Loop for ever.
    static const GifByteType app[] = "NETSCAPE2.0";
    static const GifByteType loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(g, 11, app) == GIF_OK &&
         EGifPutExtensionBlock(g, 3, loop) == GIF_OK && EGifPutExtensionTrailer(g) == GIF_OK;
    if (!ok)
        errno = sink->error ? sink->error : EIO;
    return ok;
}

bool gif_animation::add(const picture &pic, double t)
{
    bool ok = true;
    if (have_pending_) {
        double sim = t - pending_t_;
        int delay = frame_delay_cs(sim, speed_);
        // The exact seconds and the written hundredths are summed apart, since rounding and the
        // minimum make them differ: 0.01 at speed 1 adds 0.01 here but 2 to given_cs_.
        asked_ += sim / speed_;
        given_cs_ += delay;
        ok = write_pending(delay);
    }
    // Filled only after write_pending(), which needs the old picture and swaps the buffers; every
    // row is overwritten, so what the swap left there does not matter.
    for (int y = 0; y < h_; y++) {
        const unsigned char *src = pic.row(y);
        unsigned char *dst = &pending_[static_cast<size_t>(y) * static_cast<size_t>(w_)];
        if (smooth_)
            std::memcpy(dst, src, static_cast<size_t>(w_));
        else
            for (int x = 0; x < w_; x++)
                dst[x] = src[x] >= 128 ? 1 : 0;
    }
    have_pending_ = true;
    pending_t_ = t;
    return ok;
}

bool gif_animation::write_pending(int delay_cs)
{
    GifFileType *g = as_gif(gif_);
    gif_sink *sink = static_cast<gif_sink *>(g->UserData);
    // The rectangle that differs from the frame shown before; the rest stays
    // from it (disposal: do not dispose).
    int x0 = 0, y0 = 0, x1 = w_ - 1, y1 = h_ - 1;
    if (have_shown_) {
        // Starts as an inside-out box that the first differing pixel closes. Changes at (3, 2) and
        // (7, 5) give columns 3 to 7 and rows 2 to 5, a 5 by 4 image; x1 still at -1 means no
        // change.
        x0 = w_, y0 = h_, x1 = -1, y1 = -1;
        for (int y = 0; y < h_; y++) {
            size_t off = static_cast<size_t>(y) * static_cast<size_t>(w_);
            if (std::memcmp(&pending_[off], &shown_[off], static_cast<size_t>(w_)) == 0)
                continue;
            y0 = y0 < y ? y0 : y;
            y1 = y;
            for (int x = 0; x < w_; x++)
                if (pending_[off + static_cast<size_t>(x)] !=
                    shown_[off + static_cast<size_t>(x)]) {
                    x0 = x0 < x ? x0 : x;
                    x1 = x1 > x ? x1 : x;
                }
        }
        if (x1 < 0)
            x0 = x1 = y0 = y1 = 0;  // unchanged: one pixel, as it was
    }
    GraphicsControlBlock gcb;
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay_cs;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    size_t n = EGifGCBToExtension(&gcb, ext);
    int w = x1 - x0 + 1, h = y1 - y0 + 1;
    bool ok = EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK &&
              EGifPutImageDesc(g, x0, y0, w, h, false, nullptr) == GIF_OK;
    for (int y = y0; ok && y <= y1; y++)
        ok = EGifPutLine(g,
                         &pending_[static_cast<size_t>(y) * static_cast<size_t>(w_) +
                                   static_cast<size_t>(x0)],
                         w) == GIF_OK;
    if (!ok) {
        errno = sink->error ? sink->error : EIO;
        return false;
    }
    // The written frame becomes the base for the next comparison without a copy.
    shown_.swap(pending_);
    have_shown_ = true;
    have_pending_ = false;
    last_delay_ = delay_cs;
    frames_++;
    return true;
}

bool gif_animation::close(double nominal)
{
    if (gif_ == nullptr)
        return false;
    bool ok = true;
    // The last picture has no successor to time it, so it repeats the previous delay; nominal
    // counts only when it is the sole frame.
    if (have_pending_)
        ok = write_pending(last_delay_ >= 0 ? last_delay_ : frame_delay_cs(nominal, speed_));
    GifFileType *g = as_gif(gif_);
    gif_sink *sink = static_cast<gif_sink *>(g->UserData);
    // Cleared so that the destructor does not close the same file again.
    gif_ = nullptr;
    int err;
    int saved = sink->error;
    ok = EGifCloseFile(g, &err) == GIF_OK && ok && sink->error == 0;
    if (!ok)
        errno = sink->error ? sink->error : (saved ? saved : EIO);
    delete sink;
    return ok;
}

// Copies the pattern and widens its single integer conversion to the long long that frame_name()
// passes: f%05d.gif becomes f%05lld.gif. A %% is kept and not counted; a * width or a length
// modifier of the pattern's own is refused. *format is set only on success, *problem only on
// failure.
bool frame_pattern(const char *pattern, std::string *format, std::string *problem)
{
    std::string out;
    int conversions = 0;
    for (const char *p = pattern; *p; p++) {
        out += *p;
        if (*p != '%')
            continue;
        p++;
        if (*p == '%') {
            out += '%';
            continue;
        }
        while (*p && std::strchr("-+ #0", *p))
            out += *p++;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            out += *p++;
        if (*p == '.') {
            out += *p++;
            while (std::isdigit(static_cast<unsigned char>(*p)))
                out += *p++;
        }
        // strchr also finds the terminating zero, so a pattern ending inside a conversion needs
        // the separate test.
        if (*p == '\0' || !std::strchr("diuoxX", *p)) {
            *problem = std::string("'") + pattern +
                       "' has a conversion that is not an integer one (such as %05d)";
            return false;
        }
        out += "ll";
        out += *p;
        conversions++;
    }
    if (conversions != 1) {
        *problem = std::string("'") + pattern +
                   "' needs exactly one integer conversion (such as %05d), not " +
                   std::to_string(conversions);
        return false;
    }
    *format = out;
    return true;
}

// The format must come from frame_pattern(), as it is handed to snprintf with one long long.
std::string frame_name(const std::string &format, long long n)
{
    char buf[4096];
    int len = std::snprintf(buf, sizeof buf, format.c_str(), n);
    if (len < 0)
        return std::string();
    if (static_cast<size_t>(len) < sizeof buf)
        return std::string(buf, static_cast<size_t>(len));
    // snprintf returned the full length, so a name too long for buf is formatted again at its
    // exact size, with one byte for the terminator that resize then drops.
    std::string s(static_cast<size_t>(len) + 1, '\0');
    std::snprintf(&s[0], s.size(), format.c_str(), n);
    s.resize(static_cast<size_t>(len));
    return s;
}
