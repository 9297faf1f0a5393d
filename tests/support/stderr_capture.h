// Collects what the process writes to standard error while it lives.
#ifndef QUIVERMESH_TEST_STDERR_CAPTURE_H
#define QUIVERMESH_TEST_STDERR_CAPTURE_H

#include <unistd.h>

#include <cstdio>
#include <string>

namespace qmtest {

class stderr_capture {
public:
    stderr_capture()
    {
        std::fflush(stderr);
        std::FILE *tmp = std::tmpfile();
        fd_ = dup(fileno(tmp));
        std::fclose(tmp);
        saved_ = dup(2);
        dup2(fd_, 2);
    }
    ~stderr_capture()
    {
        restore();
        close(fd_);
    }
    stderr_capture(const stderr_capture &) = delete;
    stderr_capture &operator=(const stderr_capture &) = delete;

    // Everything written so far; standard error goes back to where it was.
    std::string text()
    {
        restore();
        std::string s;
        lseek(fd_, 0, SEEK_SET);
        char buf[4096];
        ssize_t n;
        while ((n = read(fd_, buf, sizeof buf)) > 0)
            s.append(buf, static_cast<size_t>(n));
        return s;
    }

private:
    void restore()
    {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
    }
    int fd_ = -1;
    int saved_ = -1;
};

}  // namespace qmtest

#endif
