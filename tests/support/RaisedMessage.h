#pragma once

// The message of the exception an action raises, for tests that check a failure's text.

#include <functional>
#include <string>

namespace velmorant::test {

// What() of the Exception that action raises; "(nothing raised)" when it raises nothing. An
// exception of another type passes on and fails the test that way.
template <typename Exception>
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& error) {
        return error.what();
    }
    return "(nothing raised)";
}

} // namespace velmorant::test
