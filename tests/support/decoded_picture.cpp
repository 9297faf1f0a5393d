// Decoding with the libraries the simulator writes with: Cairo for PNG,
// giflib for GIF, the frames composed by their disposal as a viewer does.
#include "decoded_picture.h"

#include <cairo.h>
#include <gif_lib.h>

#include <cstring>

namespace qmtest {

// Cairo hands back a surface even on failure and reports the error through its status, so both
// ways out destroy it. On failure *out is left as it was.
bool read_png(const std::string &path, decoded_image *out, std::string *why)
{
    cairo_surface_t *s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        *why = std::string("cannot decode ") + path + ": " +
               cairo_status_to_string(cairo_surface_status(s));
        cairo_surface_destroy(s);
        return false;
    }
    // Cairo wants a flush before its pixel memory is read directly.
    cairo_surface_flush(s);
    out->width = cairo_image_surface_get_width(s);
    out->height = cairo_image_surface_get_height(s);
    out->px.resize(static_cast<size_t>(out->width) * static_cast<size_t>(out->height));
    const unsigned char *d = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < out->height; y++) {
        // Rows lie stride bytes apart, which can be more than four times the width, so each row is
        // found from the byte pointer.
        const uint32_t *row = reinterpret_cast<const uint32_t *>(
            d + static_cast<size_t>(y) * static_cast<size_t>(stride));
        // The mask drops the top byte, alpha or unused: 0xff123456 becomes 0x123456.
        for (int x = 0; x < out->width; x++)
            out->px[static_cast<size_t>(y) * static_cast<size_t>(out->width) +
                    static_cast<size_t>(x)] = row[x] & 0xffffff;
    }
    cairo_surface_destroy(s);
    return true;
}

// Paints the images in turn on one canvas of the full screen size and stores a copy after each, so
// a small update still yields a whole frame. Frames and delays are appended, and loops is set only
// when a count is found, so the caller passes a fresh *out.
bool read_gif(const std::string &path, decoded_gif *out, std::string *why)
{
    int err = 0;
    GifFileType *g = DGifOpenFileName(path.c_str(), &err);
    if (g == nullptr) {
        *why = std::string("cannot open ") + path + ": " + GifErrorString(err);
        return false;
    }
    // The message is built before the close, which frees g and the error code in it.
    if (DGifSlurp(g) != GIF_OK) {
        *why = std::string("cannot decode ") + path + ": " + GifErrorString(g->Error);
        DGifCloseFile(g, &err);
        return false;
    }
    out->width = g->SWidth;
    out->height = g->SHeight;
    // Red 0x12, green 0x34 and blue 0x56 give 0x123456. A missing map or an index outside it gives
    // black.
    auto colour = [](const ColorMapObject *map, int i) -> uint32_t {
        if (map == nullptr || i < 0 || i >= map->ColorCount)
            return 0;
        const GifColorType &c = map->Colors[i];
        return static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue;
    };
    decoded_image canvas;
    canvas.width = out->width, canvas.height = out->height;
    canvas.px.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height),
                     colour(g->SColorMap, g->SBackGroundColor));
    for (int i = 0; i < g->ImageCount; i++) {
        const SavedImage &im = g->SavedImages[i];
        // The name and its data are consecutive blocks, hence the pairs. The count is
        // little-endian: data bytes 1, 2, 1 give 2 + 256 = 258.
        for (int e = 0; e + 1 < im.ExtensionBlockCount; e++) {
            const ExtensionBlock &b = im.ExtensionBlocks[e];
            const ExtensionBlock &next = im.ExtensionBlocks[e + 1];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 &&
                next.Bytes[0] == 1)
                out->loops = next.Bytes[1] | next.Bytes[2] << 8;
        }
        // These defaults stand for an image without a control block, as the call below then leaves
        // gcb alone.
        GraphicsControlBlock gcb;
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.DelayTime = 0;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(g, i, &gcb);
        const GifImageDesc &d = im.ImageDesc;
        const ColorMapObject *map = d.ColorMap ? d.ColorMap : g->SColorMap;
        // Copied before painting, because DISPOSE_PREVIOUS brings back the canvas as it was
        // without this image.
        decoded_image before = canvas;
        for (int y = 0; y < d.Height; y++)
            for (int x = 0; x < d.Width; x++) {
                int cx = d.Left + x, cy = d.Top + y;
                int idx = im.RasterBits[static_cast<size_t>(y) * static_cast<size_t>(d.Width) +
                                        static_cast<size_t>(x)];
                // A transparent pixel keeps what earlier images left there; parts beyond the
                // canvas are clipped.
                if (idx == gcb.TransparentColor || cx >= canvas.width || cy >= canvas.height)
                    continue;
                canvas.px[static_cast<size_t>(cy) * static_cast<size_t>(canvas.width) +
                          static_cast<size_t>(cx)] = colour(map, idx);
            }
        out->frames.push_back(canvas);
        out->delays.push_back(gcb.DelayTime);
        // Disposal comes after the frame is stored, so it shows only from the next frame on.
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = d.Top; y < d.Top + d.Height && y < canvas.height; y++)
                for (int x = d.Left; x < d.Left + d.Width && x < canvas.width; x++)
                    canvas.px[static_cast<size_t>(y) * static_cast<size_t>(canvas.width) +
                              static_cast<size_t>(x)] = colour(g->SColorMap, g->SBackGroundColor);
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = before;
        }
    }
    DGifCloseFile(g, &err);
    return true;
}

}  // namespace qmtest
