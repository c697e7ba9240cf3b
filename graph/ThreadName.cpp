#include "graph/ThreadName.h"

#include <pthread.h>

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
