// Turns text art ('#' ink, anything else paper) into X bitmap data at compile
// time, so the pictures stay editable as pictures.  Write the rows as
// adjacent string literals, one per row:
//
//   static constexpr auto pic = xbm_from_art<8, 2>(
//       "..####.."
//       ".#....#.");
#ifndef QUIVERMESH_BITMAP_ART_H
#define QUIVERMESH_BITMAP_ART_H

#include <array>
#include <cstddef>

constexpr int xbm_row_bytes(int width) { return (width + 7) / 8; }

template <int W, int H, std::size_t N>
constexpr std::array<unsigned char, xbm_row_bytes(W) * H> xbm_from_art(const char (&art)[N])
{
    static_assert(N == std::size_t(W) * H + 1, "text art does not match the bitmap size");
    std::array<unsigned char, xbm_row_bytes(W) * H> out{};
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (art[y * W + x] == '#')
                out[y * xbm_row_bytes(W) + x / 8] |= (unsigned char)(1u << (x % 8));
    return out;
}

#endif
