// Names for the engine's threads, as `top -H`, perf and debuggers show them ("zdr-video",
// "zdr-vwriter"). Linux keeps 15 bytes of a name; longer names are cut. A thread started by
// a named thread inherits its name, which is how an encoder's own worker threads get theirs
// (ScopedThreadName around the encoder's open).
#pragma once

#include <string>

// Names the calling thread.
void SetThisThreadName(const std::string& name);
// The calling thread's name (empty when it cannot be read).
std::string ThisThreadName();

// Names the calling thread for the lifetime of the object, then restores the old name.
class ScopedThreadName {
public:
    explicit ScopedThreadName(const std::string& name);
    ~ScopedThreadName();
    ScopedThreadName(const ScopedThreadName&) = delete;
    ScopedThreadName& operator=(const ScopedThreadName&) = delete;

private:
    std::string m_old;
};
