// A small file system for tests of a full disk: a tmpfs of `bytes` mounted on `folder` for as
// long as the object lives (root only; Mounted() says whether it worked). The mount goes when
// the object does, also when a test fails half-way.
#pragma once

#include <sys/mount.h>

#include <string>

class SmallDisk {
public:
    SmallDisk(const std::string& folder, long bytes) : m_folder(folder)
    {
        const std::string options = "size=" + std::to_string(bytes);
        m_mounted = ::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() { Unmount(); }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    // Lazily: whatever still has a file open there lets go of it later.
    void Unmount()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
        m_mounted = false;
    }

private:
    std::string m_folder;
    bool m_mounted = false;
};
