// PNG and GIF files decoded for comparison: pixels as 0xRRGGBB, a GIF's
// frames composed as a viewer shows them, with their delays and loop count.
#ifndef QM_TEST_DECODED_PICTURE_H
#define QM_TEST_DECODED_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace qmtest {

struct decoded_image {
    int width = 0, height = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const
    {
        return px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// False (with *why) when the file is not a PNG that decodes.
bool read_png(const std::string &path, decoded_image *out, std::string *why);

struct decoded_gif {
    int width = 0, height = 0;
    std::vector<decoded_image> frames;
    std::vector<int> delays;  // centiseconds
    int loops = -1;           // the NETSCAPE2.0 count (0: for ever); -1 without one
};

bool read_gif(const std::string &path, decoded_gif *out, std::string *why);

}  // namespace qmtest

#endif
