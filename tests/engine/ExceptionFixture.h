#pragma once
// The message of the std::logic_error a call throws, for tests of misuse texts.
#include <stdexcept>
#include <string>

namespace enginetest {

// "no exception" when the call returns normally.
template <typename F> std::string logicErrorOf(F&& f)
{
    try {
        f();
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "no exception";
}

} // namespace enginetest
