// Names for the engine's threads, as `top -H`, perf and debuggers show them ("zdr-video",
// "zdr-vwriter"). Linux keeps 15 bytes of a name; longer names are cut. A thread started by
// a named thread inherits its name, which is how an encoder's own worker threads get theirs
// (ScopedThreadName around the encoder's open).
//
// Also here: the priority of a thread within the process (Linux keeps a nice value per
// thread, and a new thread inherits its creator's).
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

// Makes the calling thread give way to the process's other threads when they compete for a
// core: raises its nice value by `steps` (to 19 at most). It lasts for the thread's life, as
// lowering a nice value again needs privileges, and threads it starts inherit it. False when
// the system refused (the thread then runs as before).
bool LowerThisThreadPriority(int steps);
// The calling thread's nice value (0 when it cannot be read).
int ThisThreadNice();
