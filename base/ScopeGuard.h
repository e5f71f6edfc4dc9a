#pragma once

// Clean-up that runs when a scope is left by a failure, instead of
// "catch (...) { clean up; throw; }":
//
//     const OnScopeFailure removeTemporary([&] { ::unlink(temporary.c_str()); });
//
// The clean-up must not throw: it runs while the failure passes on.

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

} // namespace velmorant
