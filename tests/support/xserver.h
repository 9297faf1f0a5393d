// The one way the tests start an X server: a private Xvfb, so that no other
// test's windows cover ours while we read pixels back, and the XTest pointer
// and keyboard belong to one test at a time.
#ifndef QM_TEST_XSERVER_H
#define QM_TEST_XSERVER_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace qmtest {

// Starts Xvfb with one screen ("WxHxD") and any extra server arguments; the
// server picks a free display itself (-displayfd).  It is killed when the
// test process dies, and stopped when the object goes.
class xserver {
public:
    explicit xserver(const char *screen = "1280x1024x24",
                     const std::vector<std::string> &extra = {});
    ~xserver();
    xserver(const xserver &) = delete;
    xserver &operator=(const xserver &) = delete;
    bool ok() const { return !display_.empty(); }
    const std::string &display() const { return display_; }  // ":N"

private:
    pid_t pid_ = -1;
    pid_t owner_ = -1;  // a forked copy of the test that exits leaves the server alone
    std::string display_;
};

// Milliseconds on a clock that only goes forward, and a sleep that
// survives signals: the bounded waits of the server start and the drivers.
long now_ms();
void sleep_ms(int ms);

}  // namespace qmtest

#endif
