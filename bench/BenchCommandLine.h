#pragma once
// The command-line handling the bench executables share.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace benchcli {

// Prints why, then the usage line, and ends the program with status 2.
[[noreturn]] inline void failUsage(const char* why, const char* synopsis)
{
    std::fprintf(stderr, "%s\nusage: %s\n", why, synopsis);
    std::exit(2);
}

// Calls handle(option, value) for every argument; value() takes the argument after the option,
// and ends the program through usage(text) when there is none.
template <class Usage, class Handle>
void forEachOption(int argc, char** argv, Usage&& usage, Handle&& handle)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(("missing value for " + arg).c_str());
            return argv[++i];
        };
        handle(arg, value);
    }
}

} // namespace benchcli
