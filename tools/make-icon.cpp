// Draws the desktop icon from the program's own 32 x 32 window icon bitmap:
//   quivermesh-make-icon png FILE [SCALE]   RGBA PNG, each bit SCALE x SCALE
//   quivermesh-make-icon xpm FILE           32 x 32 XPM for share/pixmaps
// Ink is white and paper black, the program's default colours.  The PNG is
// written with stored (uncompressed) deflate blocks, so no image library is
// needed.
#include "bitmaps/bitmaps.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static const int ICON_SIZE = 32;

static bool ink(int x, int y)
{
    // X bitmap layout: rows padded to bytes, least significant bit leftmost.
    const int row_bytes = (ICON_SIZE + 7) / 8;
    return (icon_bits[y * row_bytes + x / 8] >> (x % 8)) & 1;
}

static uint32_t crc32(const unsigned char *p, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

static void put32(std::vector<unsigned char> &v, uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back((unsigned char)(x >> s));
}

static void chunk(std::vector<unsigned char> &out, const char *type,
                  const std::vector<unsigned char> &data)
{
    put32(out, (uint32_t)data.size());
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()));
}

static std::vector<unsigned char> png(int scale)
{
    const int n = ICON_SIZE * scale;
    std::vector<unsigned char> raw;
    for (int y = 0; y < n; y++) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < n; x++) {
            unsigned char v = ink(x / scale, y / scale) ? 255 : 0;
            raw.insert(raw.end(), {v, v, v, 255});
        }
    }

    // zlib stream of stored blocks, then the Adler-32 of the raw data.
    std::vector<unsigned char> z = {0x78, 0x01};
    size_t pos = 0;
    do {
        size_t len = raw.size() - pos;
        if (len > 65535)
            len = 65535;
        z.push_back(pos + len == raw.size() ? 1 : 0);
        z.push_back((unsigned char)(len & 0xff));
        z.push_back((unsigned char)(len >> 8));
        z.push_back((unsigned char)(~len & 0xff));
        z.push_back((unsigned char)((~len >> 8) & 0xff));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + len);
        pos += len;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> ihdr;
    put32(ihdr, (uint32_t)n);
    put32(ihdr, (uint32_t)n);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

static std::string xpm()
{
    std::string s =
        "/* XPM */\nstatic char *quivermesh[] = {\n"
        "\"32 32 2 1\",\n\"  c #000000\",\n\". c #FFFFFF\",\n";
    for (int y = 0; y < ICON_SIZE; y++) {
        s += '"';
        for (int x = 0; x < ICON_SIZE; x++)
            s += ink(x, y) ? '.' : ' ';
        s += y + 1 < ICON_SIZE ? "\",\n" : "\"\n";
    }
    s += "};\n";
    return s;
}

int main(int argc, char **argv)
{
    if (argc < 3 || (strcmp(argv[1], "png") && strcmp(argv[1], "xpm"))) {
        fprintf(stderr, "usage: %s png FILE [SCALE] | xpm FILE\n", argv[0]);
        return 2;
    }
    std::vector<unsigned char> bytes;
    if (!strcmp(argv[1], "png")) {
        int scale = argc > 3 ? atoi(argv[3]) : 1;
        if (scale < 1 || scale > 16) {
            fprintf(stderr, "%s: scale must be 1 to 16\n", argv[0]);
            return 2;
        }
        bytes = png(scale);
    } else {
        std::string s = xpm();
        bytes.assign(s.begin(), s.end());
    }
    FILE *f = fopen(argv[2], "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
        perror(argv[2]);
        return 1;
    }
    return 0;
}
