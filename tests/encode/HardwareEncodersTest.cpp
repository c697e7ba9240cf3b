// The graphics-card encoders' probe where there is no card (this machine, most build
// machines): nothing offered, nothing printed, and a profile naming one fails to open with a
// reason instead of writing a file.
#include "encode/HardwareEncoders.h"
#include "encode/OutputEncoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Makes a uniquely named folder under the system temp directory and deletes it, with everything in
// it, when the object goes out of scope.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "zdr-hardware-XXXXXX").string();
        // mkdtemp fills in the X's in place. If it fails, m_path stays empty.
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }
    // Creates a one-byte regular file, which is enough to stand as a node name that is not a
    // device.
    void Touch(const std::string& name) const { std::ofstream(m_path + "/" + name).put('\0'); }

private:
    std::string m_path;
};

// What `run` writes to the process's stderr (FFmpeg and the VA library write there directly).
template <typename Run>
std::string StderrOf(Run run)
{
    // Flushing first keeps text that was already buffered out of the capture.
    std::fflush(stderr);
    char name[] = "/tmp/zdr-stderr-XXXXXX";
    const int capture = mkstemp(name);
    // Keeps a duplicate of the real stderr so it can be restored once run returns.
    const int saved = dup(STDERR_FILENO);
    dup2(capture, STDERR_FILENO);
    run();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    std::ifstream in(name);
    // Reads up to the first NUL byte, which for text output means the whole capture.
    std::getline(in, text, '\0');
    close(capture);
    std::remove(name);
    return text;
}

TEST(HardwareEncoders, VaapiEncodersAreKnownByTheirPixelFormat)
{
    EXPECT_TRUE(IsHardwareEncoder("h264_vaapi"));
    EXPECT_TRUE(IsHardwareEncoder("hevc_vaapi"));
    EXPECT_FALSE(IsHardwareEncoder("libx264"));
    EXPECT_FALSE(IsHardwareEncoder("mpeg2video"));
    EXPECT_FALSE(IsHardwareEncoder("no-such-encoder"));
}

TEST(HardwareEncoders, WithoutARenderNodeNothingIsOfferedOrPrinted)
{
    ScratchFolder empty;
    ScratchFolder cardOnly;   // a display card node without a render node offers nothing either
    cardOnly.Touch("card0");
    // Covers three folders: an empty one, one holding only card0, and a path that does not exist.
    // Each must give no node, print nothing and yield an empty list.
    for (const std::string& folder : {empty.Path(), cardOnly.Path(), empty.Path() + "/missing"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(FirstRenderNode(folder), "");
        // Starting with a non-empty list shows that the probe's result replaces it.
        std::vector<std::string> working{"stale"};
        EXPECT_EQ(StderrOf([&] { working = ProbeHardwareEncoders(folder); }), "");
        EXPECT_TRUE(working.empty());
    }
}

TEST(HardwareEncoders, ARenderNodeThatIsNoDeviceOffersNothing)
{
    ScratchFolder folder;
    folder.Touch("renderD129");
    folder.Touch("renderD128");
    folder.Touch("card0");
    // The node comes back with the folder path prefixed. renderD128 is expected even though
    // renderD129 was created first.
    EXPECT_EQ(FirstRenderNode(folder.Path()), folder.Path() + "/renderD128");
    EXPECT_TRUE(ProbeHardwareEncoders(folder.Path()).empty());
}

TEST(HardwareEncoders, AGpuProfileWithoutTheCardFailsToOpenAndLeavesNoFile)
{
    // The test runs only where /dev/dri has no render node.
    if (!FirstRenderNode("/dev/dri").empty())
        GTEST_SKIP() << "this machine has a render node";
    EXPECT_TRUE(WorkingHardwareEncoders().empty());
    ScratchFolder folder;
    FormatProfile p{};
    // Taking sizeof of the literal copies its terminating zero as well.
    std::memcpy(p.FormatExt, u".mkv", sizeof u".mkv");
    p.VideoEnabled = 1;
    p.Width = 720;
    p.Height = 480;
    p.FrameRate = 29970;
    p.VideoBitRate = 2000000;
    p.Quality = 22;
    std::strcpy(p.VideoCodecName, "h264_vaapi");
    const std::string file = folder.Path() + "/out.mkv";
    OutputEncoder encoder;
    EXPECT_FALSE(encoder.Open(file, p));
    EXPECT_EQ(encoder.LastError(), "Cannot open the video encoder");
    EXPECT_FALSE(fs::exists(file));
}

} // namespace
