// The real program on a real X display (run under xvfb-run): it is started as a user starts
// it, driven by pointer clicks and key presses at the window's pixel places (XTest), and
// watched through screen captures (XGetImage) and the sound its clock-only output was given
// (ZDR_AUDIO_TAP).
#include <gtest/gtest.h>

#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/encode/MediaCheck.h"
#include "tests/harness/SmallDisk.h"
#include "ui/model/PaneModel.h"
#include "ui/model/SkinLayout.h"

namespace {

namespace fs = std::filesystem;
using namespace skin::main_window;
using Clock = std::chrono::steady_clock;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string Env(const char* name, const std::string& fallback = {})
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// The program, started in its own process with the environment a test gives it.
class Program {
public:
    Program(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
            const std::vector<std::pair<std::string, std::string>>& env)
    {
        m_pid = fork();
        if (m_pid == 0) {
            for (const auto& [name, value] : env)
                setenv(name.c_str(), value.c_str(), 1);
            if (chdir(cwd.c_str()) != 0)
                _exit(126);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(exe.c_str()));
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Program()
    {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGTERM);
            if (!WaitExit(3000)) {
                kill(m_pid, SIGKILL);
                WaitExit(3000);
            }
        }
    }
    // True when the program ended within `ms`; its exit status is then ExitStatus().
    bool WaitExit(int ms)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (!m_exited) {
            int status = 0;
            const pid_t r = waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_exited = true;
                m_status = status;
                break;
            }
            if (Clock::now() > until)
                return false;
            Sleep(20);
        }
        return true;
    }
    bool Running() { return !WaitExit(0); }
    pid_t Pid() const { return m_pid; }
    int ExitStatus() const { return m_status; }

private:
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_status = 0;
};

// The display the tests run on.
class TestDisplay {
public:
    TestDisplay() : m_display(XOpenDisplay(nullptr))
    {
        // A window may go between listing it and asking about it (a dialog closing): the
        // request fails and the caller sees nothing there, instead of Xlib ending the process.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~TestDisplay()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool Ok() const { return m_display != nullptr; }

    // The viewable top-level window of that size whose name contains `title`; its top-left
    // corner on the screen goes to `at`. A height of 0 takes any height.
    bool FindWindow(const std::string& title, int width, int height, int timeoutMs, QPoint* at)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < until) {
            for (const auto& [name, place] : TopLevels()) {
                if (place.width() != width || (height > 0 && place.height() != height) ||
                    name.find(title) == std::string::npos)
                    continue;
                *at = place.topLeft();
                return true;
            }
            Sleep(100);
        }
        return false;
    }

    // The first viewable top-level window whose name contains `title`, of any size.
    bool FindNamed(const std::string& title, int timeoutMs, QRect* place)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < until) {
            for (const auto& [name, at] : TopLevels()) {
                if (name.find(title) != std::string::npos) {
                    *place = at;
                    return true;
                }
            }
            Sleep(100);
        }
        return false;
    }

    // The first viewable top-level window whose name contains `title` and whose width over
    // height is `shape` (within 2%), at any scale.
    bool FindShaped(const std::string& title, double shape, int timeoutMs, QRect* place)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < until) {
            for (const auto& [name, at] : TopLevels()) {
                if (name.find(title) != std::string::npos && at.height() > 0 &&
                    std::abs(double(at.width()) / at.height() / shape - 1) < 0.02) {
                    *place = at;
                    return true;
                }
            }
            Sleep(100);
        }
        return false;
    }

    QSize ScreenSize() const
    {
        return QSize(DisplayWidth(m_display, DefaultScreen(m_display)), DisplayHeight(m_display, DefaultScreen(m_display)));
    }

    void Click(QPoint p)
    {
        XTestFakeMotionEvent(m_display, -1, p.x(), p.y(), 0);
        XSync(m_display, False);
        Sleep(60);
        XTestFakeButtonEvent(m_display, 1, True, 0);
        XSync(m_display, False);
        Sleep(40);
        XTestFakeButtonEvent(m_display, 1, False, 0);
        XSync(m_display, False);
    }

    // Every viewable top-level window: its name and its place on the screen. Under a window
    // manager the program's windows are the named children of its frames.
    std::vector<std::pair<std::string, QRect>> TopLevels()
    {
        std::vector<std::pair<std::string, QRect>> found;
        const Window root = DefaultRootWindow(m_display);
        for (const Window top : Children(root)) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(m_display, top, &a) || a.map_state != IsViewable)
                continue;
            std::string name = Name(top);
            Window shown = top;
            if (name.empty()) {
                for (const Window inner : Children(top)) {
                    XWindowAttributes b{};
                    if (XGetWindowAttributes(m_display, inner, &b) && b.map_state == IsViewable && !Name(inner).empty()) {
                        name = Name(inner);
                        shown = inner;
                        a = b;
                        break;
                    }
                }
            }
            Window child = 0;
            int x = 0, y = 0;
            XTranslateCoordinates(m_display, shown, root, 0, 0, &x, &y, &child);
            found.emplace_back(name, QRect(x, y, a.width, a.height));
        }
        return found;
    }

    void Move(QPoint p)
    {
        XTestFakeMotionEvent(m_display, -1, p.x(), p.y(), 0);
        XSync(m_display, False);
    }

    void Key(KeySym sym)
    {
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        XTestFakeKeyEvent(m_display, code, True, 0);
        XSync(m_display, False);
        Sleep(30);
        XTestFakeKeyEvent(m_display, code, False, 0);
        XSync(m_display, False);
    }

    QImage Capture(const QRect& r)
    {
        XImage* x = XGetImage(m_display, DefaultRootWindow(m_display), r.x(), r.y(), unsigned(r.width()),
                              unsigned(r.height()), AllPlanes, ZPixmap);
        QImage image(r.size(), QImage::Format_RGB32);
        if (!x) {
            image.fill(Qt::magenta);
            return image;
        }
        for (int y = 0; y < r.height(); ++y) {
            for (int xx = 0; xx < r.width(); ++xx) {
                const unsigned long p = XGetPixel(x, xx, y);
                image.setPixel(xx, y, qRgb(int((p & x->red_mask) >> 16), int((p & x->green_mask) >> 8), int(p & x->blue_mask)));
            }
        }
        XDestroyImage(x);
        return image;
    }

private:
    std::vector<Window> Children(Window w)
    {
        std::vector<Window> list;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(m_display, w, &root, &parent, &children, &count) && children) {
            list.assign(children, children + count);
            XFree(children);
        }
        return list;
    }

    std::string Name(Window w)
    {
        std::string name;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom netName = XInternAtom(m_display, "_NET_WM_NAME", False);
        if (XGetWindowProperty(m_display, w, netName, 0, 1024, False, AnyPropertyType, &type, &format, &items, &after,
                               &data) == Success && data) {
            name.assign(reinterpret_cast<char*>(data), items);
            XFree(data);
        }
        if (name.empty()) {
            char* plain = nullptr;
            if (XFetchName(m_display, w, &plain) && plain) {
                name = plain;
                XFree(plain);
            }
        }
        return name;
    }

    Display* m_display;
};

// Mean absolute difference of two pictures of one size, per channel (0 ... 255).
double Difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

// The share of pixels that equal the picture's (within a small tolerance).
double Matching(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 0;
    long same = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            same += std::abs(qRed(p) - qRed(q)) <= 3 && std::abs(qGreen(p) - qGreen(q)) <= 3 &&
                    std::abs(qBlue(p) - qBlue(q)) <= 3;
        }
    return double(same) / (double(a.width()) * a.height());
}

