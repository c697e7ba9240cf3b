# ZaDeroza: the commands a developer and CI run. Everything the project needs is installed by
# `make deps` from Debian's packages.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= 2
CMAKE_FLAGS ?=

# What the windows need on a fresh desktop: Qt's platform plugins for X11 (and the offscreen one
# the tests use) and Wayland, the cursor library the X11 plugin loads, the typeface the skin is
# drawn in, Qt Multimedia for the sound; Xvfb, and Xlib with the XTest extension (and xdotool) for
# the tests that drive the real program (pointer clicks and screen captures); a D-Bus daemon for the
# tests of the desktop services (shut-down, notifications, task-list progress); openbox, the
# window manager the new-user tests run under.
UI_PACKAGES := qt6-qpa-plugins qt6-wayland libxcb-cursor0 fonts-inter qt6-multimedia-dev xvfb xauth \
	libx11-dev libxtst-dev xdotool dbus-daemon openbox

# DVD subtitles read into text: the recogniser and the languages it reads (others fall back to
# English); the test discs' subtitles are drawn in DejaVu Sans.
OCR_PACKAGES := libtesseract-dev tesseract-ocr-eng tesseract-ocr-fra tesseract-ocr-deu tesseract-ocr-spa \
	tesseract-ocr-ita fonts-dejavu-core

DEB_PACKAGES := build-essential cmake pkg-config \
	libavcodec-dev libavformat-dev libavfilter-dev libavutil-dev libswscale-dev libswresample-dev \
	libdvdread-dev qt6-base-dev libgtest-dev iso-codes \
	libdvdnav-dev \
	ffmpeg dvdauthor genisoimage lsdvd mjpegtools ccache \
	nlohmann-json3-dev \
	$(OCR_PACKAGES) \
	$(UI_PACKAGES)

# Only `make bench` needs these.
BENCH_PACKAGES := time linux-perf

# Only `make fuzz` needs these.
FUZZ_PACKAGES := clang libclang-rt-14-dev
# The fuzzing tree: the fuzzers and the libraries they reach, nothing else (no suites, no
# test discs), so that CI can build it in a few minutes (and far less again through ccache).
FUZZ_BUILD ?= build-fuzz
FUZZ_FOLDERS := xml;graph;dvd;demux;profiles;filters
# Seconds each fuzzer runs in `make fuzz`.
FUZZ_SECONDS ?= 30

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps install-packages build test test-asan demo bench fuzz-build fuzz fuzz-check clean

all: build

# Installs every missing Debian package; does nothing when all are present.
deps:
	@$(MAKE) --no-print-directory install-packages PACKAGES="$(DEB_PACKAGES)"

install-packages:
	@missing=""; for p in $(PACKAGES); do \
		dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
		echo "Installing:$$missing"; \
		$(SUDO) apt-get update -qq && \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	else echo "All packages present."; fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# The authored discs are shared with the normal build (made by whichever build needs them first).
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZDR_SANITIZE=ON -DZDR_BUILD_UI=OFF \
		-DZDR_TEST_DISC_DIR=$(abspath $(BUILD))/discs $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		LSAN_OPTIONS=suppressions=$(abspath tools/lsan.supp) \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS) -LE no-asan

demo: build
	@bash tools/demo $(BUILD)

bench: build
	@$(MAKE) --no-print-directory install-packages PACKAGES="$(BENCH_PACKAGES)"
	cmake --build $(BUILD) --target bench-discs
	@set -e; for b in bench/*; do \
		[ -x "$$b" ] && [ -f "$$b" ] || continue; \
		echo "== $$b"; ZDR_BUILD=$(BUILD) "$$b"; \
	done

fuzz-build: deps
	@$(MAKE) --no-print-directory install-packages PACKAGES="$(FUZZ_PACKAGES)"
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZDR_FUZZ=ON \
		-DZDR_BUILD_UI=OFF -DZDR_BUILD_TESTS=OFF -DZDR_ONLY="$(FUZZ_FOLDERS)"
	cmake --build $(FUZZ_BUILD) -j$(JOBS)

# Every fuzzer for FUZZ_SECONDS (tools/run-fuzzers BUILD SECONDS [NAME...] runs chosen ones).
fuzz: fuzz-build
	bash tools/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Every fuzzer once over its seed corpus: fails when an input that once failed fails again.
fuzz-check: fuzz-build
	bash tools/run-fuzzers --replay $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
