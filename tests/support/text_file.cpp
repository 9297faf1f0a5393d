/*
 * Reads and writes whole files through binary streams; write_text closes before it checks, so a
 * failed final flush counts too.
 */
#include "text_file.h"

#include <fstream>
#include <sstream>

namespace qmtest {

std::string read_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool write_text(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    return !out.fail();
}

}  // namespace qmtest