QRect Place(QPoint window, const skin::Rect& r) { return QRect(window.x() + r.x, window.y() + r.y, r.width, r.height); }
QPoint Centre(QPoint window, const skin::Point& at, const skin::Size& cell)
{
    return QPoint(window.x() + at.x + cell.width / 2, window.y() + at.y + cell.height / 2);
}

// The top of the highlighted row of the title list (the selection colour under the first
// column), -1 without one.
int SelectedRowTop(const QImage& list)
{
    const QRgb selection = 0xFF000000 | skin::color::kTreeSelection;
    for (int y = 0; y < list.height(); ++y) {
        int hits = 0;
        for (int x = 40; x < 140; ++x) {
            const QRgb p = list.pixel(x, y);
            hits += std::abs(qRed(p) - qRed(selection)) + std::abs(qGreen(p) - qGreen(selection)) +
                        std::abs(qBlue(p) - qBlue(selection)) < 24;
        }
        if (hits > 60)
            return y;
    }
    return -1;
}

// The left channel of 48 kHz stereo 16-bit sound in `file` from byte `from`.
std::vector<int16_t> LeftChannel(const std::string& file, int64_t from, int64_t to = -1)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> left;
    const int64_t end = to < 0 ? int64_t(bytes.size()) : std::min<int64_t>(to, int64_t(bytes.size()));
    for (int64_t i = from - from % 4; i + 4 <= end; i += 4) {
        int16_t s;
        std::memcpy(&s, bytes.data() + i, 2);
        left.push_back(s);
    }
    return left;
}

// The frequency of a tone from its rising zero crossings.
double Tone(const std::vector<int16_t>& samples, int rate = 48000)
{
    long first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (first < 0)
                first = long(i);
            last = long(i);
            ++crossings;
        }
    }
    return crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0;
}

// A command's standard output.
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

int64_t FileSize(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

class Desktop : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen.Ok()) << "no X display: run under xvfb-run";
        home = fs::temp_directory_path() / ("zdr-e2e-" + std::to_string(getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home / ".config");
        tap = (home / "tap.pcm").string();
        skinDir = Env("ZDR_BIN_DIR", ZDR_BIN_DIR) + "/skin/";
    }
    void TearDown() override
    {
        program.reset();
        // ZDR_E2E_KEEP keeps the captures of a passing test too (to look at them).
        if (!HasFailure() && Env("ZDR_E2E_KEEP").empty())
            fs::remove_all(home);
        else
            std::printf("captures and files kept in %s\n", home.c_str());
    }
    // `env`: more of the program's environment.
    void Start(const std::string& exe, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env = {})
    {
        std::vector<std::pair<std::string, std::string>> all = {{"HOME", home.string()},
                                                                {"XDG_CONFIG_HOME", (home / ".config").string()},
                                                                {"ZDR_AUDIO", "none"},
                                                                {"ZDR_AUDIO_TAP", tap},
                                                                {"QT_QPA_PLATFORM", "xcb"}};
        all.insert(all.end(), env.begin(), env.end());
        program = std::make_unique<Program>(exe, args, home.string(), all);
        ASSERT_TRUE(screen.FindWindow("ZaDeroza", kSize.width, kSize.height, 20000, &window))
            << "no main window of " << kSize.width << " x " << kSize.height;
        Sleep(300);
    }
    // The preference store the program reads at start, with its output folder.
    void StoreOutputFolder(const fs::path& folder)
    {
        fs::create_directories(home / ".config" / "ZaDeroza");
        std::ofstream(home / ".config" / "ZaDeroza" / "registry.ini")
            << "[Software\\ZaDeroza DVD Ripper]\n\"strOutFolder\"=sz:\"" << folder.string() << "\"\n";
    }
    QImage Picture(const std::string& name) { return QImage(QString::fromStdString(skinDir + name)).convertToFormat(QImage::Format_RGB32); }
    void Keep(const QImage& image, const std::string& name) { image.save(QString::fromStdString((home / (name + ".png")).string())); }
    // Waits until `done` holds; false after `ms`.
    template <typename F>
    bool WaitFor(F done, int ms)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            if (done())
                return true;
            Sleep(100);
        }
        return done();
    }

    TestDisplay screen;
    fs::path home;
    std::string tap;
    std::string skinDir;
    std::unique_ptr<Program> program;
    QPoint window;
};

