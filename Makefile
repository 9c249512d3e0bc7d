# The two commands that matter: `make run` and `make test`. Both install what
# is missing first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
WIN_BUILD  ?= build-windows-tests
WIN_PROGRAM_BUILD ?= build-windows
WIN_QT     ?= build-windows-qt
WIN_LIBS   ?= build-windows-libs
PKG_BUILD  ?= build-package
PREFIX     ?= /usr/local
FUZZ_SECONDS ?= 15
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build run test test-vm bench-vm test-main test-asan test-fuzz test-windows win-libs windows windows-package test-windows-e2e screenshots-windows bench bench-windows screenshots screenshots-tour demo install package package-lint clean

all: build

deps:
	@sh scripts/install-deps.sh

build: deps win-libs
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  $(FREEXL_FLAG) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@sh scripts/run.sh $(BUILD)/korvend

test: test-main test-asan test-fuzz test-windows test-windows-e2e

test-main: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

# The Qt-free core under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps win-libs
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVEND_CORE_ONLY=ON \
	  -DKORVEND_BENCH=OFF $(FREEXL_FLAG) \
	  "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
	  >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) --timeout 300

# The link on real serial drivers: the Linux port and the protocol in a small
# QEMU guest (TCG, no network, no disk image) on the kernel's 8250 driver
# (an emulated 16550) and on ftdi_sio (QEMU's FTDI adapter), against the
# simulated Zaurus on the host side of each device. Installs QEMU and the
# image tools the first time (nothing else on this machine: the guest's
# Debian kernel is downloaded and unpacked into $(BUILD)/vm/kernel); the
# guest image is kept in $(BUILD)/vm and made again only when its inputs
# change. Fails when QEMU, the kernel or the image cannot be had. Not part
# of make test (it would take make test beyond 30 minutes on 2 cores): see
# README.
test-vm: build
	@sh scripts/install-deps.sh --vm
	@sh scripts/vm-image.sh $(BUILD)/tests/vm/vm_guest $(BUILD)/vm
	$(BUILD)/tests/vm/vm_link_tests

# The paced figures in the same guest: the optical transfer over a pty, the
# 16550 and the FTDI adapter, each device's against the pty's as a ratio, and
# the paced cable over the pty and the 16550. Prints figures, judges none.
bench-vm: build
	@sh scripts/install-deps.sh --vm
	@sh scripts/vm-image.sh $(BUILD)/tests/vm/vm_guest $(BUILD)/vm
	$(BUILD)/tests/vm/vm_link_bench

# The libFuzzer targets, each for a bounded time; FreeXL built for them from
# the Windows build's patched source (fuzz/CMakeLists.txt).
test-fuzz: deps win-libs
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEND_CORE_ONLY=ON \
	  -DKORVEND_BENCH=OFF -DKORVEND_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
	  -DKORVEND_FUZZ_FREEXL_SOURCE=$(abspath $(WIN_LIBS))/src/freexl >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@sh scripts/run-fuzzers.sh $(FUZZ_BUILD)/fuzz $(FUZZ_SECONDS)
	@sh scripts/check-clone-alone.sh $(abspath $(WIN_LIBS))/src/freexl

# The Qt-free core and its tests cross-built for 64-bit Windows (mingw-w64) and
# run under Wine in a Wine prefix inside the build directory. The link tests
# reach the simulated Zaurus, a Linux program of the native build, as COMn.
WIN_PREFIX = $(abspath $(WIN_BUILD))/wineprefix
test-windows: deps win-libs
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target zaurus_sim
	@cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEND_CORE_ONLY=ON \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake $(WIN_LIBS_FLAG) \
	  -DKORVEND_ZAURUS_SIM=$(abspath $(BUILD))/tools/zaurus_sim >/dev/null
	@sh scripts/wine-run.sh --prefix $(WIN_PREFIX) --init
	@cmake --build $(WIN_BUILD) -j $(JOBS)
	@status=0; ctest --test-dir $(WIN_BUILD) --output-on-failure -j $(JOBS) --timeout 300 || status=$$?; \
	  WINEPREFIX=$(WIN_PREFIX) timeout 30 /usr/lib/wine/wineserver -k 2>/dev/null; exit $$status

# The spreadsheet libraries (expat, libzip, FreeXL) for 64-bit Windows,
# static, from Debian's source packages into $(WIN_LIBS) (under a minute the
# first time, nothing after); every Windows build links them.
WIN_LIBS_FLAG = -DKORVEND_WIN_LIBS=$(abspath $(WIN_LIBS))/install
# The Linux builds read .xls through FreeXL built from the same unpacked and
# patched source (cmake/spreadsheet-libs.cmake), not Debian's libfreexl1.
FREEXL_FLAG = -DKORVEND_FREEXL_SOURCE=$(abspath $(WIN_LIBS))/src/freexl
win-libs: deps
	@JOBS=$(JOBS) sh scripts/build-libs-windows.sh $(WIN_LIBS)

