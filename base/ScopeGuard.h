#pragma once

// Clean-up that runs when a scope is left by a failure, instead of
// "catch (...) { clean up; throw; }":
//
//     const OnScopeFailure removeTemporary([&] { ::unlink(temporary.c_str()); });
//
// and clean-up that runs however the scope is left, instead of the same lines after the work
// and in a "catch (...)" around it:
//
//     const OnScopeExit closeContent([&] { attachment.CloseContent(); });
//
// The clean-up must not throw: it may run while a failure passes on.

#include <exception>
#include <utility>

namespace velmorant {

template <class CleanUp>
class OnScopeFailure {
public:
    explicit OnScopeFailure(CleanUp cleanUp)
        : cleanUp_(std::move(cleanUp)), failuresAtStart_(std::uncaught_exceptions()) {}
    OnScopeFailure(const OnScopeFailure&) = delete;
    OnScopeFailure& operator=(const OnScopeFailure&) = delete;
    ~OnScopeFailure() {
        if (std::uncaught_exceptions() > failuresAtStart_)
            cleanUp_();
    }

private:
    CleanUp cleanUp_;
    int failuresAtStart_;
};

template <class CleanUp>
class OnScopeExit {
public:
    explicit OnScopeExit(CleanUp cleanUp) : cleanUp_(std::move(cleanUp)) {}
    OnScopeExit(const OnScopeExit&) = delete;
    OnScopeExit& operator=(const OnScopeExit&) = delete;
    ~OnScopeExit() { cleanUp_(); }

private:
    CleanUp cleanUp_;
};

} // namespace velmorant