TEST_F(Desktop, LoadsPlaysPausesStopsStepsSnapsAndSwitchesTracks)
{
    Start(Env("ZDR_BIN_DIR", ZDR_BIN_DIR) + "/zaderoza", {Env("ZDR_TEST_DISCS", ZDR_TEST_DISCS) + "/sample/disc.iso"});

    // The window is its background picture, with the titles listed in the getting-started
    // picture's place.
    const QImage whole = screen.Capture(QRect(window, QSize(kSize.width, kSize.height)));
    Keep(whole, "start");
    EXPECT_GT(Matching(whole, Picture("maindlg.png")), 0.4);
    const QImage gettingStarted = Picture("getting started.bmp");
    QImage list;
    ASSERT_TRUE(WaitFor([&] { return Difference(list = screen.Capture(Place(window, kList)), gettingStarted) > 15; }, 10000))
        << "no title list";
    Keep(list, "list");
    const int firstRow = SelectedRowTop(list);
    EXPECT_GT(firstRow, 0) << "Title_01 is selected after the load";

    // Play: moving pictures in the preview area and the slider advancing.
    const QImage placeholder = Picture("video.bmp");
    screen.Click(Centre(window, kPlay, skin::kTransportButton));
    // A loaded machine may take a moment for the first picture; then two a second apart.
    EXPECT_TRUE(WaitFor([&] { return Difference(screen.Capture(Place(window, kVideo)), placeholder) > 10; }, 5000));
    Sleep(300);
    const QImage a = screen.Capture(Place(window, kVideo));
    const QImage slider1 = screen.Capture(Place(window, kSeekSlider));
    Sleep(1000);
    const QImage b = screen.Capture(Place(window, kVideo));
    const QImage slider2 = screen.Capture(Place(window, kSeekSlider));
    Keep(a, "play-a");
    Keep(b, "play-b");
    EXPECT_GT(Difference(a, placeholder), 10);
    EXPECT_GT(Difference(a, b), 1.0) << "the pictures a second apart are the same";
    EXPECT_GT(Difference(slider1, slider2), 0.5) << "the slider stands still";

    // Pause holds the picture.
    screen.Click(Centre(window, kPlay, skin::kTransportButton));
    Sleep(400);
    const QImage c = screen.Capture(Place(window, kVideo));
    Sleep(1000);
    const QImage d = screen.Capture(Place(window, kVideo));
    EXPECT_LT(Difference(c, d), 0.2) << "the picture moves while paused";

    // A snapshot of the paused picture: named after the local time, a BMP in the displayed
    // shape (16:9 at 480 lines), in the snapshot folder (the home folder here).
    screen.Click(Centre(window, kSnap, skin::kTransportButton));
    std::string snapshot;
    EXPECT_TRUE(WaitFor([&] {
        for (const auto& e : fs::directory_iterator(home))
            if (std::regex_match(e.path().filename().string(), std::regex(R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.BMP)")))
                snapshot = e.path().string();
        return !snapshot.empty();
    }, 3000)) << "no snapshot file";
    if (!snapshot.empty()) {
        const QImage shot(QString::fromStdString(snapshot), "BMP");
        EXPECT_EQ(shot.size(), QSize(854, 480));
    }

    // Stop shows the placeholder.
    screen.Click(Centre(window, kStop, skin::kTransportButton));
    EXPECT_TRUE(WaitFor([&] { return Difference(screen.Capture(Place(window, kVideo)), placeholder) < 2.0; }, 3000))
        << "no placeholder after Stop";

    // Next selects the next title and plays it; Previous goes back.
    screen.Click(Centre(window, kNext, skin::kTransportButton));
    QImage afterNext;
    EXPECT_TRUE(WaitFor([&] { return SelectedRowTop(afterNext = screen.Capture(Place(window, kList))) > firstRow + 10; },
                        5000));
    Keep(afterNext, "after-next");
    EXPECT_TRUE(WaitFor([&] { return Difference(screen.Capture(Place(window, kVideo)), placeholder) > 10; }, 5000))
        << "the next title does not play";
    screen.Click(Centre(window, kBack, skin::kTransportButton));
    EXPECT_TRUE(WaitFor([&] { return std::abs(SelectedRowTop(screen.Capture(Place(window, kList))) - firstRow) <= 2; },
                        5000));

    // Title_01 plays again: its first track's tone (500 Hz), then the second line of the
    // "Audio Track" list and its tone (750 Hz), heard at once.
    Sleep(600);
    const int64_t before = FileSize(tap);
    EXPECT_NEAR(Tone(LeftChannel(tap, before - 48000 * 4 / 2, before)), 500, 15);
    screen.Click(Place(window, kAudioList).center());
    Sleep(400);
    screen.Key(XK_Down);
    screen.Key(XK_Return);
    const int64_t switched = FileSize(tap);
    ASSERT_TRUE(WaitFor([&] { return FileSize(tap) > switched + 48000 * 4 * 12 / 10; }, 6000))
        << "no sound after the track choice";
    const int64_t after = FileSize(tap);
    EXPECT_NEAR(Tone(LeftChannel(tap, after - 48000 * 4 / 2, after)), 750, 15);

    // Close ends the program.
    screen.Click(Centre(window, kClose, skin::kWindowButton));
    ASSERT_TRUE(program->WaitExit(10000)) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(program->ExitStatus()) && WEXITSTATUS(program->ExitStatus()) == 0) << program->ExitStatus();
}

// An installed program (ZDR_PROGRAM) started from the home folder, as a desktop launcher does,
// finds its skin in its share folder.
TEST_F(Desktop, InstalledProgramStartsFromTheHomeFolderWithItsSkin)
{
    const std::string installed = Env("ZDR_PROGRAM");
    if (installed.empty())
        GTEST_SKIP() << "ZDR_PROGRAM names no installed program";
    skinDir = Env("ZDR_INSTALLED_SKIN", skinDir);
    Start(installed, {});
    const QImage whole = screen.Capture(QRect(window, QSize(kSize.width, kSize.height)));
    Keep(whole, "installed");
    EXPECT_GT(Matching(whole, Picture("maindlg.png")), 0.4);
    EXPECT_LT(Difference(screen.Capture(Place(window, kList)), Picture("getting started.bmp")), 2.0);
    screen.Click(Centre(window, kClose, skin::kWindowButton));
    ASSERT_TRUE(program->WaitExit(10000));
}

// ---- Conversion, as a user does it: clicks on the main window, the conversion window and the
// completion message at their places; ffprobe reads what was written.

std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file())
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// How many pixels of a capture are near a colour.
int Count(const QImage& image, uint32_t rgb, int tolerance = 40)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - int((rgb >> 16) & 0xFF)) + std::abs(qGreen(p) - int((rgb >> 8) & 0xFF)) +
                     std::abs(qBlue(p) - int(rgb & 0xFF)) < tolerance;
        }
    return n;
}

class Conversion : public Desktop {
protected:
    void SetUp() override
    {
        Desktop::SetUp();
        out = home / "out";
        fs::create_directories(out);
        StoreOutputFolder(out);
    }
    // The disc's image, or `within` it (its folder: ""); `env` as Start takes it.
    void Open(const char* disc, const std::string& within = "/disc.iso",
              const std::vector<std::pair<std::string, std::string>>& env = {})
    {
        Start(Env("ZDR_BIN_DIR", ZDR_BIN_DIR) + "/zaderoza", {Env("ZDR_TEST_DISCS", ZDR_TEST_DISCS) + "/" + disc + within},
              env);
        const QImage gettingStarted = Picture("getting started.bmp");
        ASSERT_TRUE(WaitFor([&] { return Difference(screen.Capture(Place(window, kList)), gettingStarted) > 15; }, 10000))
            << "no title list";
    }
    // The profile selector's pane: the General Video category (first row), its entry `row` from
    // 0: 5 "H.264/MPEG-4 AVC Video(*.mp4)", 7 "MP4-MPEG-4 Video(*.mp4)" (mpeg4 and AAC).
    void ChooseMp4() { ChooseGeneralVideo(7); }
    void ChooseGeneralVideo(int row)
    {
        screen.Click(Place(window, kProfileSelector).center());
        QPoint pane;
        ASSERT_TRUE(screen.FindWindow("", PaneModel::kWidth, 0, 5000, &pane)) << "no profile pane";
        screen.Move(pane + QPoint(60, PaneModel::kCategoryRowHeight / 2));
        Sleep(300);
        screen.Click(pane + QPoint(PaneModel::kCategoryColumnWidth + PaneModel::kColumnGap + 160, row * PaneModel::kEntryRowHeight + 27));
        Sleep(300);
    }
    // Start, then the conversion window until the completion message; its OK.
    void ConvertAndConfirm()
    {
        screen.Click(Centre(window, kStart, skin::kStartButton));
        QPoint converting, done;
        ASSERT_TRUE(screen.FindWindow("Converting", skin::conversion::kSize.width, skin::conversion::kSize.height, 10000, &converting))
            << "no conversion window";
        ASSERT_TRUE(screen.FindWindow("Conversion completed", skin::message::kSize.width, skin::message::kSize.height, 60000, &done))
            << "no completion message";
        Keep(screen.Capture(QRect(done, QSize(skin::message::kSize.width, skin::message::kSize.height))), "completed");
        screen.Click(Centre(done, skin::message::kOk, skin::kDialogButton));
        ASSERT_TRUE(WaitFor([&] { return !Shown("Conversion", skin::conversion::kSize.width, skin::conversion::kSize.height); }, 5000))
            << "the conversion window stays";
    }
    // The message window (any headline): where it is, false when none shows within `ms`.
    bool FindMessage(QPoint* at, int ms = 10000)
    {
        return screen.FindWindow("", skin::message_box::kSize.width, skin::message_box::kSize.height, ms, at);
    }
    // The centre of button `index` of a message window of `count` buttons (laid out from the
    // right, the first one leftmost).
    static QPoint MessageButton(QPoint box, int index, int count)
    {
        using namespace skin::message_box;
        const int right = kButtonsRight - (count - 1 - index) * (kButton.width + kButtonGap);
        return box + QPoint(right - kButton.width / 2, kButtonsTop + kButton.height / 2);
    }
    // The question Start asks before a run that would not fit: its focus starts on Cancel; Tab
    // goes to "Convert Anyway" and Space presses it.
    bool ConvertAnyway()
    {
        QPoint box;
        if (!FindMessage(&box))
            return false;
        Keep(screen.Capture(QRect(box, QSize(skin::message_box::kSize.width, skin::message_box::kSize.height))), "question");
        screen.Click(box + QPoint(skin::message_box::kSize.width / 2, 20));   // the window takes the keys
        Sleep(200);
        screen.Key(XK_Tab);
        screen.Key(XK_space);
        return true;
    }
    bool Shown(const std::string& title, int width, int height)
    {
        QPoint at;
        return screen.FindWindow(title, width, height, 150, &at);
    }
    void Clear()
    {
        for (const auto& e : fs::directory_iterator(out))
            fs::remove(e.path());
    }

