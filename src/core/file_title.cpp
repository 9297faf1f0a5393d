// The title on a data file's first line.
#include <cstring>

#include "core/file.h"
#include "core/quivermesh.h"

const char file_header_text[] = " *** Quivermesh data file";

namespace {

bool ends_title(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

// A UTF-8 continuation byte: 10xxxxxx.
bool continues_character(unsigned char c) { return (c & 0xc0) == 0x80; }

}  // namespace

void title_from_header(char *title, const char *rest, size_t len)
{
    std::memset(title, 0, TITLE_SIZE);
    const size_t fixed = sizeof file_header_text - 1;
    if (len < fixed + 2 || std::memcmp(rest, file_header_text, fixed) != 0 || rest[fixed] != ':' ||
        rest[fixed + 1] != ' ')
        return;
    const char *text = rest + fixed;
    size_t n = 0;
    size_t avail = len - fixed;
    while (n < avail && !ends_title(static_cast<unsigned char>(text[n])))
        n++;
    if (n > TITLE_MAX) {
        n = TITLE_MAX;
        // Back to the start of the character that the cut would split.
        while (n > 0 && continues_character(static_cast<unsigned char>(text[n])))
            n--;
    }
    std::memcpy(title, text, n);
}
