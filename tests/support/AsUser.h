#pragma once
// Runs a test as an ordinary user. The suite runs as root in CI, and root ignores file modes and
// a terminal's exclusive mode; a test of those runs itself again in a child process as the user
// nobody (through setpriv), from a copy of the test program that every user may execute.
//
//     TEST(Files, AReadOnlyFileStaysAsItWas)
//     {
//         RUN_AS_ORDINARY_USER();
//         ... the body, which then runs as nobody only ...
//     }
#include <gtest/gtest.h>

#include <string>

namespace asuser {

enum class Where {
    Here,       // the test already runs as an ordinary user: the body goes on here
    Done,       // the child ran the test; its failures have been reported here
    Impossible, // no child could run it; `why` says what was missing
};

Where Rerun(std::string& why);

} // namespace asuser

#define RUN_AS_ORDINARY_USER()                                                                                \
    do {                                                                                                      \
        std::string asUserWhy_;                                                                               \
        const ::asuser::Where asUserWhere_ = ::asuser::Rerun(asUserWhy_);                                     \
        if (asUserWhere_ == ::asuser::Where::Done)                                                            \
            return;                                                                                           \
        if (asUserWhere_ == ::asuser::Where::Impossible)                                                      \
            GTEST_SKIP() << "cannot run as an ordinary user here: " << asUserWhy_;                             \
    } while (0)
