#pragma once

// Clean-up that runs when a scope is left by an exception: what a catch-all handler that cleans up
// and rethrows would do, without the handler.

#include <exception>
#include <utility>

namespace velmorant {

// Runs the clean-up when the scope it guards is left by an exception, and not when it is left
// normally. The clean-up must not throw: it runs while the exception is on its way.
template <typename CleanUp>
class OnFailure {
public:
    explicit OnFailure(CleanUp cleanUp)
        : cleanUp_(std::move(cleanUp)), exceptions_(std::uncaught_exceptions()) {}
    ~OnFailure() {
        if (std::uncaught_exceptions() > exceptions_) {
            cleanUp_();
        }
    }
    OnFailure(const OnFailure&) = delete;
    OnFailure& operator=(const OnFailure&) = delete;

private:
    CleanUp cleanUp_;
    int exceptions_;
};

} // namespace velmorant