    fs::path out;
};

TEST_F(Conversion, ConvertsTheCheckedTitlesIntoFilesOrOneMergedFile)
{
    Open("three");
    ChooseMp4();

    // Start: one file for each title, with the profile's codecs and the title's length.
    ConvertAndConfirm();
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"Title_01.mp4", "Title_02.mp4", "Title_03.mp4"}));
    const double lengths[] = {4.0, 5.0, 3.5};
    for (int t = 0; t < 3; ++t) {
        const fs::path file = out / ("Title_0" + std::to_string(t + 1) + ".mp4");
        EXPECT_EQ(ProbeStreamEntry(file.string(), "v", "codec_name"), "mpeg4") << file;
        EXPECT_EQ(ProbeStreamEntry(file.string(), "a", "codec_name"), "aac") << file;
        EXPECT_NEAR(ProbeVideoSeconds(file.string()), lengths[t], 0.25) << file;
    }

    // "Merge into one file": one file, named after the first title, the three in order.
    Clear();
    screen.Click(Place(window, kMergeCheck).topLeft() + QPoint(8, kMergeCheck.height / 2));
    ConvertAndConfirm();
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"Title_01.mp4"}));
    EXPECT_NEAR(ProbeVideoSeconds((out / "Title_01.mp4").string()), 12.5, 0.4);

    // Title_02 unchecked (a click on its row, Space), merge off: two files.
    Clear();
    screen.Click(Place(window, kMergeCheck).topLeft() + QPoint(8, kMergeCheck.height / 2));
    // Title_02, the longest, is the disc's main feature: the row selected at the load.
    const int mainRow = SelectedRowTop(screen.Capture(Place(window, kList)));
    ASSERT_GT(mainRow, 0);
    screen.Click(QPoint(window.x() + kList.x + 110, window.y() + kList.y + mainRow + 12));
    Sleep(200);
    screen.Key(XK_space);
    Sleep(200);
    ConvertAndConfirm();
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"Title_01.mp4", "Title_03.mp4"}));

    screen.Click(Centre(window, kClose, skin::kWindowButton));
    ASSERT_TRUE(program->WaitExit(10000));
}

TEST_F(Conversion, PauseHoldsContinueGoesOnCancelLeavesAPlayablePart)
{
    Open("cells");   // five titles, 20 s the first
    ChooseMp4();
    screen.Click(Centre(window, kStart, skin::kStartButton));
    QPoint w;
    ASSERT_TRUE(screen.FindWindow("Converting", skin::conversion::kSize.width, skin::conversion::kSize.height, 10000, &w));
    const QRect entryBar = Place(w, skin::conversion::kEntryProgress);
    const fs::path first = out / "Title_01.mp4";
    // The bar fills with the accent colour as the first title converts.
    ASSERT_TRUE(WaitFor([&] { return Count(screen.Capture(entryBar), skin::color::kAccent, 60) > 40; }, 20000))
        << "the bar does not move";

    // Pause: the bar and the file stand still; the window says so in its title.
    screen.Click(Centre(w, skin::conversion::kPause, skin::kWideDialogButton));
    ASSERT_TRUE(Shown("Paused", skin::conversion::kSize.width, skin::conversion::kSize.height)) << "not paused";
    Sleep(600);
    const QImage barA = screen.Capture(entryBar);
    const int64_t sizeA = FileSize(first.string());
    Sleep(1500);
    const QImage barB = screen.Capture(entryBar);
    const int64_t sizeB = FileSize(first.string());
    Keep(screen.Capture(QRect(w, QSize(skin::conversion::kSize.width, skin::conversion::kSize.height))), "paused");
    EXPECT_LT(Difference(barA, barB), 0.1) << "the bar moves while paused";
    EXPECT_EQ(sizeA, sizeB) << "the file grows while paused";

    // Continue (in Pause's place): the conversion goes on.
    screen.Click(Centre(w, skin::conversion::kPause, skin::kWideDialogButton));
    EXPECT_TRUE(WaitFor([&] { return Difference(screen.Capture(entryBar), barA) > 0.5 || FileSize(first.string()) > sizeA; },
                        10000))
        << "nothing moves after Continue";

    // Cancel: the window goes, the main window stays, the file being written is closed and
    // plays as far as it got.
    screen.Click(Centre(w, skin::conversion::kCancel, skin::kWideDialogButton));
    ASSERT_TRUE(WaitFor([&] { return !Shown("Convert", skin::conversion::kSize.width, skin::conversion::kSize.height); }, 10000))
        << "the conversion window stays after Cancel";
    EXPECT_TRUE(program->Running());
    const std::vector<std::string> files = FilesIn(out);
    ASSERT_FALSE(files.empty());
    const fs::path last = out / files.back();
    const double full[] = {20.0, 18.0, 12.5, 14.0, 12.0};
    const int title = std::atoi(files.back().substr(6, 2).c_str());
    ASSERT_GE(title, 1);
    ASSERT_LE(title, 5);
    const double seconds = ProbeVideoSeconds(last.string());
    EXPECT_GT(seconds, 0.0) << last;
    EXPECT_LT(seconds, full[title - 1] - 0.2) << last << " is whole: the conversion was not cancelled";
    EXPECT_EQ(ProbeStreamEntry(last.string(), "v", "codec_name"), "mpeg4");
    // It tells the length it holds: the file lasts as long as its pictures, and no chapter
    // runs past them.
    const std::string probe =
        Output("ffprobe -v error -show_entries format=duration -show_chapters -of compact=p=0 '" + last.string() + "'");
    std::smatch duration;
    ASSERT_TRUE(std::regex_search(probe, duration, std::regex("(^|\n)duration=([0-9.]+)"))) << probe;
    EXPECT_NEAR(std::stod(duration[2].str()), seconds, 1.0) << probe;
    const std::regex chapterEnd("end_time=([0-9.]+)");
    for (auto it = std::sregex_iterator(probe.begin(), probe.end(), chapterEnd); it != std::sregex_iterator(); ++it)
        EXPECT_LE(std::stod((*it)[1].str()), seconds + 0.1) << probe;
    EXPECT_LT(int(files.size()), 5);

    screen.Click(Centre(window, kClose, skin::kWindowButton));
    ASSERT_TRUE(program->WaitExit(10000));
}

// A damaged disc: the libdvdcss stand-in in the program's loader path fails the sectors a
// scratch would (libdvdread reads every sector through it).
std::vector<std::pair<std::string, std::string>> Damage(const std::string& bad)
{
    return {{"LD_LIBRARY_PATH", ZDR_FAKE_CSS_DIR}, {"ZDR_FAKE_CSS_BAD", bad}};
}

