// Numbers in data files are always written and read in the "C" locale,
// whatever the program's or the user's locale is.
#ifndef QUIVERMESH_FILE_LOCALE_H
#define QUIVERMESH_FILE_LOCALE_H

#include <locale.h>
#include <clocale>

// Makes the "C" locale current for this thread while it lives.
class c_locale_scope {
public:
    c_locale_scope()
    {
        static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
        // Without a locale object the thread keeps its own, which is "C"
        // unless somebody called setlocale.
        previous_ = c_locale ? uselocale(c_locale) : (locale_t)0;
    }
    ~c_locale_scope()
    {
        if (previous_)
            uselocale(previous_);
    }
    c_locale_scope(const c_locale_scope &) = delete;
    c_locale_scope &operator=(const c_locale_scope &) = delete;

private:
    locale_t previous_;
};

#endif
