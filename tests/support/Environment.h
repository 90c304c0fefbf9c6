#pragma once

// The process's environment as tests change it, and the signals that stop a
// run, on each system.

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace testutil {

// Sets the environment variable name to value, or removes it.
#ifdef _WIN32
inline void SetEnv(const std::string& name, const std::string& value) {
    ::_putenv_s(name.c_str(), value.c_str());
}
// An empty value removes the variable on Windows.
inline void UnsetEnv(const std::string& name) {
    ::_putenv_s(name.c_str(), "");
}
#else
inline void SetEnv(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}
inline void UnsetEnv(const std::string& name) {
    ::unsetenv(name.c_str());
}
#endif

// The third signal that stops a run beside SIGINT and SIGTERM, and its name
// in messages: the terminal's hang-up on Linux, Ctrl+Break on Windows.
#ifdef _WIN32
inline constexpr int ThirdStopSignal = SIGBREAK;
inline constexpr const char* ThirdStopSignalName = "SIGBREAK";
#else
inline constexpr int ThirdStopSignal = SIGHUP;
inline constexpr const char* ThirdStopSignalName = "SIGHUP";
#endif

// While it lives, the environment variable name has value; then it has what
// it had before, or is unset again.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value) : Name_(std::move(name)) {
        if (const char* old = std::getenv(Name_.c_str()))
            Old_ = old;
        SetEnv(Name_, value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        if (Old_)
            SetEnv(Name_, *Old_);
        else
            UnsetEnv(Name_);
    }

private:
    std::string Name_;
    std::optional<std::string> Old_;
};

} // namespace testutil
