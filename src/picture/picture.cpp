// Drawing the scene with Cairo.  X puts pixel centres on integer coordinates
// and Cairo on half-integers, so the drawing is shifted by half a pixel: a
// disc of corner (x, y) and side s then covers the pixels X covers, and a
// one-pixel line runs over the pixels it names.  The image is one alpha
// channel, the ink; the colours come in only when it is written.
#include "picture/picture.h"

#include <cairo.h>

#include <cerrno>

struct picture::impl {
    cairo_surface_t *surface = nullptr;
    cairo_t *cr = nullptr;
    cairo_pattern_t *checker = nullptr;  // the half-tone: ink where x + y is even
};

rgb ink_colour(const picture_style &style)
{
    return style.reverse ? rgb{0, 0, 0} : rgb{255, 255, 255};
}

rgb paper_colour(const picture_style &style)
{
    return style.reverse ? rgb{255, 255, 255} : rgb{0, 0, 0};
}

picture::picture(int width, int height, const picture_style &style) : style_(style), w_(0), h_(0)
{
    if (style.scale < 1 || width < 1 || height < 1 || width > MAX_PICTURE_SIDE / style.scale ||
        height > MAX_PICTURE_SIDE / style.scale)
        return;
    w_ = width * style.scale;
    h_ = height * style.scale;
    p_ = new impl;
    p_->surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w_, h_);
    if (cairo_surface_status(p_->surface) != CAIRO_STATUS_SUCCESS)
        return;
    p_->cr = cairo_create(p_->surface);

    cairo_surface_t *cell = cairo_image_surface_create(CAIRO_FORMAT_A8, 2, 2);
    cairo_surface_flush(cell);
    unsigned char *d = cairo_image_surface_get_data(cell);
    int stride = cairo_image_surface_get_stride(cell);
    d[0] = 255, d[1] = 0, d[stride] = 0, d[stride + 1] = 255;
    cairo_surface_mark_dirty(cell);
    p_->checker = cairo_pattern_create_for_surface(cell);
    cairo_surface_destroy(cell);
    cairo_pattern_set_extend(p_->checker, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p_->checker, CAIRO_FILTER_NEAREST);
    // Pattern pixel i spans [i, i + 1]; drawn pixel i spans [i - 1/2, i + 1/2].
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, 0.5, 0.5);
    cairo_pattern_set_matrix(p_->checker, &m);
    ok_ = cairo_status(p_->cr) == CAIRO_STATUS_SUCCESS;
}

picture::~picture()
{
    if (p_ == nullptr)
        return;
    if (p_->checker)
        cairo_pattern_destroy(p_->checker);
    if (p_->cr)
        cairo_destroy(p_->cr);
    cairo_surface_destroy(p_->surface);
    delete p_;
}

namespace {

void disc_path(cairo_t *cr, const look_square &q)
{
    double r = q.side / 2.0;
    cairo_new_sub_path(cr);
    cairo_arc(cr, q.x + r, q.y + r, r, 0.0, 2 * 3.141592653589793);
    cairo_close_path(cr);
}

void discs(cairo_t *cr, const std::vector<look_square> &list)
{
    for (const look_square &q : list)
        disc_path(cr, q);
    cairo_fill(cr);
}

// Thin one-pixel rings on the rim of each square's disc.
void rings(cairo_t *cr, const std::vector<look_square> &list)
{
    cairo_save(cr);
    cairo_set_line_width(cr, 1.0);
    for (const look_square &q : list) {
        cairo_new_sub_path(cr);
        double r = q.side / 2.0;
        cairo_arc(cr, q.x + r, q.y + r, r, 0.0, 2 * 3.141592653589793);
        cairo_close_path(cr);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

void segments(cairo_t *cr, const std::vector<look_segment> &list)
{
    for (const look_segment &s : list) {
        cairo_move_to(cr, s.x1, s.y1);
        cairo_line_to(cr, s.x2, s.y2);
    }
    cairo_stroke(cr);
}

}  // namespace

void picture::draw(const look_scene &scene, int spthick)
{
    if (!ok_)
        return;
    cairo_t *cr = p_->cr;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);

    cairo_save(cr);
    cairo_set_antialias(cr, style_.smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_scale(cr, style_.scale, style_.scale);
    cairo_translate(cr, 0.5, 0.5);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);

    // Springs: spthick wide (0 is the one-pixel line, which covers both of
    // its ends, as X's thin lines do).
    double width = spthick > 1 ? spthick : 1;
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, spthick > 1 ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_SQUARE);
    segments(cr, scene.springs);
    if (!scene.selected_springs.empty()) {
        // Paper first, then dotted ink: one pixel on, one off.
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_set_line_width(cr, 1.0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
        segments(cr, scene.selected_springs);
        cairo_restore(cr);
        const double dots[] = {1.0, 1.0};
        cairo_save(cr);
        cairo_set_dash(cr, dots, 2, 0.0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        segments(cr, scene.selected_springs);
        cairo_restore(cr);
    }

    discs(cr, scene.discs);
    auto paper = [cr](const std::vector<look_square> &list) {
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        discs(cr, list);
        cairo_restore(cr);
    };
    // Half-tone: the shapes drawn in a group of their own, kept only where
    // the checker has ink, then laid over the picture.
    auto halftone = [cr, this](auto draw) {
        cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
        draw();
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
        cairo_set_source(cr, p_->checker);
        cairo_paint(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
    };
    if (!scene.selected_discs.empty()) {
        paper(scene.selected_discs);
        halftone([&] { discs(cr, scene.selected_discs); });
    }
    if (!scene.rings.empty()) {
        paper(scene.rings);
        rings(cr, scene.rings);
    }
    if (!scene.selected_rings.empty()) {
        paper(scene.selected_rings);
        halftone([&] { rings(cr, scene.selected_rings); });
    }

    if (scene.has_centre) {
        // The one-pixel outline from column x to x + width, row y to y + height.
        cairo_set_line_width(cr, 1.0);
        cairo_rectangle(cr, scene.centre[0], scene.centre[1], scene.centre[2], scene.centre[3]);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    cairo_surface_flush(p_->surface);
}

const unsigned char *picture::row(int y) const
{
    unsigned char *d = cairo_image_surface_get_data(p_->surface);
    return d + static_cast<size_t>(y) *
                   static_cast<size_t>(cairo_image_surface_get_stride(p_->surface));
}

namespace {

struct png_sink {
    FILE *f;
    int error;
};

cairo_status_t write_to(void *closure, const unsigned char *data, unsigned int length)
{
    png_sink *s = static_cast<png_sink *>(closure);
    if (std::fwrite(data, 1, length, s->f) != length) {
        s->error = errno;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool picture::write_png(FILE *f) const
{
    if (!ok_)
        return false;
    cairo_surface_t *out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w_, h_);
    cairo_t *cr = cairo_create(out);
    rgb paper = paper_colour(style_), ink = ink_colour(style_);
    cairo_set_source_rgb(cr, paper.r / 255.0, paper.g / 255.0, paper.b / 255.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, ink.r / 255.0, ink.g / 255.0, ink.b / 255.0);
    cairo_mask_surface(cr, p_->surface, 0, 0);
    cairo_destroy(cr);
    png_sink sink{f, 0};
    cairo_status_t st = cairo_surface_write_to_png_stream(out, write_to, &sink);
    cairo_surface_destroy(out);
    if (st != CAIRO_STATUS_SUCCESS) {
        errno = sink.error ? sink.error : EIO;
        return false;
    }
    return true;
}