TEST_F(Conversion, AScratchIsToldUnderTheBarsAndInTheCompletionMessage)
{
    // 200 sectors in the middle of the dense disc's 45 s title.
    Open("dense", "", Damage("VTS_01_1.VOB:11000-11199"));
    ChooseMp4();
    screen.Click(Centre(window, kStart, skin::kStartButton));
    QPoint w, done;
    ASSERT_TRUE(screen.FindWindow("Converting", skin::conversion::kSize.width, skin::conversion::kSize.height, 10000, &w));
    // The warning line appears under the bars while the title converts.
    const QRect line = Place(w, skin::conversion::kDamage);
    QImage warning;
    EXPECT_TRUE(WaitFor([&] { return Count(warning = screen.Capture(line), skin::color::kWarning, 60) > 30; }, 60000))
        << "no warning line";
    Keep(screen.Capture(QRect(w, QSize(skin::conversion::kSize.width, skin::conversion::kSize.height))), "damaged");
    // The completion message lists the title with its lost time.
    ASSERT_TRUE(screen.FindWindow("Converted with losses", skin::message_failed::kSize.width,
                                  skin::message_failed::kSize.height, 90000, &done))
        << "no completion message with losses";
    const QImage message = screen.Capture(QRect(done, QSize(skin::message_failed::kSize.width, skin::message_failed::kSize.height)));
    Keep(message, "with-losses");
    EXPECT_GT(Count(message, skin::color::kWarning, 60), 200) << "no warning badge";
    screen.Click(Centre(done, skin::message_failed::kOk, skin::kDialogButton));
    ASSERT_TRUE(WaitFor([&] { return !Shown("Conversion", skin::conversion::kSize.width, skin::conversion::kSize.height); }, 5000));
    // The file keeps the title's length.
    EXPECT_NEAR(ProbeVideoSeconds((out / "Title_01.mp4").string()), 45, 1);
    screen.Click(Centre(window, kClose, skin::kWindowButton));
    ASSERT_TRUE(program->WaitExit(10000));
}

TEST_F(Conversion, ATitleUnreadableAfterAFewSecondsFailsAndKeepsWhatWasRead)
{
    Open("dense", "", Damage("VTS_01_1.VOB:1500-"));
    ChooseMp4();
    screen.Click(Centre(window, kStart, skin::kStartButton));
    QPoint w, failed;
    ASSERT_TRUE(screen.FindWindow("Converting", skin::conversion::kSize.width, skin::conversion::kSize.height, 10000, &w));
    ASSERT_TRUE(screen.FindWindow("No title was converted", skin::message_failed::kSize.width,
                                  skin::message_failed::kSize.height, 60000, &failed))
        << "no completion message saying that the title failed";
    const QImage message = screen.Capture(QRect(failed, QSize(skin::message_failed::kSize.width, skin::message_failed::kSize.height)));
    Keep(message, "failed");
    EXPECT_GT(Count(message, skin::color::kDanger, 60), 200) << "no failure badge";
    // The status line says it in the danger colour, the warning line what was lost.
    EXPECT_GT(Count(screen.Capture(Place(w, skin::conversion::kStatus)), skin::color::kDanger, 90), 20);
    EXPECT_GT(Count(screen.Capture(Place(w, skin::conversion::kDamage)), skin::color::kWarning, 60), 30);
    screen.Click(Centre(failed, skin::message_failed::kOk, skin::kDialogButton));
    ASSERT_TRUE(WaitFor([&] { return !Shown("Conversion", skin::conversion::kSize.width, skin::conversion::kSize.height); }, 5000));
    // The part that was read is kept.
    const double seconds = ProbeVideoSeconds((out / "Title_01.mp4").string());
    EXPECT_GT(seconds, 2);
    EXPECT_LT(seconds, 4.5);
    screen.Click(Centre(window, kClose, skin::kWindowButton));
    ASSERT_TRUE(program->WaitExit(10000));
}

// A full disk: a small tmpfs as the output folder where the test may mount one (root, as CI
// runs); elsewhere a file-size limit on the program (its writes past it fail the same way).
TEST_F(Conversion, AFullDiskIsReportedAndNothingCountsAsConverted)
{
    const fs::path full = home / "full";
    fs::create_directories(full);
    SmallDisk disk(full.string(), 256 * 1024);
    const bool mounted = disk.Mounted();
    StoreOutputFolder(full);
    if (!mounted)
        std::signal(SIGXFSZ, SIG_IGN);   // inherited by the program: a write past the limit fails
    Open("three");
    if (!mounted) {
        const struct rlimit limit {256 * 1024, RLIM_INFINITY};
        ASSERT_EQ(::prlimit(program->Pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
    }
    ChooseMp4();
    screen.Click(Centre(window, kStart, skin::kStartButton));
    if (mounted) {
        ASSERT_TRUE(ConvertAnyway()) << "Start did not ask before filling the folder";
    }
    QPoint w, failed;
    ASSERT_TRUE(screen.FindWindow("Converting", skin::conversion::kSize.width, skin::conversion::kSize.height, 10000, &w));
    const bool reported = screen.FindWindow("No title was converted", skin::message_failed::kSize.width,
                                            skin::message_failed::kSize.height, 60000, &failed);
    // The conversion window's status line, under the message, says it in the danger colour.
    const QImage status = screen.Capture(Place(w, skin::conversion::kStatus));
    Keep(status, "full-status");
    if (reported)
        Keep(screen.Capture(QRect(failed, QSize(skin::message_failed::kSize.width, skin::message_failed::kSize.height))), "full-message");
    ASSERT_TRUE(reported) << "no completion message saying that no title was converted";
    EXPECT_GT(Count(status, skin::color::kDanger, 90), 20) << "no failure in the status line";
    screen.Click(Centre(failed, skin::message_failed::kOk, skin::kDialogButton));
    ASSERT_TRUE(WaitFor([&] { return !Shown("Conversion", skin::conversion::kSize.width, skin::conversion::kSize.height); }, 5000));
    EXPECT_TRUE(program->Running());
    screen.Click(Centre(window, kClose, skin::kWindowButton));
    ASSERT_TRUE(program->WaitExit(10000));
}

// ---- A new user's first minutes, under a window manager (openbox): defaults, choices per
// title, a second Start, messages that say why, every title of a disc, a small screen at
// 200%, the cores a conversion uses.

// Samples of the first audio stream of a file, left channel, from `from` for `seconds`.
std::vector<int16_t> DecodedSound(const std::string& file, double from, double seconds)
{
    const std::string command = "ffmpeg -nostdin -v error -ss " + std::to_string(from) + " -t " + std::to_string(seconds) +
                                " -i '" + file + "' -map 0:a:0 -f s16le -ac 2 -ar 48000 - 2>/dev/null";
    std::vector<char> bytes;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        pclose(pipe);
    }
    std::vector<int16_t> left;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        int16_t sample;
        std::memcpy(&sample, bytes.data() + i, 2);
        left.push_back(sample);
    }
    return left;
}

// One picture of a video file at `seconds` (0x0: its own size), through ffmpeg.
QImage VideoFrame(const std::string& file, double seconds, const fs::path& scratch, QSize size = {})
{
    const std::string png = (scratch / "frame.png").string();
    std::string command = "ffmpeg -nostdin -v error -y -ss " + std::to_string(seconds) + " -i '" + file + "' -frames:v 1";
    if (!size.isEmpty())
        command += " -s " + std::to_string(size.width()) + "x" + std::to_string(size.height());
    command += " '" + png + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
}

// The share of pixels that are near white (a subpicture's box is white with a black border).
double WhiteShare(const QImage& image)
{
    long white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            white += qRed(p) > 225 && qGreen(p) > 225 && qBlue(p) > 225;
        }
    return image.isNull() ? 0 : double(white) / (double(image.width()) * image.height());
}