# korvend.exe for 64-bit Windows in $(WIN_PROGRAM_BUILD): Qt's base module
# cross-built once from Debian's source package into $(WIN_QT) (about 20
# minutes on 2 cores the first time, nothing after), then the program, linked
# statically.
windows: deps win-libs
	@JOBS=$(JOBS) sh scripts/build-qt-windows.sh $(WIN_QT)
	@cmake -S . -B $(WIN_PROGRAM_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(abspath $(WIN_QT))/install/lib/cmake/Qt6/qt.toolchain.cmake \
	  -DQT_CHAINLOAD_TOOLCHAIN_FILE=$(abspath cmake/mingw-w64-x86_64.cmake) $(WIN_LIBS_FLAG) \
	  -DKORVEND_TESTS=ON -DKORVEND_BENCH=OFF >/dev/null
	@cmake --build $(WIN_PROGRAM_BUILD) -j $(JOBS) --target korvend
	@echo "Built $(WIN_PROGRAM_BUILD)/korvend.exe"

# The zip korvend-<version>-win64.zip and the installer
# korvend-<version>-setup.exe (NSIS) in $(WIN_PROGRAM_BUILD).
windows-package: windows
	@sh scripts/windows-package.sh $(WIN_PROGRAM_BUILD)

# Under Wine: the Windows CP932 tables of the window and korvend.exe's
# resources, then the end-to-end tests with korvend.exe against the
# simulated Zaurus, the zip and the installer among them. Part of make test:
# from a cold cache this and make windows take about 23 minutes on 2 cores.
WIN_VERSION = $(shell grep -o '^project.korvend VERSION [0-9.]*' CMakeLists.txt | cut -d' ' -f3)
test-windows-e2e: windows-package build
	@cmake --build $(WIN_PROGRAM_BUILD) -j $(JOBS) --target cp932_tests exe_resources_tests
	@status=0; ctest --test-dir $(WIN_PROGRAM_BUILD) -R '^(Cp932|Exe_Resources)\.' --output-on-failure --timeout 300 || status=$$?; \
	  WINEPREFIX=$(abspath $(WIN_PROGRAM_BUILD))/wineprefix timeout 30 /usr/lib/wine/wineserver -k 2>/dev/null; \
	  exit $$status
	KORVEND_WINDOWS_EXE=$(abspath $(WIN_PROGRAM_BUILD))/korvend.exe \
	  KORVEND_WINDOWS_ZIP=$(abspath $(WIN_PROGRAM_BUILD))/korvend-$(WIN_VERSION)-win64.zip \
	  KORVEND_WINDOWS_SETUP=$(abspath $(WIN_PROGRAM_BUILD))/korvend-$(WIN_VERSION)-setup.exe \
	  $(BUILD)/tests/e2e/e2e_windows_tests

# The three screens of korvend.exe under Wine (docs/screenshots/windows-*.png).
screenshots-windows: windows build
	@sh scripts/screenshots-windows.sh $(WIN_PROGRAM_BUILD)/korvend.exe $(BUILD)/tools/zaurus_sim

bench: build
	@sh scripts/bench.sh $(BUILD)

# The line-paced optical transfer of the link benchmark on Linux and with the
# Windows port under Wine, side by side (the Windows core build as
# test-windows makes it, without running its tests).
bench-windows: build win-libs
	@cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEND_CORE_ONLY=ON \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake $(WIN_LIBS_FLAG) \
	  -DKORVEND_ZAURUS_SIM=$(abspath $(BUILD))/tools/zaurus_sim >/dev/null
	@sh scripts/wine-run.sh --prefix $(WIN_PREFIX) --init
	@cmake --build $(WIN_BUILD) -j $(JOBS) --target bench_link_win
	@WIN_BUILD=$(WIN_BUILD) sh scripts/bench-link.sh $(BUILD) --paced-only

screenshots: build
	@sh scripts/screenshots.sh $(BUILD)

# A new user's steps on Xvfb against the simulated Zaurus (docs/screens/*.png).
screenshots-tour: build
	@sh scripts/screenshots-tour.sh $(BUILD)

# PACE=1: the simulated line runs at its real speed (9600 bit/s: about 1 KB/s).
demo: build
	@sh scripts/demo.sh $(BUILD) $(if $(filter 1,$(PACE)),--pace)

# The program, its desktop entry, icons, metainfo, manual page and README
# under $(PREFIX); DESTDIR stages the files elsewhere: make install DESTDIR=/tmp/stage
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

# The Debian package korvend_<version>_<arch>.deb, built for /usr in a build
# directory of its own without the tests, with Debian's hardening flags
# (dpkg-buildflags: stack protector, fortified functions, full RELRO, bind now).
PKG_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package: deps win-libs
	@cmake -S . -B $(PKG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DKORVEND_TESTS=OFF -DKORVEND_BENCH=OFF $(FREEXL_FLAG) \
	  "-DCMAKE_CXX_FLAGS=$$($(PKG_FLAGS) CPPFLAGS) $$($(PKG_FLAGS) CXXFLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$$($(PKG_FLAGS) LDFLAGS)" >/dev/null
	@cmake --build $(PKG_BUILD) -j $(JOBS) --target package
	@ls -1 $(PKG_BUILD)/korvend_*.deb

# The package checked by lintian (not part of make test; apt install lintian):
# fails on any error or warning.
package-lint: package
	@sh scripts/lint-package.sh $(PKG_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(PKG_BUILD) $(WIN_BUILD) $(WIN_PROGRAM_BUILD)
