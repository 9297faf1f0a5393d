// Whole files as strings, byte for byte (no newline translation).
#ifndef QM_TEST_TEXT_FILE_H
#define QM_TEST_TEXT_FILE_H

#include <string>

namespace qmtest {

// The file's bytes, or "" when it cannot be read.
std::string read_text(const std::string &path);
// Replaces the file with text; false when it could not be written.
bool write_text(const std::string &path, const std::string &text);

}  // namespace qmtest

#endif