// Mean luma of the middle of a picture (clear of any bands above and below or beside it).
double MiddleLuma(const QImage& image)
{
    const QRect middle(image.width() / 4, image.height() / 4, image.width() / 2, image.height() / 2);
    double sum = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            sum += 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
        }
    return middle.isEmpty() ? 0 : sum / (double(middle.width()) * middle.height());
}

// CPU time of a process so far (user and system), in seconds.
double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // After the name: state (3) ... utime is field 14, stime 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::atol(field.c_str());
        if (i == 15)
            stime = std::atol(field.c_str());
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The share of one core (in percent) that two busy threads of this process get now: 200 on an
// idle two-core machine, less while other programs compete for the cores.
double TwoThreadsShareNow()
{
    auto process = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    const double cpu0 = process();
    const auto wall0 = Clock::now();
    std::atomic<bool> stop{false};
    auto spin = [&stop] {
        volatile unsigned long n = 0;
        while (!stop.load(std::memory_order_relaxed))
            n = n + 1;
    };
    std::thread a(spin), b(spin);
    Sleep(1500);
    stop = true;
    a.join();
    b.join();
    return 100.0 * (process() - cpu0) / std::chrono::duration<double>(Clock::now() - wall0).count();
}

class NewUser : public Conversion {
protected:
    void SetUp() override
    {
        Conversion::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        if (::access("/usr/bin/openbox", X_OK) != 0)
            GTEST_SKIP() << "openbox is missing (make deps installs it)";
        wm = std::make_unique<Program>("/usr/bin/openbox", std::vector<std::string>{"--sm-disable"}, home.string(),
                                       std::vector<std::pair<std::string, std::string>>{{"HOME", home.string()}});
        Sleep(1000);
    }
    void TearDown() override
    {
        Conversion::TearDown();
        wm.reset();
    }
    std::string Disc(const char* name) const { return Env("ZDR_TEST_DISCS", ZDR_TEST_DISCS) + "/" + name; }
    // The message window with that headline; its place.
    bool Message(const std::string& headline, QPoint* at, int ms = 10000)
    {
        return screen.FindWindow(headline, skin::message_box::kSize.width, skin::message_box::kSize.height, ms, at);
    }
    // The second entry row of the list (the first is selected after a load).
    QPoint SecondRow()
    {
        const int firstRow = SelectedRowTop(screen.Capture(Place(window, kList)));
        return QPoint(window.x() + kList.x + 110, window.y() + kList.y + firstRow + 24 + 12);
    }

    std::unique_ptr<Program> wm;
};

TEST_F(NewUser, TitlesKeepTheirOwnChoicesNothingIsBurntInAndASecondStartAsks)
{
    Open("sample");
    ChooseMp4();
    // Title_01 (selected): its second sound, French (the 750 Hz tone); the subtitle stays "None".
    screen.Click(Place(window, kAudioList).center());
    Sleep(400);
    screen.Key(XK_Down);
    screen.Key(XK_Return);
    Sleep(300);
    // Title_03: brighter, in the clip editor's effect page.
    screen.Click(SecondRow());
    Sleep(300);
    screen.Click(Centre(window, kEffect, skin::kToolbarButton));
    QPoint editor;
    ASSERT_TRUE(screen.FindWindow("Clip editor - Title_03", skin::editor::kSize.width, skin::editor::kSize.height, 10000, &editor))
        << "no clip editor on Title_03";
    Sleep(500);
    screen.Click(editor + QPoint(skin::editor::kEffectColumnsLeft + skin::editor::kEffectSlider.width * 19 / 20,
                                 skin::editor::kEffectSliderTop + skin::editor::kEffectSlider.height / 2));
    Sleep(300);
    Keep(screen.Capture(QRect(editor, QSize(skin::editor::kSize.width, skin::editor::kSize.height))), "editor");
    screen.Click(Centre(editor, skin::editor::kOk, skin::kDialogButton));
    ASSERT_TRUE(WaitFor([&] { return !Shown("Clip editor", skin::editor::kSize.width, skin::editor::kSize.height); }, 5000));

    ConvertAndConfirm();
    ASSERT_EQ(FilesIn(out), (std::vector<std::string>{"Title_01.mp4", "Title_03.mp4"}));
    const std::string first = (out / "Title_01.mp4").string(), third = (out / "Title_03.mp4").string();
    // Each title with its own sound: French (750 Hz) for Title_01, the one LPCM track (500 Hz)
    // for Title_03.
    EXPECT_NEAR(Tone(DecodedSound(first, 1.0, 2.0)), 750, 15);
    EXPECT_NEAR(Tone(DecodedSound(third, 1.0, 2.0)), 500, 15);
    // No subtitle burnt in by default: at 2 s the English box shows on the disc; the picture
    // has no more white than the source's own picture there.
    const QImage converted = VideoFrame(first, 2.0, home);
    ASSERT_FALSE(converted.isNull());
    const std::string vobs = Disc("sample") + "/VIDEO_TS/";
    const QImage source = VideoFrame(vobs + "VTS_01_1.VOB", 2.0, home, converted.size());
    Keep(converted, "title1-at-2s");
    Keep(source, "title1-source-at-2s");
    EXPECT_LT(WhiteShare(converted) - WhiteShare(source), 0.002) << "a subtitle is burnt in";
    // The effect went to Title_03 only.
    EXPECT_NEAR(MiddleLuma(converted), MiddleLuma(source), 8.0) << "Title_01 was recoloured";
    const QImage brighter = VideoFrame(third, 2.0, home);
    const QImage thirdSource = VideoFrame(vobs + "VTS_03_1.VOB", 2.0, home, brighter.size());
    Keep(brighter, "title3-at-2s");
    EXPECT_GT(MiddleLuma(brighter), MiddleLuma(thirdSource) + 15) << "Title_03 is not brighter";

    // A second Start asks before replacing; "Keep both" writes beside them.
    const auto written = fs::last_write_time(first);
    screen.Click(Centre(window, kStart, skin::kStartButton));
    QPoint question;
    ASSERT_TRUE(Message("2 files exist", &question)) << "Start did not ask";
    Keep(screen.Capture(QRect(question, QSize(skin::message_box::kSize.width, skin::message_box::kSize.height))), "files-exist");
    screen.Click(MessageButton(question, 1, 3));
    QPoint converting, done;
    ASSERT_TRUE(screen.FindWindow("Converting", skin::conversion::kSize.width, skin::conversion::kSize.height, 10000, &converting));
    ASSERT_TRUE(screen.FindWindow("Conversion completed", skin::message::kSize.width, skin::message::kSize.height, 60000, &done));
    screen.Click(Centre(done, skin::message::kOk, skin::kDialogButton));
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"Title_01 (2).mp4", "Title_01.mp4", "Title_03 (2).mp4", "Title_03.mp4"}));
    EXPECT_EQ(fs::last_write_time(first), written);
    EXPECT_NEAR(Tone(DecodedSound((out / "Title_01 (2).mp4").string(), 1.0, 2.0)), 750, 15);

    screen.Click(Centre(window, kClose, skin::kWindowButton));
    ASSERT_TRUE(program->WaitExit(10000));
}

