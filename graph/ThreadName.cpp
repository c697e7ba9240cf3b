#include "graph/ThreadName.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr size_t kNameBytes = 16;  // the kernel's limit, the terminating zero included

}  // namespace

void SetThisThreadName(const std::string& name)
{
    const std::string cut = name.substr(0, kNameBytes - 1);
    pthread_setname_np(pthread_self(), cut.c_str());
}

std::string ThisThreadName()
{
    char name[kNameBytes] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0)
        return {};
    return name;
}

ScopedThreadName::ScopedThreadName(const std::string& name)
    : m_old(ThisThreadName())
{
    SetThisThreadName(name);
}

ScopedThreadName::~ScopedThreadName()
{
    if (!m_old.empty())
        SetThisThreadName(m_old);
}

int ThisThreadNice()
{
    // getpriority returns -1 for a nice value of -1 too: errno tells the two apart.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(gettid()));
    return errno == 0 ? nice : 0;
}

bool LowerThisThreadPriority(int steps)
{
    if (steps <= 0)
        return true;
    const int nice = std::min(ThisThreadNice() + steps, 19);
    // With PRIO_PROCESS and a thread id, Linux sets that one thread's nice value.
    return setpriority(PRIO_PROCESS, id_t(gettid()), nice) == 0;
}
