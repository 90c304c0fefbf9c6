#pragma once

namespace vemo {

// A shared library opened with dlopen, for the code that loads one on the
// first call into it rather than at the program's start (UdevOnDemand.cpp,
// MathOnDemand.cpp). Closed on destruction unless kept.
class SharedLibrary {
public:
    // Opens file (a name the dynamic loader searches for, such as
    // "libm.so.6") with every symbol bound now; an empty library when it
    // cannot be had (Error says why).
    explicit SharedLibrary(const char* file);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    explicit operator bool() const noexcept { return Handle_ != nullptr; }

    // Sets function to the library's function of that name; false when the
    // library has none (or is empty).
    template <typename Function> bool Find(const char* name, Function*& function) const {
        function = reinterpret_cast<Function*>(Symbol(name));
        return function != nullptr;
    }

    // Leaves the library loaded for the rest of the program, as the loader
    // leaves a library it maps at the start (what it made may live that
    // long); this object holds it no more.
    void Keep() noexcept;

    // The loader's message for the last failure to open or to find.
    static const char* Error() noexcept;

private:
    void* Symbol(const char* name) const noexcept;

    void* Handle_ = nullptr;
};

} // namespace vemo