TEST_F(NewUser, ACutImageAndAFolderThatIsNoDvdSayWhyAndAFortyTitleDiscListsForty)
{
    // The cut image opens (what it holds can be converted), and says at once that it is cut
    // short, with how much it holds on the line below. A folder that is no DVD does not open:
    // "Open DVD error" with the reason below.
    const fs::path notDvd = home / "Holiday photos";
    fs::create_directories(notDvd);
    for (const auto& [path, headline] : std::vector<std::pair<std::string, std::string>>{
             {Disc("damaged/cut-iso") + "/disc.iso", "The DVD image is cut short"},
             {notDvd.string(), "Open DVD error"}}) {
        Start(Env("ZDR_BIN_DIR", ZDR_BIN_DIR) + "/zaderoza", {path});
        QPoint box;
        ASSERT_TRUE(Message(headline, &box)) << "no message for " << path;
        const QImage message =
            screen.Capture(QRect(box, QSize(skin::message_box::kSize.width, skin::message_box::kSize.height)));
        Keep(message, headline);
        const skin::Rect& detail = skin::message_box::kDetail;
        EXPECT_GT(Count(message.copy(detail.x, detail.y, detail.width, detail.height), skin::color::kInkSoft, 60), 150)
            << "no reason under \"" << headline << "\"";
        screen.Click(MessageButton(box, 0, 1));
        ASSERT_TRUE(WaitFor([&] { return !Message(headline, &box, 100); }, 5000));
        screen.Click(Centre(window, kClose, skin::kWindowButton));
        ASSERT_TRUE(program->WaitExit(10000));
        program.reset();
    }

    // many: 40 titles. The last row of the list is Title_40 (the clip editor names it).
    Open("many");
    const int firstRow = SelectedRowTop(screen.Capture(Place(window, kList)));
    ASSERT_GT(firstRow, 0);
    screen.Click(QPoint(window.x() + kList.x + 110, window.y() + kList.y + firstRow + 12));
    Sleep(200);
    screen.Key(XK_End);
    Sleep(300);
    Keep(screen.Capture(Place(window, kList)), "list-end");
    screen.Click(Centre(window, kTrim, skin::kToolbarButton));
    QPoint editor;
    EXPECT_TRUE(screen.FindWindow("Clip editor - Title_40", skin::editor::kSize.width, skin::editor::kSize.height, 10000, &editor))
        << "the list does not end with Title_40";
    screen.Key(XK_Escape);
    Sleep(300);
    screen.Click(Centre(window, kClose, skin::kWindowButton));
    ASSERT_TRUE(program->WaitExit(10000));
}

TEST_F(NewUser, AConversionWithTheDefaultsKeepsBothCoresBusy)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core";
    Open("cells");
    // The preferences as they come (no CPU usage stored), H.264 (an encoder that can use every
    // core; the first profile's WMV encoder has one thread); the four titles, 64.5 s.
    ChooseGeneralVideo(5);
    screen.Click(Centre(window, kStart, skin::kStartButton));
    QPoint converting, done;
    ASSERT_TRUE(screen.FindWindow("Converting", skin::conversion::kSize.width, skin::conversion::kSize.height, 10000, &converting));
    const double cpu0 = CpuSeconds(program->Pid());
    const auto wall0 = Clock::now();
    ASSERT_TRUE(screen.FindWindow("Conversion completed", skin::message::kSize.width, skin::message::kSize.height, 120000, &done));
    const double cpu = CpuSeconds(program->Pid()) - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    const double share = 100.0 * cpu / wall;
    // Other programs on the machine take their part of the cores: the goal (150%, three
    // quarters of two cores) shrinks with what two busy threads get now.
    const double available = TwoThreadsShareNow();
    std::printf("a conversion with the defaults: %.1f s CPU in %.1f s, %.0f%% of one core (two busy threads get %.0f%% now)\n",
                cpu, wall, share, available);
    EXPECT_GT(share, 0.75 * std::min(available, 200.0));
    screen.Click(Centre(done, skin::message::kOk, skin::kDialogButton));
    Sleep(300);
    screen.Click(Centre(window, kClose, skin::kWindowButton));
    ASSERT_TRUE(program->WaitExit(10000));
}

// A 1600x1000 screen at 200% (as a 1920x1080 laptop at 200%) leaves 800x500 logical pixels: the
// program draws itself at a scale at which the main window and the clip editor fit; at 150% they
// fit as they are.
TEST_F(NewUser, WindowsFitASmallScreenAt200And150Percent)
{
    const QSize screenSize = screen.ScreenSize();
    if (screenSize != QSize(1600, 1000))
        GTEST_SKIP() << "needs a 1600x1000 screen (app_small_screen_e2e)";
    for (const double factor : {2.0, 1.5}) {
        SCOPED_TRACE(factor);
        program = std::make_unique<Program>(Env("ZDR_BIN_DIR", ZDR_BIN_DIR) + "/zaderoza",
                                            std::vector<std::string>{Disc("sample") + "/disc.iso"}, home.string(),
                                            std::vector<std::pair<std::string, std::string>>{
                                                {"HOME", home.string()},
                                                {"XDG_CONFIG_HOME", (home / ".config").string()},
                                                {"ZDR_AUDIO", "none"},
                                                {"QT_QPA_PLATFORM", "xcb"},
                                                {"QT_SCALE_FACTOR", std::to_string(factor)}});
        // The main window, not the splash before it: a window of the main window's shape.
        QRect main;
        const double shape = double(kSize.width) / kSize.height;
        ASSERT_TRUE(screen.FindShaped("ZaDeroza DVD Ripper", shape, 20000, &main)) << "no main window";
        Sleep(1500);
        ASSERT_TRUE(screen.FindShaped("ZaDeroza DVD Ripper", shape, 1000, &main));
        const QImage shot = screen.Capture(QRect(QPoint(0, 0), screenSize));
        Keep(shot, "screen-" + std::to_string(int(factor * 100)));
        // The whole window on the screen, drawn at one scale; at 150% at the desktop's.
        EXPECT_TRUE(QRect(QPoint(0, 0), screenSize).contains(main)) << main.x() << "," << main.y() << " " << main.width()
                                                                    << "x" << main.height();
        const double scale = double(main.width()) / kSize.width;
        EXPECT_NEAR(double(main.height()) / kSize.height, scale, 0.01);
        EXPECT_LE(scale, factor + 0.01);
        if (factor == 1.5) {
            EXPECT_NEAR(scale, 1.5, 0.01);
        }
        // The Start button and the close button are where the skin puts them, on the screen:
        // the Start button's accent fills its place.
        const QRect start(main.topLeft() + QPoint(int(kStart.x * scale), int(kStart.y * scale)),
                          QSize(int(skin::kStartButton.width * scale), int(skin::kStartButton.height * scale)));
        EXPECT_TRUE(QRect(QPoint(0, 0), screenSize).contains(start));
        EXPECT_GT(Count(shot.copy(start), skin::color::kAccent, 90), start.width() * start.height() / 4);
        // The clip editor, the tallest window, fits too.
        screen.Click(main.topLeft() + QPoint(int((kTrim.x + skin::kToolbarButton.width / 2) * scale),
                                             int((kTrim.y + skin::kToolbarButton.height / 2) * scale)));
        QRect editor;
        ASSERT_TRUE(screen.FindNamed("Clip editor", 10000, &editor)) << "no clip editor";
        Sleep(500);
        screen.FindNamed("Clip editor", 1000, &editor);
        Keep(screen.Capture(QRect(QPoint(0, 0), screenSize)), "editor-" + std::to_string(int(factor * 100)));
        EXPECT_TRUE(QRect(QPoint(0, 0), screenSize).contains(editor))
            << editor.x() << "," << editor.y() << " " << editor.width() << "x" << editor.height();
        screen.Key(XK_Escape);
        Sleep(500);
        program.reset();
    }
}

