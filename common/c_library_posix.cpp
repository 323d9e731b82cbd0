// POSIX back end of the C library layer.
#include "common/c_library.h"

#include <cstring>

namespace {

// glibc no longer exports sys_nerr; its table ends with the highest number
// that has a name. Other POSIX libraries get a generous bound.
int count_error_texts(void)
{
#if defined(__GLIBC__)
    int n = 4096;
    while (n > 0 && strerrorname_np(n - 1) == nullptr)
        n--;
    return n;
#else
    return 4096;
#endif
}

}  // namespace

int c_library_error_count(void)
{
    static const int count = count_error_texts();
    return count;
}

const char *c_library_error_text(int number)
{
    if (number < 0 || number >= c_library_error_count())
        return nullptr;
    return strerror(number);
}

int c_library_utc_time(time_t when, struct tm *parts)
{
    return gmtime_r(&when, parts) != nullptr ? 0 : -1;
}
