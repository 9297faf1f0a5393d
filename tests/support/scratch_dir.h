// A fresh folder under /tmp for one test, removed with everything in it when
// the object goes (kept when QM_KEEP_SCRATCH is set, to look at a failure).
#ifndef QM_TEST_SCRATCH_DIR_H
#define QM_TEST_SCRATCH_DIR_H

#include <string>

namespace qmtest {

class scratch_dir {
public:
    // The folder is /tmp/<prefix>-XXXXXX; path() is "" when it could not be made.
    explicit scratch_dir(const char *prefix = "qm-test");
    ~scratch_dir();
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    std::string read(const std::string &name) const;  // "" when absent
    bool exists(const std::string &name) const;
    void write(const std::string &name, const std::string &text) const;

protected:
    std::string path_;
};

}  // namespace qmtest

#endif