// The conversion queue from the main window: Add to Queue beside Start, the queue window's rows
// and their states, reordering, and a job whose disc went away failing with that reason while
// the others convert. The queue is read from the file the program keeps it in.
class Queue : public Conversion {
protected:
    nlohmann::json Jobs()
    {
        std::ifstream in(home / ".local" / "share" / "ZaDeroza" / "queue.json");
        const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
        return doc.is_discarded() ? nlohmann::json::array() : doc["jobs"];
    }
    void StartOn(const std::string& disc)
    {
        Start(Env("ZDR_BIN_DIR", ZDR_BIN_DIR) + "/zaderoza", {disc}, {{"XDG_DATA_HOME", (home / ".local" / "share").string()}});
        const QImage gettingStarted = Picture("getting started.bmp");
        ASSERT_TRUE(WaitFor([&] { return Difference(screen.Capture(Place(window, kList)), gettingStarted) > 15; }, 10000))
            << "no title list";
    }
    // The queue window, after Add to Queue.
    void AddToQueue(QPoint* queueWindow)
    {
        screen.Click(Centre(window, kAddToQueue, kAddToQueueSize));
        ASSERT_TRUE(screen.FindWindow("Queue", skin::queue_window::kSize.width, skin::queue_window::kSize.height, 10000,
                                      queueWindow))
            << "no queue window";
        Sleep(300);
    }
    // The middle of row `row` of the queue window's list (rows of 24 pixels under the header).
    QPoint Row(QPoint queueWindow, int row)
    {
        const QRect list = Place(queueWindow, skin::queue_window::kList);
        const int header = 26;
        return QPoint(list.x() + 90, list.y() + header + row * 24 + 12);
    }
};

TEST_F(Queue, AddToQueueStatesReorderAndAFailedJobsReason)
{
    // Three titles of a copy of a disc that goes away before they convert.
    const fs::path copy = home / "Borrowed";
    fs::create_directories(copy);
    fs::copy(Env("ZDR_TEST_DISCS", ZDR_TEST_DISCS) + "/three/VIDEO_TS", copy / "VIDEO_TS");
    StartOn(copy.string());
    ChooseMp4();
    QPoint queueWindow;
    AddToQueue(&queueWindow);
    ASSERT_EQ(Jobs().size(), 3u);
    EXPECT_EQ(Jobs()[0]["state"], "waiting");
    EXPECT_EQ(Jobs()[0]["disc"], "Borrowed");
    screen.Click(Centre(window, kClose, skin::kWindowButton));
    ASSERT_TRUE(program->WaitExit(10000));
    fs::remove_all(copy);

    // The disc's own image, at the next start: three more jobs, named after its label.
    StartOn(Env("ZDR_TEST_DISCS", ZDR_TEST_DISCS) + "/three/disc.iso");
    ChooseMp4();
    AddToQueue(&queueWindow);
    ASSERT_EQ(Jobs().size(), 6u);
    Keep(screen.Capture(QRect(queueWindow, QSize(skin::queue_window::kSize.width, skin::queue_window::kSize.height))),
         "queue-added");

    // The last job up, twice: it converts third.
    const int lastId = Jobs()[5]["id"];
    screen.Click(Row(queueWindow, 5));
    Sleep(300);
    for (int i = 0; i < 2; ++i) {
        screen.Click(Centre(queueWindow, skin::queue_window::kUp, skin::kDialogButton));
        Sleep(300);
    }
    Keep(screen.Capture(QRect(queueWindow, QSize(skin::queue_window::kSize.width, skin::queue_window::kSize.height))),
         "queue-moved");
    ASSERT_TRUE(WaitFor([&] { return Jobs().size() == 6 && Jobs()[3]["id"] == lastId; }, 3000))
        << Jobs().dump(1);

    // Start: the conversion window runs the jobs with its preview; the borrowed disc's jobs fail
    // with the reason, the others convert.
    screen.Click(Centre(queueWindow, skin::queue_window::kStart, skin::kWideDialogButton));
    QPoint converting;
    ASSERT_TRUE(screen.FindWindow("Converting", skin::conversion::kSize.width, skin::conversion::kSize.height, 10000,
                                  &converting))
        << "no conversion window";
    const QRect preview = Place(converting, skin::conversion::kPreview);
    const int wellArea = preview.width() * preview.height();
    EXPECT_TRUE(WaitFor([&] { return Count(screen.Capture(preview), skin::color::kVideoWell, 12) < wellArea / 2; }, 30000))
        << "no preview pictures";
    Keep(screen.Capture(QRect(converting, QSize(skin::conversion::kSize.width, skin::conversion::kSize.height))),
         "queue-converting");
    bool sawConverting = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            const nlohmann::json jobs = Jobs();
            bool ended = jobs.size() == 6;
            for (const auto& job : jobs) {
                sawConverting = sawConverting || job["state"] == "converting";
                ended = ended && job["state"] != "waiting" && job["state"] != "converting";
            }
            return ended;
        },
        90000))
        << Jobs().dump(1);
    EXPECT_TRUE(sawConverting);
    const nlohmann::json jobs = Jobs();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(jobs[i]["state"], "failed") << jobs[i].dump();
        EXPECT_NE(jobs[i]["message"].get<std::string>().find("Borrowed"), std::string::npos) << jobs[i].dump();
    }
    std::vector<std::string> files;
    for (int i = 3; i < 6; ++i) {
        EXPECT_EQ(jobs[i]["state"], "done") << jobs[i].dump();
        files.push_back(fs::path(jobs[i]["written"].get<std::string>()).filename().string());
    }
    // The names the failed jobs had claimed were not taken again.
    EXPECT_EQ(files, (std::vector<std::string>{"Title_03 (2).mp4", "Title_01 (2).mp4", "Title_02 (2).mp4"}));
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"Title_01 (2).mp4", "Title_02 (2).mp4", "Title_03 (2).mp4"}));
    EXPECT_NEAR(ProbeVideoSeconds((out / "Title_02 (2).mp4").string()), 5.0, 0.25);

    // The completion message lists the jobs; its OK closes the conversion window.
    QPoint done;
    ASSERT_TRUE(screen.FindWindow("", skin::message_failed::kSize.width, skin::message_failed::kSize.height, 10000, &done))
        << "no completion message";
    Keep(screen.Capture(QRect(done, QSize(skin::message_failed::kSize.width, skin::message_failed::kSize.height))),
         "queue-completed");
    screen.Click(Centre(done, skin::message_failed::kOk, skin::kDialogButton));
    ASSERT_TRUE(WaitFor([&] { return !Shown("Conversion", skin::conversion::kSize.width, skin::conversion::kSize.height); }, 5000))
        << "the conversion window stays";

    // The window shows the states: the failures in the danger colour, the done ones in green.
    Sleep(500);
    const QImage shot =
        screen.Capture(QRect(queueWindow, QSize(skin::queue_window::kSize.width, skin::queue_window::kSize.height)));
    Keep(shot, "queue-ended");
    const QRect states(skin::queue_window::kList.x + 190, skin::queue_window::kList.y + 26, 230, 6 * 24);
    EXPECT_GT(Count(shot.copy(states.adjusted(0, 0, 0, -3 * 24)), skin::color::kDanger, 60), 40);
    EXPECT_GT(Count(shot.copy(states.adjusted(0, 3 * 24, 0, 0)), skin::color::kSuccess, 60), 40);

    screen.Click(Centre(window, kClose, skin::kWindowButton));
    ASSERT_TRUE(program->WaitExit(10000));
}

} // namespace
